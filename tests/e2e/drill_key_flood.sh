#!/usr/bin/env bash
# Drill: floods of 1000 keys typed into the terminal at once. During the title every key is
# thrown away (the destination menu then waits on an empty keyboard: no Enter of the flood
# chooses anything); at the destination menu the keys are taken up to the queue's limit and
# handled without a crash, and one Esc afterwards still ends the program with "Mixer fechado",
# exit code 0 and the terminal given back. The flood at the menu is also typed into the window.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
command -v tmux >/dev/null || { echo "skipped: no tmux"; exit 0; }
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

term_start flood 80 25 --audio=null --mixer=virtual:"$WORK/placa.json"
wait_for 20 sh -c "tmux -L $TMUX_SOCKET capture-pane -p -t flood | head -1 | grep -qx '$TITLE'" ||
  fail "no title: $(pane flood)"
flood flood Enter x Down
logged flood "file: MXESCDST.wav" && fail "the flood came after the title; the drill proves nothing"
wait_for 30 logged flood "file: MXESCDST.wav" || fail "the destination menu never came"
sleep 3
logged flood "file: MXESCDIS.wav" && fail "a key of the flood during the title chose a destination"

# At the menu: arrows and letters, then Esc once the flood was worked off.
flood flood Down x Up b Down
sleep 3
[ -s "$WORK/flood.after" ] && fail "the program ended during the flood: $(cat "$WORK/flood.err")"
for ((i = 0; i < 10; i++)); do
  logged flood "file: MXDESIST.wav" && break
  T send-keys -t flood Escape
  sleep 2
done
said flood "file: MXDESIST.wav"
wait_for 30 logged flood "file: MXFIM.wav" || fail "no \"Mixer fechado\" after the flood"
term_restored flood 0
logged flood "file: MXESCDIS.wav" && fail "the flood at the destination menu chose a destination"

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
  wait_for 30 logged window "file: MXESCDST.wav" || fail "window: the destination menu never came"
  sleep 1
  keys=()
  for ((i = 0; i < 200; i++)); do keys+=(Down x Up b Down); done
  xdotool key --delay 0 --window "$window" "${keys[@]}"
  sleep 3
  kill -0 "$program" 2>/dev/null || fail "window: the program ended during the flood: $(cat "$WORK/window.err")"
  for ((i = 0; i < 10; i++)); do
    logged window "file: MXFIM.wav" && break
    xdotool key --window "$window" Escape 2>/dev/null || true
    sleep 2
  done
  code=0
  timeout 30 tail --pid="$program" -f /dev/null || fail "window: the program did not end"
  wait "$program" || code=$?
  program=""
  [ "$code" = 0 ] || fail "window: exit code $code: $(cat "$WORK/window.err")"
  said window "file: MXDESIST.wav"
  said window "file: MXFIM.wav"
  logged window "file: MXESCDIS.wav" && fail "window: the flood chose a destination"
fi
echo ok
