#!/usr/bin/env bash
# The talking mixer through ALSA's "pulse" plugin on a private PulseAudio server (the element
# "Master" is the server's default output device "falso"), driven by key scripts and checked
# with pactl.
set -euo pipefail
BIN=${FALARE_BIN:?"FALARE_BIN must name the build directory's bin"}
WORK=$(mktemp -d /tmp/falare-e2e.XXXXXX)
server=""
player=""
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$WORK/config"
mkdir -p "$XDG_CONFIG_HOME/falare"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v pulseaudio >/dev/null; then
  echo "skipped: no PulseAudio for a test server"; exit 0
fi

# A server of this test's own (volumes change here; other tests record from the shared one).
mkdir -m 0700 "$WORK/run"
XDG_RUNTIME_DIR="$WORK/run" HOME="$WORK/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --disable-shm=yes \
  --load="module-native-protocol-unix socket=$WORK/run/native auth-anonymous=1" \
  --load="module-null-sink sink_name=falso sink_properties=device.description=Falso" \
  --load="module-null-source source_name=mic" </dev/null >/dev/null 2>&1 &
server=$!
export PULSE_SERVER="unix:$WORK/run/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || fail "own server did not start"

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
run volume Enter Enter Enter '"50"' Esc Esc Esc Esc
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
