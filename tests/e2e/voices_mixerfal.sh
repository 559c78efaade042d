#!/usr/bin/env bash
# The program speaks through the external voices: [TRADUTOR] SAPI=S with [SERVFALA] TIPOSAPI=3
# (Quira), 5 (Speech Dispatcher), 54 (espeak-ng) and 4 (Speech Dispatcher's output modules) is heard on the
# private PulseAudio's monitor and logged as engine speech; with no daemon to reach, the own
# voice speaks instead.
source "$(dirname "$0")/common.bash"
if [ -z "${FALARE_TEST_PULSE:-}" ] || [ -z "${FALARE_TEST_SPEECHD:-}" ]; then
  skip "no private PulseAudio and Speech Dispatcher"
fi
# Recordings of the monitor are made one test at a time (tests/voices takes this lock too).
exec 8>"${XDG_RUNTIME_DIR:-/tmp}/falare-monitor.lock"
flock 8
rec=
stop_rec() { [ -n "$rec" ] && kill "$rec" 2>/dev/null && wait "$rec" 2>/dev/null; rec=; }
trap 'stop_rec; rm -rf "$WORK"' EXIT

# The own voice starts first in any case: its database is built into a data root of this test.
export FALARE_DATA=$WORK/data
mkdir -p "$FALARE_DATA/difones" "$FALARE_DATA/som/letras"
cp "$BIN/../share/falare/difones/"* "$FALARE_DATA/difones/"
cp -r "$BIN/../share/falare/quira" "$FALARE_DATA/quira"
"$BIN/falare" build-voice --levels 3 >/dev/null 2>&1 || fail "falare build-voice exited $?"

# ini KIND: the program's own configuration, with engine KIND and its first voice.
ini() {
  sed -e 's/^SAPI=N/SAPI=S/' -e "s/^TIPOSAPI=[0-9]*/TIPOSAPI=$1/" -e 's/^VOZ=[0-9]*/VOZ=1/' \
    "$BIN/../share/falare/FALARE.INI" >"$WORK/FALARE$1.INI"
  grep -q "^TIPOSAPI=$1" "$WORK/FALARE$1.INI" || fail "no TIPOSAPI key in the program's FALARE.INI"
}
echo "wait:4000 Enter" >"$WORK/keys"

for kind in 3 5 54 4; do
  ini "$kind"
  parec --latency-msec=20 -d falso.monitor --file-format=wav "$WORK/rec$kind.wav" &
  rec=$!
  await 10 "the recorder's stream" recording "$rec"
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

# No daemon to reach: the engine does not start and the own voice speaks (its sound goes to a file).
ini 5
SPEECHD_ADDRESS="unix_socket:$WORK/nobody.sock" timeout 60 "$BIN/mixerfal" --console=headless \
  --audio="file:$WORK/own.wav" --config="$WORK/FALARE5.INI" --keys="$WORK/keys" \
  --speech-log="$WORK/speech-none" </dev/null >/dev/null 2>&1 || fail "no daemon: exit code $?"
if grep -q "engine:" "$WORK/speech-none"; then fail "no daemon: text went to an engine"; fi
rms=$(sox "$WORK/own.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
awk -v r="$rms" 'BEGIN { exit !(r > 0.005) }' || fail "no daemon: the own voice was not heard (RMS $rms)"
echo "voices_mixerfal: ok"
