#!/usr/bin/env bash
# The program starts, shows its title, finds no mixer, waits for a key and ends with "Mixer fechado",
# on the headless console driven by a key script.
source "$(dirname "$0")/common.bash"

echo Enter >"$WORK/keys"
echo '{"mixers": []}' >"$WORK/none.json"
"$BIN/mixerfal" --console=headless --audio=null --mixer="virtual:$WORK/none.json" --keys="$WORK/keys" \
  --screen-dump="$WORK/screen" --speech-log="$WORK/speech" || fail "exit code $?"
expect_line "$WORK/screen" 1 "Programa de Ajuste de Volume - v 3.0"
expect_line "$WORK/screen" 2 ""
grep -q "Mixer fechado" "$WORK/screen" || fail "no closing message on screen"
grep -q "file: MXINIC.wav" "$WORK/speech" || fail "title not spoken"
grep -q "file: MXFIM.wav" "$WORK/speech" || fail "closing message not spoken"

# Bad command lines and key scripts get a clear message and a failing exit code.
if "$BIN/mixerfal" --bogus 2>"$WORK/err"; then fail "unknown option accepted"; fi
grep -q "bogus" "$WORK/err" || fail "no message for an unknown option"
echo "Ctrl+Nope" >"$WORK/bad"
if "$BIN/mixerfal" --console=headless --audio=null --keys="$WORK/bad" 2>"$WORK/err"; then fail "bad script accepted"; fi
grep -q "line 1" "$WORK/err" || fail "no line number for a bad key script: $(cat "$WORK/err")"
"$BIN/mixerfal" --version | grep -q "3.0" || fail "--version"
"$BIN/mixerfal" --help | grep -q -- "--console" || fail "--help"
echo ok
