#!/usr/bin/env bash
# The talking mixer through ALSA's "pulse" plugin on a private PulseAudio server (the element
# "Master" is the server's default output device "falso"), driven by key scripts and checked
# with pactl.
set -euo pipefail
source "$(dirname "$0")/common.bash"
server=""
player=""
cleanup() {
  set +e
  [ -n "$player" ] && kill "$player" 2>/dev/null
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v pulseaudio >/dev/null; then
  skip "no PulseAudio for a test server"
fi

# A server of this test's own (volumes change here; other tests record from the shared one).
own_sound_server
server=$SOUND_SERVER_PID

run() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$WORK/$name.keys"
  timeout 60 "$BIN/mixerfal" --console=headless --audio=null --mixer=alsa:pulse \
    --keys="$WORK/$name.keys" --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" ||
    fail "$name: exit code $?"
}
said() { grep -q -- "$2" "$WORK/$1.speech" || fail "$1: never said '$2'"; }

# "Reprodução", the destination itself (Master), "Volume": 50 typed for L.
run volume Enter Enter Enter Down '"50"' Esc Esc Esc Esc
said volume "text: Reprodução"
said volume "Redutor"; said volume "Número sem sinal"
said volume "file: MXOK.wav"
vol=$(pactl get-sink-volume falso)
echo "$vol" | grep -q "front-left: 32768" || fail "left channel: $vol"
echo "$vol" | grep -q "front-right: 65536" || fail "right channel: $vol"

# "Mudo" (Master's switch, inverted): 1 typed silences the device.
run mute Enter Enter Down Enter '"1"' Esc Esc Esc Esc
said mute "Chaveador"; said mute "Booleano"
said mute "file: MXOK.wav"
pactl get-sink-mute falso | grep -q yes || fail "not muted: $(pactl get-sink-mute falso)"

# "Gravação" lists the capture element's controls.
run capture Down Enter Enter Esc Esc Esc
said capture "text: Gravação"
said capture "text: Volume"
echo ok
