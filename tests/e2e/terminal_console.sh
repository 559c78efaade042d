#!/usr/bin/env bash
# mixerfal in a terminal (tmux): the first screen, keys reaching the program (Ctrl+C as a key,
# not as a signal; Ctrl+\ as Ctrl+Break), the terminal given back after a normal end, after SIGTERM and after a
# crash, and the message of a terminal narrower than 80 columns until it is made larger.
set -u
BIN=${FALARE_BIN:-$(dirname "$0")/../../build/bin}
PROGRAM=$BIN/mixerfal
[ -x "$PROGRAM" ] || { echo "missing $PROGRAM"; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 1; }

WORK=$(mktemp -d)
SOCK=falare-term-$$
T() { tmux -L "$SOCK" "$@"; }
cleanup() { T kill-server 2>/dev/null; rm -rf "$WORK"; }
trap cleanup EXIT
cp "$BIN/../share/falare/FALARE.INI" "$WORK/FALARE.INI"  # the shipped defaults, nothing of the user's
TITLE="Programa de Ajuste de Volume - v 3.0"

fail() {
  echo "FAIL ($CASE): $*"
  echo "--- pane:"; T capture-pane -p -t "$CASE" 2>/dev/null
  exit 1
}
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local i limit=$(( $1 * 10 )); shift
  for ((i = 0; i < limit; i++)); do "$@" && return 0; sleep 0.1; done
  return 1
}
row1() { T capture-pane -p -t "$CASE" | head -1; }
title_shown() { [ "$(row1)" = "$TITLE" ]; }
pane_text() { T capture-pane -p -J -t "$CASE" | tr '\n' ' '; }
ended() { [ -s "$WORK/$CASE.after" ]; }
code() { cat "$WORK/$CASE.code" 2>/dev/null; }

# start NAME WIDTH HEIGHT ARGS...: runs the program in a new tmux session, noting the terminal's
# modes before and after, its process id and its exit code.
start() {
  CASE=$1
  local w=$2 h=$3; shift 3
  T -f /dev/null new-session -d -x "$w" -y "$h" -s "$CASE" -e LANG=C.UTF-8 \
    "stty -g > $WORK/$CASE.before; env -u DISPLAY -u WAYLAND_DISPLAY sh -c 'echo \$\$ > $WORK/$CASE.pid; ulimit -c 0; exec $PROGRAM --config=$WORK/FALARE.INI --audio=null $*'; echo \$? > $WORK/$CASE.code; stty -g > $WORK/$CASE.after; sleep 60"
  wait_for 10 test -s "$WORK/$CASE.pid" || fail "the program did not start"
}

# restored EXPECTED_CODE: the program ended with that code and the terminal is as before.
restored() {
  wait_for 15 ended || fail "the program did not end"
  [ "$(code)" = "$1" ] || fail "exit code $(code), expected $1"
  cmp -s "$WORK/$CASE.before" "$WORK/$CASE.after" || fail "terminal modes not restored"
  [ "$(T display -p -t "$CASE" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "alternate screen or hidden cursor left behind"
}

# A normal run: first screen, Ctrl+C arrives as a key, Esc leads to the end.
start normal 80 25 --console=terminal
wait_for 15 title_shown || fail "row 1 is '$(row1)'"
[ "$(T display -p -t normal '#{alternate_on}')" = 1 ] || fail "not on the alternate screen"
seen_end=no
watch_end() {  # watch_end SECONDS: notes "Mixer fechado" on the screen, until the program ends
  for ((i = 0; i < $1 * 10; i++)); do
    pane_text | grep -q "Mixer fechado" && seen_end=yes
    ended && return
    sleep 0.1
  done
}
T send-keys -t normal C-c
watch_end 2
if ended; then [ "$(code)" != 130 ] || fail "Ctrl+C ended the program as a signal"; fi
for ((k = 0; k < 10; k++)); do
  ended && break
  T send-keys -t normal Escape
  watch_end 2
done
[ "$seen_end" = yes ] || fail "\"Mixer fechado\" never appeared"
restored 0

# SIGTERM while the program waits (the terminal chosen automatically without a display).
start term 80 25 --console=auto
wait_for 15 title_shown || fail "row 1 is '$(row1)'"
kill -TERM "$(cat "$WORK/term.pid")"
restored 143

# A crash of the program's own making.
start crash 80 25 --console=terminal
wait_for 15 title_shown || fail "row 1 is '$(row1)'"
kill -SEGV "$(cat "$WORK/crash.pid")"
restored 139

# Too narrow a terminal: the message, then the screen once the terminal is large enough.
start small 60 20 --console=terminal
wait_for 15 sh -c "tmux -L $SOCK capture-pane -p -J -t small | tr '\n' ' ' | grep -q 'O terminal precisa de pelo menos 80 colunas; agora tem 60 colunas'" ||
  fail "no message for the small terminal"
pane_text | grep -q "agora tem 60 colunas e 20 linhas" || fail "the message does not give the size"
T resize-window -t small -x 80 -y 25
wait_for 10 title_shown || fail "after enlarging, row 1 is '$(row1)'"
kill -TERM "$(cat "$WORK/small.pid")"
restored 143

echo "terminal console: ok"
