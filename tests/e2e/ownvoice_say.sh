#!/usr/bin/env bash
# The own voice end to end: build-voice makes a unit database with MBROLA into a data root of
# the test's own, translate prints the unit text, and say -o writes an 11025 Hz 8-bit mono WAV
# of a length that fits the sentence and that is not silence; levels 1 to 5 go from slower to
# faster.
source "$(dirname "$0")/common.bash"
FALARE=$BIN/falare
if [ ! -x /usr/bin/mbrola ] || [ ! -r /usr/share/mbrola/br4/br4 ]; then
  skip "mbrola with the br4 voice is not installed"
fi
work=$WORK

export FALARE_DATA=$work/data XDG_CONFIG_HOME=$work/config
mkdir -p "$work/data/difones" "$work/data/som/letras" "$work/config/falare"
cp "$BIN/../share/falare/difones/"* "$work/data/difones/"
# say reads its databases and their tuning from the configuration, as the program does.
cp "$BIN/../share/falare/FALARE.INI" "$work/data/"

text="O volume está em cinquenta por cento"
units=$("$FALARE" translate "$text") || fail "translate exited $?"
[ "$units" = "[u][ v/o/ l/U/ m/i][i/ s/ t/A][e^y][ s/i^/ kw/E^/ t/a][ p/U/ r][ s/E^/ t/u]" ] ||
  fail "unit text: $units"

# Without a database the voice cannot start, and says so.
if "$FALARE" say -o "$work/none.wav" "$text" 2>"$work/err"; then fail "say without a database succeeded"; fi
grep -q "código 1" "$work/err" || fail "no start error code: $(cat "$work/err")"

"$FALARE" build-voice --levels 3 || fail "build-voice exited $?"
db=$work/data/som/difones
for f in DIFONES3.IND DIFONES3.DIF regras.rgr portug.exc; do [ -s "$db/$f" ] || fail "missing $f"; done
size=$(stat -c %s "$db/DIFONES3.IND")
[ $((size % 15)) -eq 0 ] || fail "index of $size bytes is not whole 15-byte records"

"$FALARE" say -o "$work/out.wav" "$text" || fail "say exited $?"
[ "$(head -c 4 "$work/out.wav")" = RIFF ] || fail "no RIFF header"
[ "$(soxi -r "$work/out.wav")" = 11025 ] || fail "rate $(soxi -r "$work/out.wav")"
[ "$(soxi -b "$work/out.wav")" = 8 ] || fail "bits $(soxi -b "$work/out.wav")"
[ "$(soxi -c "$work/out.wav")" = 1 ] || fail "channels $(soxi -c "$work/out.wav")"
# Seven words, seventeen units: between 1.2 and 5 seconds, and not silent.
dur=$(soxi -D "$work/out.wav")
awk -v d="$dur" 'BEGIN { exit !(d > 1.2 && d < 5) }' || fail "duration $dur s"
rms=$(sox "$work/out.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }' || fail "RMS amplitude $rms"

# Levels 1 to 5 go from slower to faster.
"$FALARE" build-voice --levels 1,5 || fail "build-voice of levels 1 and 5 exited $?"
"$FALARE" say --speed 1 -o "$work/slow.wav" "$text" || fail "say --speed 1 exited $?"
"$FALARE" say --speed 5 -o "$work/fast.wav" "$text" || fail "say --speed 5 exited $?"
slow=$(soxi -D "$work/slow.wav") fast=$(soxi -D "$work/fast.wav")
awk -v s="$slow" -v m="$dur" -v f="$fast" 'BEGIN { exit !(s > m * 1.1 && m > f * 1.1) }' ||
  fail "durations of levels 1, 3, 5: $slow $dur $fast"
echo "ok: $slow s, $dur s, $fast s at levels 1, 3, 5; RMS $rms"
