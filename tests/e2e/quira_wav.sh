#!/usr/bin/env bash
# quira -o writes a valid 16 kHz 16-bit mono WAV of a length that fits the text; the other
# modes print phonemes and synthesizer lines; a missing voice or data file is a clear failure.
source "$(dirname "$0")/common.bash"
QUIRA=$BIN/quira
if [ ! -x /usr/bin/mbrola ] || [ ! -r /usr/share/mbrola/br4/br4 ]; then
  skip "mbrola with the br4 voice is not installed"
fi
work=$WORK

# A data root of our own: the build's data, and the diphone list probed when the build has none.
mkdir -p "$work/data/quira"
cp "$BIN/../share/falare/quira/"* "$work/data/quira/"
if [ ! -f "$work/data/quira/portug.dfn" ]; then
  "$QUIRA" --probe-diphones "$work/data/quira/portug.dfn" || fail "diphone probe"
fi
export FALARE_DATA=$work/data

text="Bom dia, tudo bem? O volume está em cinquenta por cento."
"$QUIRA" -o "$work/out.wav" "$text" || fail "quira -o exited $?"
[ "$(head -c 4 "$work/out.wav")" = RIFF ] || fail "no RIFF header"
[ "$(soxi -r "$work/out.wav")" = 16000 ] || fail "rate $(soxi -r "$work/out.wav")"
[ "$(soxi -b "$work/out.wav")" = 16 ] || fail "bits $(soxi -b "$work/out.wav")"
[ "$(soxi -c "$work/out.wav")" = 1 ] || fail "channels $(soxi -c "$work/out.wav")"
size=$(stat -c %s "$work/out.wav")
data=$(od -An -tu4 -j40 -N4 "$work/out.wav" | tr -d ' ')
[ "$data" -eq $((size - 44)) ] || fail "data size $data for a file of $size bytes"
# Eleven words and three pauses: between 2.5 and 7 seconds, and not silent.
dur=$(soxi -D "$work/out.wav")
awk -v d="$dur" 'BEGIN { exit !(d > 2.5 && d < 7) }' || fail "duration $dur s"
rms=$(sox "$work/out.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
awk -v r="$rms" 'BEGIN { exit !(r > 0.02) }' || fail "RMS amplitude $rms"

# Standard input: one utterance per line, appended to one file.
printf 'Bom dia.\nTudo bem?\n' | "$QUIRA" -o "$work/two.wav" || fail "quira from standard input"
d1=$(soxi -D "$work/two.wav")
awk -v d="$d1" 'BEGIN { exit !(d > 1 && d < 4) }' || fail "two-line duration $d1 s"

# Phonemes: one line per input line, no pauses or marks.
out=$(printf 'bom dia\ntudo bem\n' | "$QUIRA" --phonemes)
[ "$(printf '%s\n' "$out" | wc -l)" = 2 ] || fail "phoneme lines: $out"
printf '%s\n' "$out" | grep -q '[>_;]' && fail "marks in phonemes: $out"
"$QUIRA" --mbrola-lines "tudo bem" | grep -q '^;tudo$' || fail "mbrola lines lack the word comment"

# Failures: a missing voice, a missing data file, an output file that cannot be created.
if "$QUIRA" --voice /nao/existe -o "$work/x.wav" "oi" 2>"$work/err"; then fail "missing voice accepted"; fi
grep -q "voz do MBROLA" "$work/err" || fail "missing voice message: $(cat "$work/err")"
if "$QUIRA" -o /nao/existe/x.wav "oi" 2>"$work/err"; then fail "uncreatable output accepted"; fi
grep -q "Arquivo de saída não pode ser criado" "$work/err" || fail "output message: $(cat "$work/err")"
mv "$work/data/quira/portug.pro" "$work/portug.pro"
if "$QUIRA" -o "$work/x.wav" "oi" 2>"$work/err"; then fail "missing prosody file accepted"; fi
grep -q "Erro no arquivo de prosódia" "$work/err" || fail "prosody message: $(cat "$work/err")"
echo "quira_wav: ok"
