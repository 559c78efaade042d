#!/usr/bin/env bash
# `falare say` speaks as the program does: "50%" is the recorded "cinquenta" and "por cento",
# not digits spelled by the own voice, into a WAV file. Every command answers --help with its
# usage and does nothing else ("--help" is never spoken, translated or taken as a value).
source "$(dirname "$0")/common.bash"
export FALARE_DATA=$BIN/../share/falare
[ -f "$FALARE_DATA/som/difones/DIFONES3.IND" ] || skip "no own voice (falare gen-data)"

"$BIN/falare" say -o "$WORK/out.wav" --speech-log "$WORK/log" "O volume está em 50%." || fail "say exited $?"
cut -d' ' -f2- "$WORK/log" >"$WORK/said"
printf '%s\n' "text: O volume está em" "file: _cinquen.wav" "file: _37.wav" "file: _46.wav" >"$WORK/expected"
diff "$WORK/expected" "$WORK/said" >&2 || fail "say did not speak as the program does"
[ "$(head -c 4 "$WORK/out.wav")" = RIFF ] || fail "no WAV file"
awk -v d="$(soxi -D "$WORK/out.wav")" 'BEGIN { exit !(d > 1) }' || fail "a WAV of $(soxi -D "$WORK/out.wav") s"

# "--" lets a text begin with a dash; an unknown option is refused.
"$BIN/falare" say -o "$WORK/dash.wav" --speech-log "$WORK/dash" -- --help || fail "say -- --help exited $?"
grep -q "file: _45.wav" "$WORK/dash" || fail "the dash of \"--help\" after -- was not spoken: $(cat "$WORK/dash")"
if "$BIN/falare" say --bogus texto 2>"$WORK/err"; then fail "an unknown option was spoken"; fi
grep -q "opção desconhecida: --bogus" "$WORK/err" || fail "no message for an unknown option: $(cat "$WORK/err")"

for command in say translate number gen-data build-voice voices; do
  "$BIN/falare" "$command" -o "$WORK/help-$command.wav" --out "$WORK/help-$command" --help >"$WORK/help" 2>&1 ||
    fail "$command --help exited $?"
  grep -q "^Uso: falare $command" "$WORK/help" || fail "$command --help: $(cat "$WORK/help")"
  [ "$(wc -l <"$WORK/help")" -ge 2 ] || fail "$command --help has no description"
  [ ! -e "$WORK/help-$command.wav" ] && [ ! -e "$WORK/help-$command" ] || fail "$command --help did some work"
done
echo ok
