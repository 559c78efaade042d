#!/usr/bin/env bash
# The console window and the sound card under Wine, driven from outside like a user:
#  1. keys: the window opens with its title text on row 1 in yellow on blue (screenshot),
#     keys typed with xdotool arrive as the console's key bytes (checked inside the program),
#     and a Braille chord of two held keys gives its letter;
#  2. close: Alt+F4 on the window ends the program normally, Ctrl+Break with exit code 255;
#  3. sound: a 440 Hz WAV file played through waveOut and an 800 Hz console tone of one second
#     played through sndPlaySound are heard on the private PulseAudio server's monitor. (The
#     Braille mode's 200 ms signal tones are not judged: each opens a new stream, whose start
#     the sound server delays by about as much.)
# Usage: console_wine.sh DIR_WITH_test_win_console.exe   (inside xvfb-run, WINEPREFIX set)
set -euo pipefail
BIN=${1:?usage: console_wine.sh BIN_DIR}
EXE=$BIN/test_win_console.exe
WINE=${WINE:-/usr/lib/wine/wine64}
fail() {
  echo "FAIL: console_wine: $*" >&2
  exit 1
}
[ -f "$EXE" ] || fail "$EXE is missing"
[ -n "${DISPLAY:-}" ] || fail "no DISPLAY (run inside xvfb-run)"
for tool in xdotool import python3 sox; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
SOUND=1
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v parec >/dev/null || ! pactl info >/dev/null 2>&1; then
  SOUND=
  echo "console_wine: no private PulseAudio server: sound is not checked"
fi

WORK=$(mktemp -d /tmp/falare-wine-console.XXXXXX)
PID= REC=
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  [ -n "$REC" ] && kill "$REC" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export WINEDEBUG=-all

