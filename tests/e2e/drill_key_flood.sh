#!/usr/bin/env bash
# Drill: floods of 1000 keys typed into the terminal at once. During the title every key is
# thrown away (the destination menu then waits on an empty keyboard: no Enter of the flood
# chooses anything); at the destination menu the keys are taken up to the queue's limit and
# handled without a crash, and one Esc afterwards still ends the program with "Mixer fechado",
# exit code 0 and the terminal given back. The flood at the menu is also typed into the window.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
command -v tmux >/dev/null || skip "no tmux"
cp "$(dirname "$0")/fixtures/placa.json" "$WORK/placa.json"
TITLE="Programa de Ajuste de Volume - v 3.0"

# flood NAME KEY...: 1000 keys, the given ones in turn, in one go.
flood() {
  local name=$1
  shift
  local keys=() i
  for ((i = 0; i < 1000; i++)); do keys+=("${@:i % $# + 1:1}"); done
  T send-keys -t "$name" "${keys[@]}"
}

# waiting NAME: the program waits for a key with an empty queue (its caret, the terminal's
# cursor, is shown only then), or it has ended.
waiting() { term_ended "$1" || [ "$(T display -p -t "$1" '#{cursor_flag}')" = 1 ]; }
# escape_until NAME CUE: Esc, until CUE is spoken (a key typed while the flood's last keys are
# handled may be thrown away with them by a beep); five tries of ten seconds each.
escape_until() {
  local try
  for ((try = 0; try < 5; try++)); do
    term_ended "$1" && fail "$1: the program ended before '$2': $(cat "$WORK/$1.err")"
    T send-keys -t "$1" Escape
    wait_for 10 logged "$1" "$2" && return 0
  done
  fail "$1: '$2' never spoken after five Esc"
}

term_start flood 80 25 --audio=null --mixer=virtual:"$WORK/placa.json"
wait_for 20 sh -c "tmux -L $TMUX_SOCKET capture-pane -p -t flood | head -1 | grep -qx '$TITLE'" ||
  fail "no title: $(pane flood)"
flood flood Enter x Down
logged flood "file: MXESCDST.wav" && fail "the flood came after the title; the drill proves nothing"
await 30 "the destination menu" logged flood "file: MXESCDST.wav"
# Waiting at the menu with nothing queued: any key of the flood kept past the title would have
# been taken by now.
await 30 "the destination menu to wait for a key" waiting flood
lacks "$WORK/flood.speech" "file: MXESCDIS.wav" "a key of the flood during the title chose a destination"

# At the menu: arrows and letters; the program works them off and waits for a key again, then
# Esc ends it.
flood flood Down x Up b Down
await 60 "the flood to be worked off" waiting flood
term_ended flood && fail "the program ended during the flood: $(cat "$WORK/flood.err")"
escape_until flood "file: MXDESIST.wav"
await 30 "\"Mixer fechado\" after the flood" logged flood "file: MXFIM.wav"
term_restored flood 0
lacks "$WORK/flood.speech" "file: MXESCDIS.wav" "the flood at the destination menu chose a destination"

# The same flood at the menu of the window (Xvfb, keys from xdotool without delay).
if [ -n "${FALARE_TEST_DISPLAY:-}" ] && command -v xdotool >/dev/null; then
  export DISPLAY=$FALARE_TEST_DISPLAY
  unset WAYLAND_DISPLAY SDL_VIDEODRIVER
  exec 9>"/tmp/.falare-display${DISPLAY//[:\/]/-}.lock"  # one window test at a time
  flock 9
  "$BIN/mixerfal" --console=window --audio=null --mixer=virtual:"$WORK/placa.json" \
    --speech-log="$WORK/window.speech" 2>"$WORK/window.err" &
  program=$!
  wait_for 20 eval 'window=$(xdotool search --pid "$program" 2>/dev/null | head -1); [ -n "$window" ]' ||
    fail "window: no window appeared: $(cat "$WORK/window.err")"
  await 30 "the window's destination menu" logged window "file: MXESCDST.wav"
  keys=()
  for ((i = 0; i < 200; i++)); do keys+=(Down x Up b Down); done
  xdotool key --delay 0 --window "$window" "${keys[@]}"
  # Esc until the end: each try waits for "Mixer fechado"; the program must live until then.
  for ((try = 0; try < 5; try++)); do
    alive "$program" || fail "window: the program ended during the flood: $(cat "$WORK/window.err")"
    xdotool key --window "$window" Escape
    wait_for 10 logged window "file: MXFIM.wav" && break
  done
  await 30 "the window's program to end" dead "$program"
  code=0
  wait "$program" || code=$?
  program=""
  [ "$code" = 0 ] || fail "window: exit code $code: $(cat "$WORK/window.err")"
  said window "file: MXDESIST.wav"
  said window "file: MXFIM.wav"
  lacks "$WORK/window.speech" "file: MXESCDIS.wav" "window: the flood chose a destination"
else
  part_skipped "no test display or xdotool for the window"
fi
passed
