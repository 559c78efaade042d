#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The own voice speaks a phrase as running speech: with the default configuration, at every
# speed, `falare say -o` writes no stretch of digital silence longer than a few milliseconds
# between the words of a phrase (a word gap of 300 samples, 27 ms, once made every phrase
# choppy; a final "r" began with 29 ms of silence). The phrases have no voiceless stop, whose
# closure is silence of its own.
source "$(dirname "$0")/common.bash"
export FALARE_DATA=$BIN/../share/falare
[ -f "$FALARE_DATA/som/difones/DIFONES3.IND" ] || skip "no own voice (falare gen-data)"
command -v python3 >/dev/null || skip "python3 is not installed"

# longest_silence FILE.wav: milliseconds of the longest run of exact silence between the first
# and the last sample of the sound that is not silence (8-bit files: the value 128).
longest_silence() {
  python3 - "$1" <<'EOF'
import sys, wave
w = wave.open(sys.argv[1])
if w.getsampwidth() != 1 or w.getnchannels() != 1:
    sys.exit("not 8-bit mono: %d bytes, %d channels" % (w.getsampwidth(), w.getnchannels()))
x = w.readframes(w.getnframes())
sound = [i for i, b in enumerate(x) if abs(b - 128) > 2]
if not sound:
    sys.exit("no sound")
longest = run = 0
for b in x[sound[0]:sound[-1] + 1]:
    run = run + 1 if b == 128 else 0
    longest = max(longest, run)
print(round(1000 * longest / w.getframerate()))
EOF
}

phrases=("Volume da saída principal" "A voz falou ao menino sem medo" "Vou falar a ele")
for level in 1 2 3 4 5; do
  for phrase in "${phrases[@]}"; do
    out="$WORK/level$level.wav"
    "$BIN/falare" say --speed "$level" -o "$out" "$phrase" || fail "say --speed $level exited $?"
    ms=$(longest_silence "$out") || fail "level $level, \"$phrase\": $ms"
    [ "$ms" -le 12 ] || fail "level $level, \"$phrase\": $ms ms of digital silence inside the phrase"
  done
done

# A word gap that the configuration asks for is still made (and caught by the measure above).
printf '[SINTETIZADOR]\nINTERPAL3=300\n' >"$XDG_CONFIG_HOME/falare/FALARE.INI"
"$BIN/falare" say --speed 3 -o "$WORK/gap.wav" "${phrases[0]}" || fail "say with a word gap exited $?"
ms=$(longest_silence "$WORK/gap.wav") || fail "configured gap: $ms"
[ "$ms" -ge 25 ] && [ "$ms" -le 40 ] || fail "a configured word gap of 300 samples gave $ms ms"
echo ok
