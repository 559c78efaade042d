#!/usr/bin/env bash
# Runs the Windows build's tests under Wine, inside the one X display of the caller's xvfb-run:
#   xvfb-run -a tests/windows/run_wine_tests.sh BUILD_DIR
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
BUILD=$(cd "${1:?usage: run_wine_tests.sh BUILD_DIR}" && pwd)
export BIN=$BUILD/bin
export WINE=${WINE:-/usr/lib/wine/wine64}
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

# The unit tests of the core and of the Windows platform layer.
if [ -f "$BUILD/windows_tests.txt" ]; then
  while read -r test skipped; do
    [ -n "$test" ] || continue
    if [ -n "$skipped" ]; then
      wine_gtest "$test" "$test.exe" --gtest_filter="-$skipped"
    else
      wine_gtest "$test" "$test.exe"
    fi
  done <"$BUILD/windows_tests.txt"
fi

# A value written by the system's own registry tool (the 64-bit view) is read by the program.
registry_step() {
  local key='HKLM\Software\FalareTeste\Mbrola\databases\br4' value='C:\Arquivos\mbrola\br4\br4'
  timeout 60 "$WINE" reg add "$key" /ve /t REG_SZ /d "$value" /f || return 1
  FALARE_REG_PATH='Software\FalareTeste\Mbrola\databases\br4\' FALARE_REG_EXPECT=$value \
    run_gtest test_win_platform.exe --gtest_filter='WindowsRegistryFromRegAdd.*' | tee /dev/stderr | grep -q '\[  PASSED  \] 1 test'
}
[ -f "$BIN/test_win_platform.exe" ] && wine_step registry_reg_add registry_step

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
