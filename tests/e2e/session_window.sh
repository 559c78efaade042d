#!/usr/bin/env bash
# A whole session in the window (Xvfb, keys from xdotool) on a sound server of this test's own:
# the first output device and the device itself are chosen, the screenshot shows the property on
# a red background (row 5) and the device on a blue one (row 7); Volume, 40 for L, Esc: pactl
# shows 40 % on the left channel; Esc until "Mixer fechado".
source "$(dirname "$0")/common.bash"
if [ -z "${FALARE_TEST_DISPLAY:-}" ] || [ -z "${FALARE_TEST_PULSE:-}" ]; then
  skip "no test display or PulseAudio"
fi
export DISPLAY=$FALARE_TEST_DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
# One window test at a time on the display (the other window tests take this lock too).
exec 9>"/tmp/.falare-display${DISPLAY//[:\/]/-}.lock"
flock 9
server=""
PID=""
cleanup() {
  set +e
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT

own_sound_server
server=$SOUND_SERVER_PID

printf '[VIDEO]\nLARGURALETRA=10\nALTURALETRA=20\n' >"$XDG_CONFIG_HOME/falare/FALARE.INI"
logged() { grep -Eq -- "$1" "$WORK/speech" 2>/dev/null; }
key() {  # key CUE KEYS...: the keys are pressed once CUE was spoken
  local cue=$1; shift
  wait_for 60 logged "$cue" || fail "'$cue' never spoken: $(grep -v key: "$WORK/speech" | tail -5)"
  sleep 0.5  # a moment to listen, as a user does
  xdotool key --window "$WINDOW" "$@"
}

"$BIN/mixerfal" --console=window --mixer=pulse --speech-log="$WORK/speech" 2>"$WORK/err" &
PID=$!
wait_for 20 eval 'WINDOW=$(xdotool search --pid "$PID" 2>/dev/null | head -1); [ -n "$WINDOW" ]' ||
  fail "no window appeared: $(cat "$WORK/err")"
xdotool windowfocus --sync "$WINDOW"
key "file: MXESCDST.wav" Return
key "file: MXESCDIS.wav" Return
await 60 "the control menu" logged "file: MXESCCTL.wav"

# Row 5 holds "Falso saída padrão" (18 characters) on red, row 7 the same on blue; cells are
# 10 x 20 pixels from the corner.
coloured() {
  import -window root -depth 8 "ppm:$WORK/shot.ppm" || return 1
  python3 - "$WORK/shot.ppm" <<'PY'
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
width = int(fields[1])
pixels = data[pos:]
def colours(row, col):
    seen = set()
    for y in range((row - 1) * 20, row * 20):
        for x in range((col - 1) * 10, col * 10):
            i = (y * width + x) * 3
            seen.add(tuple(pixels[i:i + 3]))
    return seen
for row, background in ((5, (255, 0, 0)), (7, (0, 0, 255))):
    for col in range(1, 19):
        if background not in colours(row, col):
            sys.exit(f"row {row} column {col} has no {background}: {sorted(colours(row, col))[:4]}")
    if background in colours(row, 20):
        sys.exit(f"row {row} is coloured past the name")
PY
}
wait_for 10 coloured 2>/dev/null || fail "the chosen lines are not shown in their colours: $(coloured 2>&1)"

xdotool key --window "$WINDOW" Return   # Volume
# Keys typed before the form reach its first field; the test waits for the field's name as a
# listening user would.
await 60 "the form" logged "text: Todos$"
xdotool type --window "$WINDOW" 40
xdotool key --window "$WINDOW" Escape
await 30 "Ok" logged "file: MXOK.wav"
# Esc, each answered by speech, until the end.
lines() { wc -l <"$WORK/speech"; }
answered() { dead "$PID" || [ "$(lines)" -gt "$1" ]; }
for ((try = 0; try < 10; try++)); do
  logged "file: MXFIM.wav" && break
  before=$(lines)
  # (The window may close under the key only once "Mixer fechado" was said.)
  xdotool key --window "$WINDOW" Escape 2>/dev/null || logged "file: MXFIM.wav" || fail "Esc not typed"
  await 30 "speech after Esc" answered "$before"
done
await 30 "the program to end" dead "$PID"
code=0
wait "$PID" || code=$?
PID=""
[ "$code" = 0 ] || fail "exit code $code: $(cat "$WORK/err")"
logged "file: MXFIM.wav" || fail "\"Mixer fechado\" not spoken"
if logged "missing:"; then fail "recordings asked for but missing: $(grep missing: "$WORK/speech")"; fi
pactl get-sink-volume falso | grep -Eq 'front-left: [0-9]+ / +40%' ||
  fail "left channel is not 40 %: $(pactl get-sink-volume falso)"
echo ok
