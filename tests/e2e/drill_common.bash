# Helpers of the failure drills (sourced after common.bash): the program in a terminal of its
# own (tmux), with the terminal's modes noted before and after, its process id and exit code;
# and a data root of the test's own whose files can be removed or spoiled one by one.

TMUX_SOCKET=falare-drill-$$
T() { tmux -L "$TMUX_SOCKET" "$@"; }
# Stops what the drill started (tmux, a program whose pid is in $program, a sound server whose
# pid is in $server) and removes $WORK.
drill_cleanup() {
  set +e
  T kill-server 2>/dev/null
  if [ -n "${program:-}" ]; then kill "$program" 2>/dev/null; fi
  if [ -n "${server:-}" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  rm -rf "$WORK"
  return 0
}
trap drill_cleanup EXIT

# term_start NAME WIDTH HEIGHT ARGS...: mixerfal in a new tmux session NAME of that size; the
# speech log goes to $WORK/NAME.speech, standard error to $WORK/NAME.err (to the terminal when
# DRILL_STDERR_TO_TERMINAL is set). DRILL_ENV may hold further VAR=VALUE settings. With
# DRILL_KEEP_SCREEN set (before the first session), the terminal has no alternate screen, so
# the program's last screen stays in the pane after its end.
term_start() {
  local name=$1 w=$2 h=$3 err="2>$WORK/$1.err" conf=/dev/null
  shift 3
  [ -n "${DRILL_STDERR_TO_TERMINAL:-}" ] && err=""
  if [ -n "${DRILL_KEEP_SCREEN:-}" ]; then
    conf=$WORK/tmux.conf
    echo "set -g alternate-screen off" >"$conf"
  fi
  T -f "$conf" new-session -d -x "$w" -y "$h" -s "$name" -e LANG=C.UTF-8 \
    -e XDG_CONFIG_HOME="$XDG_CONFIG_HOME" -e FALARE_DATA="${FALARE_DATA:-}" -e PULSE_SERVER="${PULSE_SERVER:-}" \
    "stty -g > $WORK/$name.before; env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_AUDIODRIVER ${DRILL_ENV:-} sh -c 'echo \$\$ > $WORK/$name.pid; ulimit -c 0; exec $BIN/mixerfal --console=terminal --speech-log=$WORK/$name.speech $* $err'; echo \$? > $WORK/$name.code; stty -g > $WORK/$name.after; sleep 120"
  wait_for 10 test -s "$WORK/$name.pid" || fail "$name: the program did not start"
}
pane() { T capture-pane -p -t "$1"; }
pane_row() { pane "$1" | sed -n "${2}p"; }
pane_has() {
  local text
  text=$(pane "$1" | tr '\n' ' ')
  grep -q -- "$2" <<<"$text"
}
logged() { grep -q -- "$2" "$WORK/$1.speech" 2>/dev/null; }
said() { logged "$1" "$2" || fail "$1: never said '$2': $(grep -v key: "$WORK/$1.speech" 2>/dev/null | tail -6)"; }
term_ended() { [ -s "$WORK/$1.after" ]; }
# waiting NAME: the program waits for a key with nothing queued (its caret, the terminal's
# cursor, is shown only then), or it has ended.
waiting() { term_ended "$1" || [ "$(T display -p -t "$1" '#{cursor_flag}')" = 1 ]; }
spoken_lines() { if [ -f "$WORK/$1.speech" ]; then wc -l <"$WORK/$1.speech"; else echo 0; fi; }
grew() { [ "$(spoken_lines "$1")" -gt "$2" ]; }
# escape_until NAME CUE: Esc, each time the program waits for a key, until CUE is spoken (ten
# Esc at most); every Esc must make the program speak.
escape_until() {
  local name=$1 cue=$2 try before
  for ((try = 0; try < 10; try++)); do
    await 30 "$name to wait for a key" waiting "$name"
    logged "$name" "$cue" && return 0
    term_ended "$name" && fail "$name: the program ended without '$cue'"
    before=$(spoken_lines "$name")
    T send-keys -t "$name" Escape
    await 30 "$name to speak after Esc" grew "$name" "$before"
  done
  logged "$name" "$cue" || fail "$name: '$cue' never spoken after ten Esc"
}

# term_restored NAME CODE: within 30 s the program ended with CODE, and the terminal has its
# modes back, the normal screen and a visible cursor.
term_restored() {
  local name=$1
  wait_for 30 term_ended "$name" || fail "$name: the program did not end; pane: $(pane "$name")"
  [ "$(cat "$WORK/$name.code")" = "$2" ] || fail "$name: exit code $(cat "$WORK/$name.code"), expected $2"
  cmp -s "$WORK/$name.before" "$WORK/$name.after" || fail "$name: terminal modes not restored"
  [ "$(T display -p -t "$name" '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "$name: alternate screen or hidden cursor left behind"
}

# data_root: $FALARE_DATA becomes a copy of the build's data root made of links, so that a
# drill can remove or replace single files (rm, or write a new file in the link's place).
data_root() {
  export FALARE_DATA=$WORK/data
  rm -rf "$FALARE_DATA"
  cp -rs "$(cd "$BIN/../share/falare" && pwd)" "$FALARE_DATA"
  [ -f "$FALARE_DATA/som/difones/DIFONES3.IND" ] ||
    fail "no own voice database in $BIN/../share/falare (run falare gen-data first)"
}
