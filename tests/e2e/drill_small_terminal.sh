#!/usr/bin/env bash
# Drill: the terminal is made smaller than 80 x 25 while the program runs (at the destination
# menu, then one column short, then while a key is handled). A terminal narrower than 80
# columns shows the message with its size instead of a broken screen; one with fewer rows
# (80 x 24 is the usual default) shows the rows that fit, keeping the cursor's row in view, and
# says so once. The program keeps working and speaking, paints the whole screen again once the
# terminal is large enough, and ends normally with the terminal given back. Then the same with
# TERM=linux (no alternate screen): the program's rows are cleared on exit.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
command -v tmux >/dev/null || skip "no tmux"
cp "$(dirname "$0")/fixtures/placa.json" "$WORK/placa.json"
TITLE="Programa de Ajuste de Volume - v 3.0"
small_message() { pane_has small "O terminal precisa de pelo menos 80 colunas; agora tem $1 colunas e $2 linhas"; }
full_screen() {
  [ "$(pane_row small 1)" = "$TITLE" ] && [ "$(pane_row small 3)" = "Nome do mixer: Placa Virtual" ] &&
    [[ "$(pane_row small 5)" == "Escolha a propriedade a controlar"* ]]
}

term_start small 80 25 --audio=null --mixer=virtual:"$WORK/placa.json"
await 30 "the destination menu" logged small "file: MXESCDST.wav"
wait_for 10 full_screen || fail "first screen: $(pane small)"

# (width height) pairs, each smaller than the screen in some way.
for size in "60 20" "79 25"; do
  set -- $size
  T resize-window -t small -x "$1" -y "$2"
  wait_for 10 small_message "$1" "$2" || fail "no message for $1 x $2: $(pane small)"
  T resize-window -t small -x 80 -y 25
  wait_for 10 full_screen || fail "after $1 x $2, the screen did not come back: $(pane small)"
done

# One row short: the rows that fit, from the title on (the menu's cursor is near the top), and
# the notice is said once.
T resize-window -t small -x 80 -y 24
wait_for 10 full_screen || fail "at 80 x 24 the screen is not shown: $(pane small)"
await 30 "the short-terminal notice" logged small "text: aparecem as que cabem"
T resize-window -t small -x 80 -y 25
wait_for 10 full_screen || fail "after 80 x 24, the screen did not come back: $(pane small)"
# Each notice is said once only.
[ "$(grep -c 'text: aparecem as que cabem' "$WORK/small.speech")" = 1 ] ||
  fail "the short-terminal notice was not said once: $(grep 'text: ' "$WORK/small.speech")"

# A key while the terminal is narrow still reaches the menu: the next item (the fixture's
# unreadable line) is spoken. Then a terminal larger than needed shows the whole screen.
lines=$(wc -l <"$WORK/small.speech")
T resize-window -t small -x 40 -y 10
wait_for 10 small_message 40 10 || fail "no message for 40 x 10: $(pane small)"
T send-keys -t small Down
wait_for 10 sh -c "tail -n +$((lines + 1)) $WORK/small.speech | grep -q 'text: Linha inacess'" ||
  fail "Down did not reach the second item while small: $(tail -n +$((lines + 1)) "$WORK/small.speech")"
T resize-window -t small -x 100 -y 30
wait_for 10 full_screen || fail "at 100 x 30: $(pane small)"

# Esc at the menu: "Desistiu...", "Mixer fechado" and the end.
T send-keys -t small Escape
await 30 "\"Desistiu...\" after Esc" logged small "file: MXDESIST.wav"
term_restored small 0
said small "file: MXFIM.wav"

# The Linux text console's terminal type: no alternate screen. At 80 x 24 the screen shows; on
# exit the program's rows are gone and the cursor is on the first row.
DRILL_KEEP_SCREEN=1 DRILL_ENV="TERM=linux" term_start plain 80 24 --audio=null --mixer=virtual:"$WORK/placa.json"
await 30 "the destination menu (TERM=linux)" logged plain "file: MXESCDST.wav"
plain_screen() { [ "$(pane_row plain 1)" = "$TITLE" ]; }
wait_for 10 plain_screen || fail "TERM=linux: no screen: $(pane plain)"
T send-keys -t plain Escape
await 30 "the end (TERM=linux)" logged plain "file: MXFIM.wav"
term_restored plain 0
pane_has plain "Programa de Ajuste" && fail "TERM=linux: the program's rows stayed after its end: $(pane plain)"
echo ok
