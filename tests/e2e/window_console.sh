#!/usr/bin/env bash
# mixerfal in its window on the test display: the title on row 1 in the colours FALARE.INI
# sets, the window in the screen's corner, two dot keys held together in Braille mode giving
# their letter (b jumps to the menu item "Baixo"), Esc leading to the end, Alt+F4 closing.
source "$(dirname "$0")/common.bash"
if [ -z "${FALARE_TEST_DISPLAY:-}" ]; then
  skip "FALARE_TEST_DISPLAY is not set (run through scripts/test)"
fi
for tool in xdotool import python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
export DISPLAY=$FALARE_TEST_DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# One window test at a time on the display (the window tests in tests/window take this lock too).
exec 9>"/tmp/.falare-display${DISPLAY//[:\/]/-}.lock"
flock 9

PID=
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

TITLE="Programa de Ajuste de Volume - v 3.0"
printf '[VIDEO]\r\nCORLETRA=14\r\nCORFUNDO=1\r\nLARGURALETRA=10\r\nALTURALETRA=20\r\n[BRAILLE]\r\nMODO=1\r\n' \
  >"$XDG_CONFIG_HOME/falare/FALARE.INI"
cat >"$WORK/mixer.json" <<'EOF'
{"mixers": [
  {"name": "Placa Virtual", "fail": [],
   "destinations": [
     {"name": "Alto-falantes", "channels": 2, "fail": [], "controls": [], "sources": []},
     {"name": "Baixo", "channels": 2, "fail": [], "controls": [], "sources": []}]}]}
EOF

said() { grep -q -- "$1" "$WORK/speech" 2>/dev/null; }
ended() { ! kill -0 "$PID" 2>/dev/null; }
window_of() { xdotool search --pid "$PID" 2>/dev/null | head -1; }

# start: runs the program in its window; WINDOW is its X window.
start() {
  rm -f "$WORK/speech"
  "$BIN/mixerfal" --console=window --audio=null --mixer="virtual:$WORK/mixer.json" \
    --speech-log="$WORK/speech" 2>"$WORK/err" &
  PID=$!
  WINDOW=
  wait_for 20 eval 'WINDOW=$(window_of); [ -n "$WINDOW" ]' ||
    fail "no window appeared: $(cat "$WORK/err")"
  # The destination menu is waiting for a key once its first item was spoken.
  wait_for 30 said "text: falantes" || fail "the menu never came: $(cat "$WORK/speech")"
  WINDOW=$(window_of)
}

# finish CODE: waits for the program's end and checks its exit code.
finish() {
  wait_for 20 ended || fail "the program did not end"
  local code=0
  wait "$PID" || code=$?
  PID=
  [ "$code" = "$1" ] || fail "exit code $code, expected $1: $(cat "$WORK/err")"
}

# check_row1: the title's letters are yellow (14) on blue (1), every other cell of row 1 is blue;
# cells are 10 x 20 pixels from the window's top-left corner.
check_row1() {
  import -window root -depth 8 "ppm:$WORK/shot.ppm" 2>/dev/null || return 1
  python3 - "$WORK/shot.ppm" "$TITLE" <<'EOF'
import sys
data = open(sys.argv[1], 'rb').read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    end = pos
    while not data[end:end + 1].isspace():
        end += 1
    fields.append(data[pos:end])
    pos = end
pos += 1
width, height = int(fields[1]), int(fields[2])
pixels = data[pos:]
def at(x, y):
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])
title, bg, fg, cw, ch = sys.argv[2], (0, 0, 255), (255, 255, 0), 10, 20
for col in range(80):
    letter = col < len(title) and title[col] != ' '
    seen_fg = seen_bg = False
    for y in range(ch):
        for x in range(col * cw, (col + 1) * cw):
            p = at(x, y)
            if p == bg:
                seen_bg = True
            elif not letter:
                sys.exit(f"blank cell {col} of row 1 has pixel {p}")
            elif p == fg:
                seen_fg = True
            elif not all(min(b, f) <= c <= max(b, f) for c, b, f in zip(p, bg, fg)):
                sys.exit(f"cell {col} of row 1 has pixel {p}, neither blue nor yellow")
    if not seen_bg or (letter and not seen_fg):
        sys.exit(f"cell {col} of row 1 lacks its colours")
EOF
}

start
[ "$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/^ *Position: \([0-9,]*\).*/\1/p')" = "0,0" ] ||
  fail "window not in the screen's corner: $(xdotool getwindowgeometry "$WINDOW")"
[ "$(xdotool getwindowgeometry "$WINDOW" | sed -n 's/^ *Geometry: //p')" = "800x500" ] ||
  fail "window is not 80 x 25 cells of 10 x 20: $(xdotool getwindowgeometry "$WINDOW")"
wait_for 10 check_row1 >/dev/null 2>&1 || fail "row 1: $(check_row1 2>&1)"

# Braille mode 1: F (dot 1) and D (dot 2) held together type b, the initial of "Baixo".
xdotool windowfocus --sync "$WINDOW"
xdotool keydown f keydown d keyup f keyup d
wait_for 10 said "text: Baixo" || fail "the chord F+D did not choose Baixo: $(cat "$WORK/speech")"
for ((k = 0; k < 5; k++)); do
  ended && break
  xdotool key Escape
  wait_for 3 ended && break
done
said "file: MXFIM.wav" || fail "\"Mixer fechado\" never spoken"
finish 0

# Alt+F4 closes the window, which ends the program.
start
xdotool windowfocus --sync "$WINDOW"
xdotool key alt+F4
finish 0
echo ok
