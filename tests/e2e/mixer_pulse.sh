#!/usr/bin/env bash
# The talking mixer on a private PulseAudio server (null sink "falso" described "Falso",
# null source "mic"), driven by key scripts and checked with pactl: the first output device's
# left channel set to 50, its mute, and a stream playing on it.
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

# run NAME KEYS...: the program on the sound server; screen and speech log in $WORK/NAME.*
run() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$WORK/$name.keys"
  timeout 60 "$BIN/mixerfal" --console=headless --audio=null --mixer=pulse \
    --keys="$WORK/$name.keys" --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" ||
    fail "$name: exit code $?"
}
said() { grep -q -- "$2" "$WORK/$1.speech" || fail "$1: never said '$2'"; }
[ "$(pactl list short sinks | head -1 | cut -f2)" = falso ] || fail "the first output device is not falso"

# Destination "Falso", the device itself, "Volume": 100/100 shown, 50 typed for L.
run volume Enter Enter Enter '"50"' Esc Esc Esc Esc
said volume "file: MXNOMMIX.wav"
said volume "text: Servidor de som PulseAudio"
said volume "text: Falso"
said volume "Redutor"; said volume "Número sem sinal"
said volume "file: MXOK.wav"
said volume "file: MXFIM.wav"
vol=$(pactl get-sink-volume falso)
echo "$vol" | grep -q "front-left: 32768 /  50%" || fail "left channel: $vol"
echo "$vol" | grep -q "front-right: 65536 / 100%" || fail "right channel: $vol"

# "Mudo": one value, 1 typed.
run mute Enter Enter Down Enter '"1"' Esc Esc Esc Esc
said mute "Chaveador"; said mute "Booleano"
said mute "file: MXOK.wav"
pactl get-sink-mute falso | grep -q yes || fail "not muted: $(pactl get-sink-mute falso)"

# A stream playing on the device is its second line, with its own volume.
pacat --playback -d falso --client-name=Tocador --stream-name=Silencio </dev/zero >/dev/null 2>&1 &
player=$!
playing() { pactl list short sink-inputs | grep -q .; }
await 10 "the player's stream" playing
run stream Enter Down Enter Enter '"25"' Tab '"25"' Esc Esc Esc Esc
said stream "text: Tocador"; said stream "text: Silencio"
said stream "file: MXOK.wav"
inputs=$(pactl list sink-inputs)
echo "$inputs" | grep -q "front-left: 16384 /  25%" || fail "stream volume: $inputs"
echo "$inputs" | grep -q "front-right: 16384 /  25%" || fail "stream volume: $inputs"
pactl get-sink-volume falso | grep -q "front-left: 32768" || fail "the device's own volume moved"
echo ok
