#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, inside the one X display of the caller's xvfb-run:
#   xvfb-run -a tests/windows/run_wine_tests.sh BUILD_DIR [BUILD_DIR_32]
# BUILD_DIR is the 64-bit build; a 32-bit build, when given and Wine's 32-bit loader is
# installed (package wine32 of i386) and runs on this kernel, runs its test executables and the
# registry step too.
# A fresh Wine prefix is made in a temporary directory and removed at the end. Every Wine call
# runs under `timeout`, so a hung program fails its step instead of the whole run.
#
# Steps: every test executable the build lists in BUILD_DIR/windows_tests.txt, the registry step
# below, then the steps of every tests/windows/*_steps.sh. Such a file is sourced here and
# registers its steps with
#   wine_step NAME COMMAND...        any command (use $WINE, $WINE_TIMEOUT, $BIN, $WINEPREFIX)
#   wine_gtest NAME EXE [ARGS...]    a test executable in $BIN, with its own time limit
# The last line printed sums up the steps; the exit status is non-zero when one failed.
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: run_wine_tests.sh BUILD_DIR [BUILD_DIR_32]}" && pwd)
BUILD32=
[ -n "${2:-}" ] && BUILD32=$(cd "$2" && pwd)
export BIN=$BUILD/bin
export WINE=${WINE:-/usr/lib/wine/wine64}
WINE32=/usr/lib/wine/wine
export WINE_TIMEOUT=${WINE_TIMEOUT:-300}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
WORK=$(mktemp -d /tmp/falare-wine.XXXXXX)
export WINEPREFIX=$WORK/prefix
LOGS=$WORK/logs
mkdir -p "$LOGS"

cleanup() {
  timeout 20 wineserver -k >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT

passed=0
failed=0
failed_names=()

# wine_step NAME COMMAND...: one step; its output is shown only when it fails.
wine_step() {
  local name=$1
  shift
  local start=$SECONDS status=0
  "$@" >"$LOGS/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "  ok    $name ($((SECONDS - start)) s)"
  else
    failed=$((failed + 1))
    failed_names+=("$name")
    echo "  FAIL  $name ($((SECONDS - start)) s, status $status)"
    tail -n 60 "$LOGS/$name.log" | sed 's/^/        /'
  fi
}

run_gtest() {
  local exe=$1
  shift
  (cd "$WORK" && timeout -k 10 "$WINE_TIMEOUT" "$WINE" "$BIN/$exe" --gtest_color=no "$@")
}

# The same with the 32-bit loader, on the 32-bit build's executables.
run_gtest32() {
  local exe=$1
  shift
  (cd "$WORK" && timeout -k 10 "$WINE_TIMEOUT" "$WINE32" "$BUILD32/bin/$exe" --gtest_color=no "$@")
}

wine_gtest() {
  local name=$1
  shift
  wine_step "$name" run_gtest "$@"
}

echo "Wine prefix in $WINEPREFIX"
boot_start=$SECONDS
timeout -k 10 300 "$WINE" wineboot --init >"$LOGS/boot.log" 2>&1
timeout 120 wineserver -w
# A crashing program ends at once instead of waiting in a crash dialog.
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >>"$LOGS/boot.log" 2>&1
# A short temporary folder: the suite caps its configured paths at 79 characters, and the
# tests make their folders there.
mkdir -p "$WINEPREFIX/drive_c/t"
for var in TEMP TMP; do
  timeout 60 "$WINE" reg add 'HKCU\Environment' /v "$var" /t REG_SZ /d 'C:\t' /f >>"$LOGS/boot.log" 2>&1
done
timeout 60 wineserver -w
echo "  prefix ready ($((SECONDS - boot_start)) s)"

# The unit tests of the core and of the Windows platform layer: run_list BUILD RUNNER SUFFIX
run_list() {
  local build=$1 runner=$2 suffix=$3 test skipped
  [ -f "$build/windows_tests.txt" ] || return 0
  while read -r test skipped; do
    [ -n "$test" ] && [ -f "$build/bin/$test.exe" ] || continue
    if [ -n "$skipped" ]; then
      wine_step "$test$suffix" "$runner" "$test.exe" --gtest_filter="-$skipped"
    else
      wine_step "$test$suffix" "$runner" "$test.exe"
    fi
  done <"$build/windows_tests.txt"
}
run_list "$BUILD" run_gtest ""

# A value written by the system's own registry tool (the 64-bit view) is read by the program.
# registry_step LOADER RUNNER VALUE: reg of that loader writes its own view (64 or 32 bits), and
# the program of the same width reads the value.
registry_step() {
  local loader=$1 runner=$2 value=$3 key='HKLM\Software\FalareTeste\Mbrola\databases\br4'
  timeout 60 "$loader" reg add "$key" /ve /t REG_SZ /d "$value" /f || return 1
  FALARE_REG_PATH='Software\FalareTeste\Mbrola\databases\br4\' FALARE_REG_EXPECT=$value \
    "$runner" test_win_platform.exe --gtest_filter='WindowsRegistryFromRegAdd.*' | tee /dev/stderr |
    grep -q '\[  PASSED  \] 1 test'
}
[ -f "$BIN/test_win_platform.exe" ] &&
  wine_step registry_reg_add registry_step "$WINE" run_gtest 'C:\Arquivos\mbrola\br4\br4'

# The 32-bit build, where the 32-bit loader is installed.
if [ -n "$BUILD32" ]; then
  # (The loader is a 32-bit Linux program: some kernels cannot run those at all.)
  if [ -x "$WINE32" ] && "$WINE32" --version >/dev/null 2>&1; then
    run_list "$BUILD32" run_gtest32 "_32"
    [ -f "$BUILD32/bin/test_win_platform.exe" ] &&
      wine_step registry_reg_add_32 registry_step "$WINE32" run_gtest32 'C:\Mbrola32\br4\br4'
  else
    echo "  (32-bit tests left out: Wine's 32-bit loader is not installed or cannot run here)"
  fi
fi

for steps in "$HERE"/*_steps.sh; do
  [ -f "$steps" ] || continue
  # shellcheck source=/dev/null
  source "$steps"
done

total=$((passed + failed))
if [ "$failed" -ne 0 ]; then
  echo "Wine: $passed of $total steps passed; failed: ${failed_names[*]}"
  exit 1
fi
echo "Wine: all $total steps passed"
