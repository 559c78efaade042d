#!/usr/bin/env bash
# The talking mixer on a sound server of the test's own (PulseAudio, or PipeWire's pulse server
# with FALARE_TEST_SOUND_SERVER=pipewire; null sink "falso" described "Falso"), driven by key
# scripts and checked with pactl: one channel alone and every channel through "Todos", the mute,
# a stream's volume and the device it plays on, the default output chosen by its initial, and a
# recorder of the output. Only what both servers report through pactl is relied on (volumes
# as percentages, devices by name).
set -euo pipefail
source "$(dirname "$0")/common.bash"
server=""
player=""
recorder=""
cleanup() {
  set +e
  [ -n "$player" ] && kill "$player" 2>/dev/null
  [ -n "$recorder" ] && kill "$recorder" 2>/dev/null
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
[ -n "${FALARE_TEST_PULSE:-}" ] || skip "no test sound server"
if [ "${FALARE_TEST_SOUND_SERVER:-pulseaudio}" != pipewire ] && ! command -v pulseaudio >/dev/null; then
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
# volume_is WHAT PACTL-OUTPUT PERCENT...: the output's channels, front-left first, are at these
# percentages.
volume_is() {
  local what=$1 shown=$2 channel percent
  shift 2
  for channel in front-left front-right; do
    percent=$1
    shift
    echo "$shown" | grep -Eq "$channel: [0-9]+ / +$percent%" || fail "$what: $channel is not $percent %: $shown"
  done
}
sink_index() { pactl list short sinks | awk -v n="$1" '$2 == n { print $1 }'; }
[ "$(pactl list short sinks | head -1 | cut -f2)" = falso ] || fail "the first output device is not falso"

# Destination "Falso" (the default output), the device itself, "Volume": the fields are Todos
# (100), L and R; 30 typed in Todos goes to both channels. Then "Mudo": one value, 1 typed.
run falso Enter Enter Enter '"30"' Esc Down Enter '"1"' Esc Esc Esc Esc
said falso "file: MXNOMMIX.wav"
said falso "text: Servidor de som \(PulseAudio\|PipeWire\)"
said falso "text: Falso saída padrão"
said falso "Redutor"; said falso "Número sem sinal"
said falso "text: Todos"
said falso "Chaveador"; said falso "Booleano"
said falso "file: MXOK.wav"
said falso "file: MXFIM.wav"
volume_is "Todos" "$(pactl get-sink-volume falso)" 30 30
pactl get-sink-mute falso | grep -q yes || fail "not muted: $(pactl get-sink-mute falso)"

# A second output, "Novo", listed after Falso.
pactl load-module module-null-sink sink_name=novo sink_properties=device.description=Novo >/dev/null ||
  fail "no second null sink"
await 10 "the second output" sh -c 'pactl list short sinks | grep -q novo'

# A stream playing on Falso is its second line: its volume (25 for every channel), then its
# "Dispositivo" list (Falso 1, Novo 0), where 1 typed for Novo moves it there. A recorder of
# Falso (its monitor) is then Falso's last line, said to be a recording, with its own volume:
# 40 typed. (Before the default changes: PipeWire moves a recorder to the default's monitor.)
pacat --playback -d falso --client-name=Tocador --stream-name=Silencio </dev/zero >/dev/null 2>&1 &
player=$!
playing() { pactl list short sink-inputs | grep -q .; }
await 10 "the player's stream" playing
parec -d falso.monitor --client-name=Gravador --stream-name=Captura >/dev/null 2>&1 &
recorder=$!
await 10 "the recorder's stream" recording "$recorder"
run streams Enter Down Enter Enter '"25"' Esc End Enter Down '"1"' Esc Esc End Enter Enter '"40"' Esc Esc Esc Esc Esc
said streams "text: Tocador"; said streams "text: Silencio"
said streams "file: MXOK.wav"
said streams "text: Dispositivo"
said streams "text: Novo"
said streams "text: Gravador"
said streams "Captura gravação"
volume_is "the stream" "$(pactl list sink-inputs)" 25 25
volume_is "the device's own volume" "$(pactl get-sink-volume falso)" 30 30
[ "$(pactl list short sink-inputs | cut -f2)" = "$(sink_index novo)" ] ||
  fail "the stream did not move to novo: $(pactl list short sink-inputs)"
volume_is "the recorder" "$(pactl list source-outputs)" 40 40

# Novo chosen by its initial; its "Padrão" (Volume, Mudo, Padrão) set to 1 makes it the default.
run default N Enter Enter Down Down Enter '"1"' Esc Esc Esc Esc
said default "text: Novo"
said default "text: Padrão"
said default "file: MXOK.wav"
[ "$(pactl get-default-sink)" = novo ] || fail "the default output is $(pactl get-default-sink), not novo"
echo ok
