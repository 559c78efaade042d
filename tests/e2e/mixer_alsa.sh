#!/usr/bin/env bash
# The talking mixer through ALSA's "pulse" plugin (element "Master" = the test server's default
# output device "falso"), driven by key scripts and checked with pactl.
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

run() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$WORK/$name.keys"
  timeout 60 "$BIN/mixerfal" --console=headless --audio=null --mixer=alsa:pulse \
    --keys="$WORK/$name.keys" --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" ||
    fail "$name: exit code $?"
}
said() { grep -q -- "$2" "$WORK/$1.speech" || fail "$1: never said '$2'"; }
restore() {
  pactl set-sink-volume falso 65536 65536
  pactl set-sink-mute falso 0
}
trap 'restore; rm -rf "$WORK"' EXIT
pactl set-default-sink falso
restore

# "Reprodução", the destination itself (Master), "Volume": 50 typed for L.
run volume Enter Enter Enter '"50"' Esc Esc Esc Esc
said volume "text: Reprodução"
said volume "Redutor"; said volume "Número sem sinal"
said volume "text: Ok"
vol=$(pactl get-sink-volume falso)
echo "$vol" | grep -q "front-left: 32768" || fail "left channel: $vol"
echo "$vol" | grep -q "front-right: 65536" || fail "right channel: $vol"

# "Mudo" (Master's switch, inverted): 1 typed silences the device.
run mute Enter Enter Down Enter '"1"' Esc Esc Esc Esc
said mute "Chaveador"; said mute "Booleano"
said mute "text: Ok"
pactl get-sink-mute falso | grep -q yes || fail "not muted: $(pactl get-sink-mute falso)"

# "Gravação" lists the capture element's controls.
run capture Down Enter Enter Esc Esc Esc
said capture "text: Gravação"
said capture "text: Volume"
echo ok
