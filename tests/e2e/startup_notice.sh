#!/usr/bin/env bash
# A notice from whoever started the program (the run command's private sound server) is shown
# below the title and spoken before the first menu, in the user's words, accents included.
source "$(dirname "$0")/common.bash"

echo Enter >"$WORK/keys"
echo '{"mixers": []}' >"$WORK/none.json"
notice="Sem servidor nem placa de som: usando um servidor particular nesta sessão."
"$BIN/mixerfal" --console=headless --audio=null --mixer="virtual:$WORK/none.json" --keys="$WORK/keys" \
  --notice="$notice" --screen-dump="$WORK/screen" --speech-log="$WORK/speech" || fail "exit code $?"
expect_line "$WORK/screen" 1 "Programa de Ajuste de Volume - v 3.0"
grep -qxF "$notice" "$WORK/screen" || fail "notice not on the screen: $(head -5 "$WORK/screen")"
grep -q "text: Sem servidor nem placa de som" "$WORK/speech" || fail "notice not spoken"
grep -q "text: usando um servidor particular nesta sessão" "$WORK/speech" || fail "notice's accents lost"
# Spoken after the title and before the program's first question.
title=$(grep -n "file: MXINIC.wav" "$WORK/speech" | cut -d: -f1 | head -1)
said=$(grep -n "text: Sem servidor" "$WORK/speech" | cut -d: -f1 | head -1)
[ -n "$title" ] && [ "$said" -gt "$title" ] || fail "notice not after the title: $(cat "$WORK/speech")"
[ "$(grep -n "file: MX" "$WORK/speech" | sed -n 2p | cut -d: -f1)" -gt "$said" ] ||
  fail "notice not before the next message: $(cat "$WORK/speech")"

echo ok
