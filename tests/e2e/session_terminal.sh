#!/usr/bin/env bash
# A whole session as a user has it: the talking mixer in a terminal (tmux) on a sound server of
# this test's own, with the own voice and then with Quira. The first output device, the device
# itself, "Volume", 40 typed for L, Esc: pactl shows 40 % on the left channel, "Ok" is said, the
# speech is heard on the server's monitor, and Esc until the end shows "Mixer fechado".
source "$(dirname "$0")/common.bash"
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v tmux >/dev/null; then
  echo "skipped: no PulseAudio or tmux"; exit 0
fi
SOCK=falare-session-$$
T() { tmux -L "$SOCK" "$@"; }
server=""
rec=""
cleanup() {
  set +e
  [ -n "$rec" ] && kill "$rec" 2>/dev/null
  T kill-server 2>/dev/null
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT

# The server's volumes change here, so it is not the shared one other tests record from.
own_sound_server
server=$SOUND_SERVER_PID

logged() { grep -q -- "$1" "$WORK/speech" 2>/dev/null; }
count() { grep -c -- "$1" "$WORK/speech" 2>/dev/null || true; }
# key CUE KEYS...: once CUE was spoken (and its speech had a moment), the keys are typed.
key() {
  local cue=$1; shift
  wait_for 60 logged "$cue" || fail "$VOICE: '$cue' never spoken: $(grep -v key: "$WORK/speech" | tail -5)"
  sleep 1
  T send-keys -t s "$@"
}

session() {
  VOICE=$1
  pactl set-sink-volume falso 100%
  rm -f "$WORK/speech" "$WORK/rec.wav" "$WORK/done"
  parec --latency-msec=20 -d falso.monitor --file-format=wav "$WORK/rec.wav" &
  rec=$!
  T -f /dev/null new-session -d -x 80 -y 25 -s s -e LANG=C.UTF-8 -e PULSE_SERVER="$PULSE_SERVER" \
    -e XDG_CONFIG_HOME="$XDG_CONFIG_HOME" -e FALARE_DATA="${FALARE_DATA:-}" \
    "env -u DISPLAY -u WAYLAND_DISPLAY $BIN/mixerfal --console=terminal --mixer=pulse --speech-log=$WORK/speech; echo \$? > $WORK/done; sleep 60"
  key "file: MXESCDST.wav" Enter   # the property: the first output device, Falso
  key "file: MXESCDIS.wav" Enter   # the device itself
  key "file: MXESCCTL.wav" Enter   # Volume
  wait_for 60 grep -Eq "(text|engine): L$" "$WORK/speech" || fail "$VOICE: the form never came"
  sleep 1
  T send-keys -t s 4 0
  sleep 0.5
  T send-keys -t s Escape
  wait_for 30 logged "file: MXOK.wav" || fail "$VOICE: no Ok"
  # Esc every few seconds until the end; the last screen is seen before the terminal is given back.
  local seen="" i
  for ((i = 0; i < 120; i++)); do
    T capture-pane -p -t s 2>/dev/null | grep -q "Mixer fechado" && seen=yes
    [ -s "$WORK/done" ] && break
    ((i % 6 == 5)) && T send-keys -t s Escape
    sleep 0.5
  done
  [ -s "$WORK/done" ] || fail "$VOICE: the program did not end"
  [ "$(cat "$WORK/done")" = 0 ] || fail "$VOICE: exit code $(cat "$WORK/done")"
  [ -n "$seen" ] || fail "$VOICE: no \"Mixer fechado\" on screen"
  logged "file: MXFIM.wav" || fail "$VOICE: \"Mixer fechado\" not spoken"
  if logged "missing:"; then fail "$VOICE: recordings asked for but missing: $(grep missing: "$WORK/speech")"; fi
  T kill-session -t s
  kill "$rec"; wait "$rec" 2>/dev/null || true; rec=""
  pactl get-sink-volume falso | grep -Eq 'front-left: [0-9]+ / +40%' ||
    fail "$VOICE: left channel is not 40 %: $(pactl get-sink-volume falso)"
  rms=$(sox "$WORK/rec.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
  awk -v r="$rms" 'BEGIN { exit !(r > 0.002) }' || fail "$VOICE: nothing heard (RMS $rms)"
}

# The shipped configuration: the own voice and the recorded messages.
session "own voice"
logged "engine:" && fail "own voice: text went to an engine"

# Quira speaks everything that has no recording.
printf '[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=3\n' >"$XDG_CONFIG_HOME/falare/FALARE.INI"
session "Quira"
logged "engine: Falso" || fail "Quira: the device's name did not go to the engine"
echo ok
