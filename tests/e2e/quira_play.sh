#!/usr/bin/env bash
# quira without -o speaks through the wave output: on the private PulseAudio test server the
# null sink's monitor records the speech.
source "$(dirname "$0")/common.bash"
QUIRA=$BIN/quira
if [ ! -x /usr/bin/mbrola ] || [ ! -r /usr/share/mbrola/br4/br4 ]; then
  skip "mbrola with the br4 voice is not installed"
fi
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! pactl info >/dev/null 2>&1; then
  skip "no private PulseAudio test server"
fi
work=$WORK
rec=
cleanup() { [ -n "$rec" ] && kill "$rec" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/data/quira"
cp "$BIN/../share/falare/quira/"* "$work/data/quira/"
[ -f "$work/data/quira/portug.dfn" ] || "$QUIRA" --probe-diphones "$work/data/quira/portug.dfn"
export FALARE_DATA=$work/data

# A low-latency recorder keeps the idle null sink awake (its first sound is late otherwise).
parec --latency-msec=20 -d falso.monitor --file-format=wav "$work/rec.wav" &
rec=$!
await 10 "the recorder's stream" recording "$rec"
timeout 60 "$QUIRA" "Bom dia, tudo bem? O volume está em cinquenta por cento." </dev/null ||
  fail "quira exited $?"
sleep 0.5
kill "$rec"; wait "$rec" 2>/dev/null || true; rec=
rms=$(sox "$work/rec.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }' || fail "nothing heard (RMS $rms)"
# The spoken part: samples above a whisper span at least two seconds.
loud=$(sox "$work/rec.wav" -n silence 1 0.05 1% reverse silence 1 0.05 1% reverse stat 2>&1 |
  awk '/Length/ { print $3 }')
awk -v d="$loud" 'BEGIN { exit !(d > 2) }' || fail "speech too short: $loud s"
echo "quira_play: ok"
