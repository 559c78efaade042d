#!/usr/bin/env bash
# Drill: the MBROLA child is killed while Quira speaks. The quira command reports the failed
# text once on standard error, starts a new child and speaks the next text without a report
# (exit code 1 for the one failure). In the talking mixer with Quira as its voice, the program
# goes on speaking through a new child and ends normally. Sound goes to SDL's paced dummy
# device, so that speech takes its real time and no sound server is needed.
source "$(dirname "$0")/common.bash"
# A failed check must not leave quira or mixerfal running with ctest's output.
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$WORK"' EXIT
if [ ! -x /usr/bin/mbrola ] || [ ! -r /usr/share/mbrola/br4/br4 ]; then
  skip "mbrola with the br4 voice is not installed"
fi
[ -f "$BIN/../share/falare/quira/portug.dfn" ] || fail "no diphone list in the build's data root"
export SDL_AUDIODRIVER=dummy
unset PULSE_SERVER
# Every child started leaves its process id in $WORK/children.
printf '#!/bin/sh\necho $$ >>"%s"\nexec /usr/bin/mbrola "$@"\n' "$WORK/children" >"$WORK/mbrola"
chmod +x "$WORK/mbrola"
export MBROLA_PROGRAM=$WORK/mbrola
children() { wc -l <"$WORK/children" 2>/dev/null || echo 0; }
# synthesized PID: the child (the mbrola program by now, not the wrapper) has written more than
# a thousand bytes: the samples of the text it was given, which are being played.
synthesized() {
  [ "$(readlink "/proc/$1/exe" 2>/dev/null)" = /usr/bin/mbrola ] &&
    [ "$(awk '/^wchar:/ { print $2 }' "/proc/$1/io" 2>/dev/null)" -gt 1000 ]
}
# kill_first_child_speaking: the first child is killed once the speech of its first text plays.
kill_first_child_speaking() {
  await 30 "an MBROLA child" test -s "$WORK/children"
  local child
  child=$(head -1 "$WORK/children")
  await 30 "samples from the first child" synthesized "$child"
  kill -9 "$child" || fail "the first child was gone before the kill"
}

# The quira command: a long first text (about fifteen seconds of speech), a short second one.
long="O volume do alto-falante esquerdo está em cinquenta por cento e o direito em cem por cento."
printf '%s %s %s\n%s\n' "$long" "$long" "$long" "Bom dia, tudo bem?" >"$WORK/texts"
timeout 120 "$BIN/quira" <"$WORK/texts" 2>"$WORK/quira.err" &
quira=$!
kill_first_child_speaking
# Fifteen seconds of speech at the pace of a card: the quira command still speaks the first text.
alive "$quira" || fail "quira: it ended with the kill of its child"
code=0
wait "$quira" || code=$?
[ "$code" = 1 ] || fail "quira: exit code $code (124: it hung): $(cat "$WORK/quira.err")"
[ "$(grep -c . "$WORK/quira.err")" = 1 ] || fail "quira: not one report: $(cat "$WORK/quira.err")"
grep -q "MBROLA" "$WORK/quira.err" || fail "quira: the report does not name MBROLA: $(cat "$WORK/quira.err")"
[ "$(children)" -ge 2 ] || fail "quira: no new child after the kill"

# The talking mixer with Quira: the child dies during the title; the mixer's name, spoken by
# the engine later, needs a new child, and the dialogue ends normally.
rm -f "$WORK/children"
printf '[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=3\n' >"$XDG_CONFIG_HOME/falare/FALARE.INI"
cp "$(dirname "$0")/fixtures/placa.json" "$WORK/placa.json"
printf '%s\n' Enter Enter Enter '"50"' Esc Esc Esc Esc >"$WORK/keys"
timeout 120 "$BIN/mixerfal" --console=headless --audio=auto --mixer="virtual:$WORK/placa.json" \
  --keys="$WORK/keys" --screen-dump="$WORK/screen" --speech-log="$WORK/speech" 2>"$WORK/mixerfal.err" &
program=$!
title_to_quira() { grep -q "engine: 3.0" "$WORK/speech" 2>/dev/null; }
await 30 "the title to go to Quira" title_to_quira
await 10 "an MBROLA child of mixerfal" test -s "$WORK/children"
kill -9 "$(head -1 "$WORK/children")" || fail "mixerfal: the first child was gone before the kill"
code=0
wait "$program" || code=$?
[ "$code" = 0 ] || fail "mixerfal: exit code $code (124: it hung): $(cat "$WORK/mixerfal.err")"
grep -q "engine: Placa Virtual" "$WORK/speech" || fail "mixerfal: the mixer's name did not go to Quira"
grep -q "file: MXOK.wav" "$WORK/speech" || fail "mixerfal: the value was not written"
grep -q "file: MXFIM.wav" "$WORK/speech" || fail "mixerfal: did not end normally"
[ "$(children)" -ge 2 ] || fail "mixerfal: no new child after the kill"
echo ok
