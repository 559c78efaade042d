#!/usr/bin/env bash
# The program speaks through the system voices: [TRADUTOR] SAPI=S with [SERVFALA] TIPOSAPI=5
# (Speech Dispatcher), 54 (espeak-ng) and 4 (Speech Dispatcher's output modules) is heard on the
# private PulseAudio's monitor and logged as engine speech; with no daemon to reach, the own
# voice speaks instead.
source "$(dirname "$0")/lib.sh"
if [ -z "${FALARE_TEST_PULSE:-}" ] || [ -z "${FALARE_TEST_SPEECHD:-}" ]; then
  echo "skipped: no private PulseAudio and Speech Dispatcher"; exit 0
fi
# Recordings of the monitor are made one test at a time (tests/voices takes this lock too).
exec 8>"${XDG_RUNTIME_DIR:-/tmp}/falare-monitor.lock"
flock 8
rec=
stop_rec() { [ -n "$rec" ] && kill "$rec" 2>/dev/null && wait "$rec" 2>/dev/null; rec=; }
trap 'stop_rec; rm -rf "$WORK"' EXIT

# ini KIND: a configuration that starts engine KIND with the first voice.
ini() {
  printf '[TRADUTOR]\r\nSAPI=S\r\n[SERVFALA]\r\nVOZ=1\r\nVELOCIDADE=0\r\nTOM=0\r\nTIPOSAPI=%s\r\n' "$1" >"$WORK/FALARE$1.INI"
}
echo "wait:4000 Enter" >"$WORK/keys"

for kind in 5 54 4; do
  ini "$kind"
  parec --latency-msec=20 -d falso.monitor --file-format=wav "$WORK/rec$kind.wav" &
  rec=$!
  sleep 1
  timeout 120 "$BIN/mixerfal" --console=headless --config="$WORK/FALARE$kind.INI" --keys="$WORK/keys" \
    --speech-log="$WORK/speech$kind" </dev/null >/dev/null 2>&1 || fail "kind $kind: exit code $?"
  sleep 0.5
  stop_rec
  grep -q "engine: Programa de Ajuste de Volume" "$WORK/speech$kind" ||
    fail "kind $kind: title not given to the engine: $(head -3 "$WORK/speech$kind")"
  rms=$(sox "$WORK/rec$kind.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
  awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || fail "kind $kind: nothing heard (RMS $rms)"
  loud=$(sox "$WORK/rec$kind.wav" -n silence 1 0.05 1% reverse silence 1 0.05 1% reverse stat 2>&1 |
    awk '/Length/ { print $3 }')
  awk -v d="$loud" 'BEGIN { exit !(d > 1) }' || fail "kind $kind: speech too short: $loud s"
done

# No daemon to reach: the engine does not start and the own voice speaks the title.
ini 5
SPEECHD_ADDRESS="unix_socket:$WORK/nobody.sock" timeout 60 "$BIN/mixerfal" --console=headless --audio=null \
  --config="$WORK/FALARE5.INI" --keys="$WORK/keys" --speech-log="$WORK/speech-none" </dev/null >/dev/null 2>&1 ||
  fail "no daemon: exit code $?"
grep -q "text: Programa de Ajuste de Volume" "$WORK/speech-none" || fail "no daemon: the own voice did not speak"
if grep -q "^.*engine:" "$WORK/speech-none"; then fail "no daemon: text went to an engine"; fi
echo "voices_mixerfal: ok"
