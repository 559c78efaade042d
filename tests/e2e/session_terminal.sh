#!/usr/bin/env bash
# A whole session as a user has it: the talking mixer in a terminal (tmux) on a sound server of
# this test's own, with the own voice and then with Quira. The first output device, the device
# itself, "Volume", 40 typed for L, Esc: pactl shows 40 % on the left channel, "Ok" is said, the
# speech is heard on the server's monitor, and Esc until the end shows "Mixer fechado".
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v tmux >/dev/null; then
  skip "no PulseAudio or tmux"
fi
# The last screen stays in the pane after the end, where "Mixer fechado" is looked for.
DRILL_KEEP_SCREEN=1
rec=""
trap '[ -n "$rec" ] && kill "$rec" 2>/dev/null; drill_cleanup' EXIT

# The server's volumes change here, so it is not the shared one other tests record from.
own_sound_server
server=$SOUND_SERVER_PID

# key NAME CUE KEYS...: once CUE was spoken (and its speech had a moment, as a user listens),
# the keys are typed.
key() {
  local name=$1 cue=$2
  shift 2
  await 60 "'$cue' ($name)" logged "$name" "$cue"
  sleep 0.5
  T send-keys -t "$name" "$@"
}

session() {
  local name=$1
  pactl set-sink-volume falso 100%
  parec --latency-msec=20 -d falso.monitor --file-format=wav "$WORK/$name.wav" &
  rec=$!
  term_start "$name" 80 25 --mixer=pulse
  key "$name" "file: MXESCDST.wav" Enter   # the property: the first output device, Falso
  key "$name" "file: MXESCDIS.wav" Enter   # the device itself
  key "$name" "file: MXESCCTL.wav" Enter   # Volume
  # Keys typed before the form reach its first field; the test waits for the field's name as a
  # listening user would.
  await 60 "the form ($name)" logged "$name" "\(text\|engine\): Todos$"
  T send-keys -t "$name" 4 0 Escape
  await 30 "Ok ($name)" logged "$name" "file: MXOK.wav"
  escape_until "$name" "file: MXFIM.wav"
  term_restored "$name" 0
  pane_has "$name" "Mixer fechado" || fail "$name: no \"Mixer fechado\" on screen: $(pane "$name")"
  lacks "$WORK/$name.speech" "missing:" "$name: recordings asked for but missing"
  kill "$rec"
  wait "$rec" 2>/dev/null || true  # the recorder ends by the signal
  rec=""
  pactl get-sink-volume falso | grep -Eq 'front-left: [0-9]+ / +40%' ||
    fail "$name: left channel is not 40 %: $(pactl get-sink-volume falso)"
  rms=$(sox "$WORK/$name.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
  awk -v r="$rms" 'BEGIN { exit !(r > 0.002) }' || fail "$name: nothing heard (RMS $rms)"
}

# The shipped configuration: the own voice and the recorded messages.
session own
lacks "$WORK/own.speech" "engine:" "own voice: text went to an engine"

# Quira speaks everything that has no recording.
printf '[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=3\n' >"$XDG_CONFIG_HOME/falare/FALARE.INI"
session quira
said quira "engine: Falso"
echo ok
