#!/usr/bin/env bash
# The terminal device inside tmux: keys sent by tmux reach the queue as the expected messages,
# the screen shows UTF-8 text in the palette's colours with the caret where it was put, a post
# from another thread ends a wait, copied text reaches the terminal's clipboard, and the
# terminal is given back afterwards.
set -u
BIN=${FALARE_BIN:-$(dirname "$0")/../../build/bin}
HARNESS=$BIN/test_terminal
[ -x "$HARNESS" ] || { echo "missing $HARNESS"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

WORK=$(mktemp -d)
SOCK=falare-keys-$$
T() { tmux -L "$SOCK" "$@"; }
cleanup() { T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  echo "--- pane:"; T capture-pane -p -t k 2>/dev/null
  echo "--- messages:"; cat "$WORK/log" 2>/dev/null
  exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local i limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
log_has() { grep -qx "$1" "$WORK/log" 2>/dev/null; }
count=0
delivered() { [ "$(grep -cv -e '^ready$' -e '^focus ' -e '^clip ' "$WORK/log")" -ge "$count" ]; }
# send KEY MESSAGE: sends one key and waits until its message has come (so that a lone Esc is
# never read together with the next key).
send() {
  T send-keys -t k "${@:3}" "$1"
  expected+="$2"$'\n'
  count=$((count + 1))
  wait_for 10 delivered || fail "no message for key $1"
}

# A long Esc wait (1 s) so that a key sent in two pieces is surely joined.
T -f /dev/null new-session -d -x 80 -y 25 -s k -e COLORTERM=truecolor -e LANG=C.UTF-8 -e FALARE_ESC_DELAY=1000 \
  "stty -g > $WORK/before; FALARE_TERMINAL_HARNESS=$WORK/log $HARNESS --gtest_filter=TerminalDeviceHarness.* > $WORK/gtest.out 2>&1; echo \$? > $WORK/code; stty -g > $WORK/after; sleep 60"
wait_for 20 log_has ready || fail "the harness did not start"
T set-option -g set-clipboard on

# The first screen: UTF-8 text, truecolour yellow on blue, caret at column 11 of row 25.
first_row() { [ "$(T capture-pane -p -t k | head -1)" = "Teste do console: ação, pôr, €" ]; }
wait_for 10 first_row || fail "row 1 is '$(T capture-pane -p -t k | head -1)'"
T capture-pane -p -e -t k | head -1 | grep -q $'38;2;255;255;0' || fail "no truecolour letters on row 1"
T capture-pane -p -e -t k | head -1 | grep -q $'48;2;0;0;255' || fail "no truecolour background on row 1"
caret() { [ "$(T display -p -t k '#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}')" = "1 1 10 24" ]; }
wait_for 5 caret ||
  fail "alternate screen / caret: $(T display -p -t k '#{alternate_on} #{cursor_flag} #{cursor_x} #{cursor_y}')"

# Each key, with the message it must give (char/down, key or byte, modifier bits).
keys=(
  "Enter|char 13 0" "Tab|char 9 0" "BSpace|char 8 0" "C-c|char 3 2" "C-a|char 1 2"
  "Escape|char 27 0" "Up|down 38 0" "C-Up|down 38 2" "S-Right|down 39 1" "M-Left|down 37 4"
  "Home|down 36 0" "End|down 35 0" "PPage|down 33 0" "NPage|down 34 0" "IC|down 45 0"
  "S-IC|down 45 1" "C-IC|down 45 2" "DC|down 46 0" "F1|down 112 0" "C-F1|down 112 2"
  "F5|down 116 0" "F10|down 121 0" "F12|down 123 0" "C-F12|down 123 2" "M-a|down 65 4"
  "M-1|down 49 4" "C-M-a|down 65 6" "BTab|char 9 1" "a|char 97 0"
  "C-\\|char 28 2" "C-]|char 29 2"
  # Screen review and Braille where the desktop takes Ctrl+Alt+Fn.
  "C-S-F9|down 120 3" "C-S-F11|down 122 3" "C-S-F12|down 123 3"
)
expected=""
for entry in "${keys[@]}"; do send "${entry%%|*}" "${entry#*|}"; done
# The pane's erase character is DEL (Backspace above), so ^H is Ctrl+Backspace; PuTTY's
# Ctrl+Up is ESC O A.
[ "$(T display -p -t k '#{pane_tty}' | xargs -I{} stty -F {} -a 2>/dev/null | grep -ow 'erase = [^;]*')" = "erase = ^?" ] ||
  fail "the pane's erase character is not DEL"
send 08 "char 8 2" -H
T send-keys -t k -H 1b 4f 41
expected+="down 38 2"$'\n'
count=$((count + 1))
wait_for 10 delivered || fail "no message for ESC O A"
# An arrow arriving in two pieces (Esc, then "[B") is still one key, not Esc and letters.
T send-keys -t k -H 1b
T send-keys -t k -l '[B'
expected+="down 40 0"$'\n'
count=$((count + 1))
wait_for 10 delivered || fail "no message for the split arrow"

send 'ç' "char 231 0" -l
send w "char 119 0"
count=$((count + 1))
expected+="user 7 0"$'\n'
wait_for 5 log_has "user 7 0" || fail "a message posted by another thread did not end the wait"
# Copying reaches the terminal's clipboard (tmux keeps it as a buffer) and reads back.
send c "char 99 0"
wait_for 5 sh -c "[ \"\$(tmux -L $SOCK show-buffer 2>/dev/null)\" = 'Olá, mundo' ]" || fail "the copy did not reach tmux"
send v "char 118 0"
log_has "clip Olá, mundo" || fail "the clipboard did not read back"
send q "char 113 0"
wait_for 10 log_has closed || fail "the harness did not end"
wait_for 5 test -s "$WORK/after" || fail "the shell did not come back"

got=$(grep -v -e '^ready$' -e '^closed$' -e '^focus ' -e '^clip ' "$WORK/log")
if [ "$got" != "${expected%$'\n'}" ]; then
  diff <(echo "${expected%$'\n'}") <(echo "$got")
  fail "messages differ (left: expected)"
fi
[ "$(cat "$WORK/code")" = 0 ] || { cat "$WORK/gtest.out"; fail "harness exit code $(cat "$WORK/code")"; }
cmp -s "$WORK/before" "$WORK/after" || fail "terminal modes not restored"
[ "$(T display -p -t k '#{alternate_on} #{cursor_flag}')" = "0 1" ] || fail "screen or cursor not restored"
echo "terminal keys: ok"
