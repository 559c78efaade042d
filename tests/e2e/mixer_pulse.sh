#!/usr/bin/env bash
# The talking mixer on the test run's PulseAudio server (null sink "falso" described "Falso",
# null source "mic"), driven by key scripts and checked with pactl: the first output device's
# left channel set to 50, its mute, and a stream playing on it.
set -euo pipefail
BIN=${FALARE_BIN:?"FALARE_BIN must name the build directory's bin"}
WORK=$(mktemp -d /tmp/falare-e2e.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/falare"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! pactl info >/dev/null 2>&1; then
  echo "skipped: no private PulseAudio test server"; exit 0
fi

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
restore() {
  pactl set-sink-volume falso 65536 65536
  pactl set-sink-mute falso 0
}
trap 'restore; rm -rf "$WORK"' EXIT
restore
[ "$(pactl list short sinks | head -1 | cut -f2)" = falso ] || fail "the first output device is not falso"

# Destination "Falso", the device itself, "Volume": 100/100 shown, 50 typed for L.
run volume Enter Enter Enter '"50"' Esc Esc Esc Esc
said volume "text: Nome do mixer"
said volume "text: Servidor de som"
said volume "text: Falso"
said volume "Redutor"; said volume "Número sem sinal"
said volume "text: Ok"
said volume "Mixer fechado"
vol=$(pactl get-sink-volume falso)
echo "$vol" | grep -q "front-left: 32768 /  50%" || fail "left channel: $vol"
echo "$vol" | grep -q "front-right: 65536 / 100%" || fail "right channel: $vol"

# "Mudo": one value, 1 typed.
run mute Enter Enter Down Enter '"1"' Esc Esc Esc Esc
said mute "Chaveador"; said mute "Booleano"
said mute "text: Ok"
pactl get-sink-mute falso | grep -q yes || fail "not muted: $(pactl get-sink-mute falso)"

# A stream playing on the device is its second line, with its own volume.
pacat --playback -d falso --client-name=Tocador --stream-name=Silencio </dev/zero >/dev/null 2>&1 &
player=$!
trap 'kill $player 2>/dev/null; restore; rm -rf "$WORK"' EXIT
for _ in $(seq 100); do
  pactl list short sink-inputs | grep -q . && break
  sleep 0.1
done
run stream Enter Down Enter Enter '"25"' Tab '"25"' Esc Esc Esc Esc
said stream "text: Tocador"; said stream "text: Silencio"
said stream "text: Ok"
inputs=$(pactl list sink-inputs)
echo "$inputs" | grep -q "front-left: 16384 /  25%" || fail "stream volume: $inputs"
echo "$inputs" | grep -q "front-right: 16384 /  25%" || fail "stream volume: $inputs"
pactl get-sink-volume falso | grep -q "front-left: 32768" || fail "the device's own volume moved"
kill $player
echo ok