wait_for() { # wait_for SECONDS COMMAND...: until the command succeeds
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
noted() { grep -q "^$1" "$WORK/notes" 2>/dev/null; }
ended() { ! kill -0 "$PID" 2>/dev/null; }

# record_start / record_stop: the null sink's monitor into $WORK/$1.wav (a low-latency recorder
# also keeps the idle sink awake).
record_start() {
  [ -n "$SOUND" ] || return 0
  parec --latency-msec=20 -d falso.monitor --rate=44100 --channels=1 --format=s16le \
    --file-format=wav "$WORK/$1.wav" &
  REC=$!
  sleep 1
}
record_stop() {
  [ -n "$SOUND" ] || return 0
  sleep 1
  kill "$REC"
  wait "$REC" 2>/dev/null || true
  REC=
}

# heard FILE HZ SECONDS: the recording holds loud sound of about HZ for SECONDS or more in all
# (frequency from the zero crossings of 20 ms windows; a busy machine may break a sound up).
heard() {
  python3 - "$WORK/$1.wav" "$2" "$3" <<'EOF'
import struct, sys, wave
w = wave.open(sys.argv[1])
rate, n = w.getframerate(), w.getnframes()
data = struct.unpack("<%dh" % n, w.readframes(n))
want, need = float(sys.argv[2]), float(sys.argv[3])
step = rate // 50
best = 0
found = []
for i in range(0, len(data) - step, step):
    win = data[i:i + step]
    rms = (sum(s * s for s in win) / len(win)) ** 0.5
    crossings = sum(1 for a, b in zip(win, win[1:]) if (a < 0) != (b < 0))
    hz = crossings * rate / (2.0 * len(win))
    if rms > 600 and abs(hz - want) <= want * 0.12:
        best += 1
    if rms > 600:
        found.append(round(hz))
if best * 0.02 < need:
    sys.exit(f"{want:.0f} Hz lasted {best * 0.02:.2f} s, wanted {need} s; loud windows at {sorted(set(found))[:30]} Hz")
EOF
}

# run_step STEP: starts the test program for one driven step in the background.
run_step() {
  rm -f "$WORK/notes"
  FALARE_WINE_CONSOLE=$1 FALARE_WINE_CONSOLE_NOTES="$(winepath_of "$WORK/notes")" \
    timeout 180 "$WINE" "$EXE" --gtest_filter="WineDriven.*" >"$WORK/$1.out" 2>&1 &
  PID=$!
}
winepath_of() { echo "Z:${1//\//\\}"; }
finish_step() {
  wait_for 60 ended || fail "$1: the program did not end: $(cat "$WORK/$1.out")"
  local code=0
  wait "$PID" || code=$?
  PID=
  [ "$code" = 0 ] || fail "$1: exit code $code: $(tail -30 "$WORK/$1.out")"
  grep -q "PASSED.*1 test" "$WORK/$1.out" || fail "$1: the test did not run: $(tail -30 "$WORK/$1.out")"
}

# check_row1 X Y CW CH: the title's letters are yellow (14) on blue (1), every other cell of
# row 1 is blue (but the cursor's), row 2 is black.
check_row1() {
  import -window root -depth 8 "ppm:$WORK/shot.ppm" 2>/dev/null || return 1
  python3 - "$WORK/shot.ppm" "$@" "Programa de Ajuste de Volume - v 3.0" <<'EOF'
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
ox, oy, cw, ch = (int(v) for v in sys.argv[2:6])
title = sys.argv[6]
def at(x, y):
    i = ((oy + y) * width + ox + x) * 3
    return tuple(pixels[i:i + 3])
bg, fg = (0, 0, 255), (255, 255, 0)
for col in range(80):
    if col == len(title):
        continue  # the cursor's cell, where the blinking caret may show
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
for x in range(0, 80 * cw, 7):
    if at(x, ch + ch // 2) != (0, 0, 0):
        sys.exit(f"row 2 is not black at x {x}: {at(x, ch + ch // 2)}")
EOF
}

# ---- 1. keys
run_step keys
wait_for 60 noted window || fail "keys: no window: $(cat "$WORK/keys.out")"
read -r _ OX OY CW CH < <(grep '^window' "$WORK/notes")
WINDOW=$(xdotool search --name "Teste do console FALARE" | head -1)
[ -n "$WINDOW" ] || fail "keys: the window's title is not on the display"
wait_for 10 check_row1 "$OX" "$OY" "$CW" "$CH" >/dev/null 2>&1 ||
  fail "keys: row 1: $(check_row1 "$OX" "$OY" "$CW" "$CH" 2>&1)"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
sleep 0.5
xdotool type --delay 60 ab
for k in F1 ctrl+F1 shift+Insert ctrl+alt+a ctrl+alt+0 alt+Left ctrl+Return BackSpace \
  ctrl+BackSpace Return; do
  xdotool key "$k"
  sleep 0.1
done
wait_for 30 noted braille || fail "keys: the typed keys were not all read: $(cat "$WORK/keys.out")"
sleep 1
xdotool keydown f keydown d
sleep 0.2
xdotool keyup f keyup d
finish_step keys

# ---- 2. closing: Alt+F4 ends the program with exit code 0, Ctrl+Break with 255
for how in alt+F4:0 ctrl+Break:255; do
  run_step close
  wait_for 60 noted window || fail "close: no window: $(cat "$WORK/close.out")"
  WINDOW=$(xdotool search --name "Teste do console FALARE" | head -1)
  [ -n "$WINDOW" ] || fail "close: the window is not on the display"
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
  sleep 0.5
  xdotool key "${how%%:*}"
  wait_for 30 ended || fail "close: ${how%%:*} did not end the program"
  code=0
  wait "$PID" || code=$?
  PID=
  [ "$code" = "${how##*:}" ] || fail "close: ${how%%:*} ended with $code: $(tail -20 "$WORK/close.out")"
done

# ---- 3. sound
if [ -n "$SOUND" ]; then
  sox -n -r 22050 -b 16 -c 1 "$WORK/la.wav" synth 1.0 sine 440 vol 0.5
  record_start sound
  export FALARE_WINE_CONSOLE_WAV
  FALARE_WINE_CONSOLE_WAV=$(winepath_of "$WORK/la.wav")
  run_step sound
  finish_step sound
  record_stop
  heard sound 440 0.6 || fail "sound: the WAV file was not heard through waveOut"
  heard sound 800 0.5 || fail "sound: the console's tone was not heard through sndPlaySound"
fi
echo "console_wine: ok"
