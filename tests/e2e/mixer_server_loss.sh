#!/usr/bin/env bash
# The sound server dies while the talking mixer shows a control's values: the write is
# answered with "Não consegui alterar", the lines become unreadable, and the program still
# ends normally when the user leaves. Runs its own PulseAudio server, so that the test run's
# server is left alone.
set -euo pipefail
BIN=${FALARE_BIN:?"FALARE_BIN must name the build directory's bin"}
WORK=$(mktemp -d /tmp/falare-e2e.XXXXXX)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/falare"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v pulseaudio >/dev/null; then
  echo "skipped: no PulseAudio for a test server"; exit 0
fi

mkdir -m 0700 "$WORK/run"
XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disable-shm=yes \
  --load="module-native-protocol-unix socket=$WORK/run/native auth-anonymous=1" \
  --load="module-null-sink sink_name=perdido sink_properties=device.description=Perdido" \
  </dev/null >/dev/null 2>&1 &
server=$!
export PULSE_SERVER="unix:$WORK/run/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "own server did not start"

# Destination "Perdido", the device itself, "Volume"; the keys pause in the form while the
# server is killed, then 50 is typed and the form left.
printf '%s\n' Enter Enter Enter wait:15000 '"50"' Esc Esc Esc Esc Esc >"$WORK/keys"
timeout 120 "$BIN/mixerfal" --console=headless --audio=null --mixer=pulse --keys="$WORK/keys" \
  --screen-dump="$WORK/screen" --speech-log="$WORK/speech" &
program=$!
for _ in $(seq 1200); do
  grep -q "text: L" "$WORK/speech" 2>/dev/null && break
  sleep 0.05
done
grep -q "text: L" "$WORK/speech" || fail "the form never came"
kill -9 "$server"
wait "$server" 2>/dev/null || true
server=""
wait "$program" || fail "exit code $?"
grep -q "file: MXNAOALT.wav" "$WORK/speech" || fail "the failed write was not told: $(cat "$WORK/speech")"
grep -q "file: MXFIM.wav" "$WORK/speech" || fail "did not end normally: $(cat "$WORK/speech")"
grep -q "file: MXOK.wav" "$WORK/speech" && fail "a write to a dead server said Ok"
echo ok
