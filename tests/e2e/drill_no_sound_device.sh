#!/usr/bin/env bash
# Drill: the sound device is refused (no sound server at the given address; a server that
# has no output device). The program still works silently: the whole volume dialogue runs,
# its recordings are "played" (at the pace of a card), the value is written and "Ok" said;
# standard error gets one line of notice, and the program ends with exit code 0. In a
# terminal the notice does not spoil the screen and is seen once the terminal is given back.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
cp "$(dirname "$0")/fixtures/placa.json" "$WORK/placa.json"
unset SDL_AUDIODRIVER

# dialogue NAME: the first destination's "Volume" set to 50 for L, on the headless console.
dialogue() {
  local name=$1
  cp "$(dirname "$0")/fixtures/placa.json" "$WORK/$name.json"
  printf '%s\n' Enter Enter Enter '"50"' Esc Esc Esc Esc >"$WORK/$name.keys"
  local code=0
  timeout 120 "$BIN/mixerfal" --console=headless --audio=auto --mixer="virtual:$WORK/$name.json" \
    --keys="$WORK/$name.keys" --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" \
    2>"$WORK/$name.err" || code=$?
  [ "$code" = 0 ] || fail "$name: exit code $code: $(cat "$WORK/$name.err")"
  said "$name" "file: MXINIC.wav"
  said "$name" "file: MXOK.wav"
  said "$name" "file: MXFIM.wav"
  local values
  values=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['mixers'][0]['destinations'][0]['controls'][0]['values'])" "$WORK/$name.json")
  [ "$values" = "[32768, 32768]" ] || fail "$name: the value was not written: $values"
  [ "$(wc -l <"$WORK/$name.err")" = 1 ] || fail "$name: not one line of notice: $(cat "$WORK/$name.err")"
  grep -q "nenhum dispositivo de som" "$WORK/$name.err" || fail "$name: the notice does not speak of sound: $(cat "$WORK/$name.err")"
}

# Nothing listens at the address.
PULSE_SERVER="unix:$WORK/nobody/native" XDG_RUNTIME_DIR="$WORK/nobody" dialogue absent

# A server that answers but has no output device to open.
if command -v pulseaudio >/dev/null; then
  mkdir -m 0700 "$WORK/bare"
  XDG_RUNTIME_DIR="$WORK/bare" HOME="$WORK/bare" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes \
    --load="module-native-protocol-unix socket=$WORK/bare/native auth-anonymous=1" </dev/null >/dev/null 2>&1 &
  server=$!
  wait_for 10 env PULSE_SERVER="unix:$WORK/bare/native" pactl info >/dev/null 2>&1 || fail "bare server did not start"
  PULSE_SERVER="unix:$WORK/bare/native" dialogue sinkless
  kill "$server"; wait "$server" 2>/dev/null || true; server=""
else
  part_skipped "no pulseaudio for a server without an output device"
fi

# In a terminal: the screen stays whole while the notice waits for the end.
if command -v tmux >/dev/null; then
  DRILL_ENV="PULSE_SERVER=unix:$WORK/nobody/native XDG_RUNTIME_DIR=$WORK/nobody" DRILL_STDERR_TO_TERMINAL=1 \
    term_start term 80 25 --audio=auto --mixer=virtual:"$WORK/placa.json"
  await 30 "the destination menu" logged term "file: MXESCDST.wav"
  menu_shown() {
    [ "$(pane_row term 1)" = "Programa de Ajuste de Volume - v 3.0" ] && [ "$(pane_row term 2)" = "" ] &&
      [ "$(pane_row term 3)" = "Nome do mixer: Placa Virtual" ] &&
      [[ "$(pane_row term 5)" == "Escolha a propriedade a controlar"* ]]
  }
  wait_for 10 menu_shown || fail "term: the screen is spoilt: $(pane term)"
  pane_has term "nenhum dispositivo de som" && fail "term: the notice is on the program's screen: $(pane term)"
  T send-keys -t term Escape
  term_restored term 0
  said term "file: MXFIM.wav"
  pane_has term "nenhum dispositivo de som" || fail "term: no notice after the end: $(pane term)"
else
  part_skipped "no tmux for the terminal"
fi
passed
