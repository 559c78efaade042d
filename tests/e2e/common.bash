# Shared helpers for the whole-program tests (sourced).
set -euo pipefail
BIN=${FALARE_BIN:?FALARE_BIN must name the bin directory of the build}
WORK=$(mktemp -d /tmp/falare-e2e.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/falare"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# expect_line FILE ROW TEXT: row ROW (1-based) of a screen dump is exactly TEXT.
expect_line() {
  local got
  got=$(sed -n "${2}p" "$1")
  [ "$got" = "$3" ] || fail "row $2 is '$got', expected '$3'"
}

# own_sound_server: a PulseAudio server of the test's own (null sink "falso" described "Falso",
# null source "mic"), for tests that change volumes: the shared server is recorded by others.
# Sets PULSE_SERVER and SOUND_SERVER_PID; the caller kills it when done.
# A second call, once the first server was killed, starts a fresh one.
own_sound_server() {
  mkdir -p -m 0700 "$WORK/run"
  rm -f "$WORK/run/native"
  XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes \
    --load="module-native-protocol-unix socket=$WORK/run/native auth-anonymous=1" \
    --load="module-null-sink sink_name=falso sink_properties=device.description=Falso" \
    --load="module-null-source source_name=mic" </dev/null >/dev/null 2>&1 &
  SOUND_SERVER_PID=$!
  export PULSE_SERVER="unix:$WORK/run/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && return 0; sleep 0.1; done
  fail "own sound server did not start"
}

# wait_for SECONDS COMMAND...: until the command succeeds.
wait_for() {
  local limit=$(($1 * 10)); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
