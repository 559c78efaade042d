#!/bin/bash
# falare number: the words of a number, and with --feminine the recordings played for them.
set -u
bin=${FALARE_BIN:?}
fail() { echo "FAIL: $*"; exit 1; }
[ "$("$bin/falare" number 21)" = "vinte e um" ] || fail "21"
[ "$("$bin/falare" number 1000000)" = "um milhão " ] || fail "1000000"
out=$("$bin/falare" number 21 --feminine)
[ "$out" = "$(printf 'vinte e um\n_vinte.wav _e.wav _uma.wav')" ] || fail "21 --feminine: $out"
out=$("$bin/falare" number 17 --feminine | tail -1)
[ "$out" = "_dezeset.wav" ] || fail "17 --feminine: $out"
"$bin/falare" number -3 2>/dev/null && fail "negative accepted"
"$bin/falare" number 2147483648 2>/dev/null && fail "too large accepted"
"$bin/falare" number 12x 2>/dev/null && fail "garbage accepted"
echo ok
