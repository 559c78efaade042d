#!/usr/bin/env bash
# falare number: the words of a number, and with --feminine the recordings played for them;
# numbers it cannot read are refused with exit code 2, a message naming them and nothing on
# standard output.
source "$(dirname "$0")/common.bash"

# reads N [--feminine] EXPECTED: exit code 0 and exactly EXPECTED on standard output.
reads() {
  local expected=${*: -1} out code=0
  out=$("$BIN/falare" number "${@:1:$#-1}" 2>"$WORK/err") || code=$?
  [ "$code" = 0 ] || fail "number ${*:1:$#-1}: exit code $code: $(cat "$WORK/err")"
  [ "$out" = "$expected" ] || fail "number ${*:1:$#-1}: '$out', expected '$expected'"
}
reads 21 "vinte e um"
reads 1000000 "um milhão "
reads 21 --feminine "$(printf 'vinte e um\n_vinte.wav _e.wav _uma.wav')"
reads 17 --feminine "$(printf 'dezessete\n_dezeset.wav')"

# refused N: exit code 2, the number named on standard error, standard output empty.
refused() {
  local out code=0
  out=$("$BIN/falare" number "$1" 2>"$WORK/err") || code=$?
  [ "$code" = 2 ] || fail "number $1: exit code $code, expected 2: $(cat "$WORK/err")"
  grep -qF -- "inválido (de 0 a 2147483647): $1" "$WORK/err" || fail "number $1: message '$(cat "$WORK/err")'"
  [ -z "$out" ] || fail "number $1: printed '$out'"
}
refused -3
refused 2147483648
refused 12x
echo ok
