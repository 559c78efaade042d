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

# own_sound_server: a sound server of the test's own (null sink "falso" described "Falso", a
# source "mic"), for tests that change volumes: the shared server is recorded by others.
# FALARE_TEST_SOUND_SERVER=pipewire starts PipeWire with its pulse server instead of PulseAudio.
# Sets PULSE_SERVER and SOUND_SERVER_PID (SIGTERM to it stops the whole server); the caller
# kills it when done. A second call, once the first server was killed, starts a fresh one.
own_sound_server() {
  mkdir -p -m 0700 "$WORK/run"
  rm -f "$WORK/run/native"
  if [ "${FALARE_TEST_SOUND_SERVER:-pulseaudio}" = pipewire ]; then
    own_pipewire_server
    return
  fi
  XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes \
    --load="module-native-protocol-unix socket=$WORK/run/native auth-anonymous=1" \
    --load="module-null-sink sink_name=falso sink_properties=device.description=Falso" \
    --load="module-null-source source_name=mic" </dev/null >/dev/null 2>&1 &
  SOUND_SERVER_PID=$!
  export PULSE_SERVER="unix:$WORK/run/native"
  wait_for 10 pactl info >/dev/null 2>&1 || fail "own sound server did not start"
}

# pipewire_failed WHAT: the server stops (it would keep the test's output open) and the test fails.
pipewire_failed() {
  kill "$SOUND_SERVER_PID" 2>/dev/null
  wait "$SOUND_SERVER_PID" 2>/dev/null
  fail "own PipeWire server: $1: $(tail -n 3 "$WORK"/run/*.log 2>/dev/null | tr '\n' ' ')"
}

# PipeWire as desktops run it: a private session bus, pipewire, wireplumber and pipewire-pulse,
# under one supervising shell whose SIGTERM stops all four. The devices are made through the
# pulse protocol, as a user's pactl would (PipeWire has no null-source module: a virtual
# source node stands in for it).
own_pipewire_server() {
  local run="$WORK/run"
  # A server started before in this run left its sockets behind.
  rm -rf "$run" && mkdir -m 0700 "$run"
  command -v pipewire >/dev/null && command -v wireplumber >/dev/null &&
    command -v pipewire-pulse >/dev/null || skip "PipeWire is not installed"
  (
    export XDG_RUNTIME_DIR="$run" HOME="$run" DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus"
    pids=""
    trap 'kill $pids 2>/dev/null; wait; exit 0' TERM INT
    dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile \
      </dev/null >"$run/dbus.log" 2>&1 &
    pids=$!
    for _ in $(seq 100); do [ -S "$run/bus" ] && break; sleep 0.05; done
    pipewire </dev/null >"$run/pipewire.log" 2>&1 &
    pids+=" $!"
    # Its clients give up at once when its socket is not there yet (wireplumber exits with
    # "Failed to connect to PipeWire"), so they start once it is.
    for _ in $(seq 200); do [ -S "$run/pipewire-0" ] && break; sleep 0.05; done
    wireplumber </dev/null >"$run/wireplumber.log" 2>&1 &
    pids+=" $!"
    pipewire-pulse </dev/null >"$run/pipewire-pulse.log" 2>&1 &
    pids+=" $!"
    wait
  ) </dev/null >/dev/null 2>&1 &
  SOUND_SERVER_PID=$!
  export PULSE_SERVER="unix:$run/pulse/native"
  wait_for 10 pactl info >/dev/null 2>&1 || pipewire_failed "did not start"
  pactl load-module module-null-sink sink_name=falso sink_properties=device.description=Falso >/dev/null ||
    pipewire_failed "no null sink"
  pactl load-module module-null-sink sink_name=mic media.class=Audio/Source/Virtual \
    sink_properties=device.description=Mic >/dev/null || pipewire_failed "no source"
  # Chosen here, not left to the session manager, which would choose a moment later. Until the
  # session manager has made its settings store, the server answers "Not supported".
  wait_for 10 eval 'pactl set-default-sink falso && pactl set-default-source mic' 2>/dev/null ||
    pipewire_failed "no default devices"
  wait_for 10 eval '[ "$(pactl get-default-sink)" = falso ] && [ "$(pactl get-default-source)" = mic ]' ||
    pipewire_failed "the default devices are not falso and mic"
}

# skip REASON...: the test cannot run here; CTest shows it as skipped (exit code 77), not passed.
skip() {
  echo "skipped: $*"
  exit 77
}

# part_skipped REASON...: one part of the test cannot run here; the others go on, and the test
# ends as skipped (see passed) so that the missing part is seen.
SKIPPED_PARTS=""
part_skipped() {
  echo "part skipped: $*"
  SKIPPED_PARTS+="${SKIPPED_PARTS:+; }$*"
}
# passed: the end of a test: "ok", or skipped when a part could not run.
passed() {
  [ -z "$SKIPPED_PARTS" ] || skip "$SKIPPED_PARTS (every part that ran passed)"
  echo ok
}

# lacks FILE PATTERN WHAT: FILE exists and has no line matching PATTERN (else "WHAT" fails).
lacks() {
  [ -f "$1" ] || fail "$1 was never written"
  if grep -q -- "$2" "$1"; then fail "$3: $(grep -m3 -- "$2" "$1")"; fi
}

# now_us: microseconds of the wall clock.
now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

# wait_for SECONDS COMMAND...: until the command succeeds, polled every 0.1 s; false once
# SECONDS (of the clock, however slow the command) have passed without success.
wait_for() {
  local deadline=$(($(now_us) + $1 * 1000000))
  shift
  while :; do
    "$@" && return 0
    (($(now_us) < deadline)) || return 1
    sleep 0.1
  done
}

# await SECONDS WHAT COMMAND...: wait_for, and a failure naming what was awaited when the time
# runs out.
await() {
  local seconds=$1 what=$2
  shift 2
  wait_for "$seconds" "$@" || fail "gave up after $seconds s waiting for $what"
}

# recording PID: the recorder (parec) of that process id has its stream on the sound server.
recording() { pactl list source-outputs 2>/dev/null | grep -q "application.process.id = \"$1\""; }

# alive PID: the process exists and is not a zombie (a killed process stays one for a moment).
alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
dead() { ! alive "$1"; }
