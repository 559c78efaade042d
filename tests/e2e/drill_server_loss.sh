#!/usr/bin/env bash
# Drill: the sound server dies under the talking mixer. Killed while the destination menu is
# open (the program's sound on that server too): choosing a destination says "Não existe este
# dispositivo", the menu comes back with unreadable lines, Esc says "Desistiu..." and the
# program ends with "Mixer fechado" and exit code 0. Killed while a control's values are in
# the form: the write says "Não consegui alterar" (never "Ok") and Esc still ends the program
# normally. No wait is unbounded: a hang fails the test.
source "$(dirname "$0")/common.bash"
server=""
cleanup() {
  set +e
  if [ -n "$server" ]; then kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; fi
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v pulseaudio >/dev/null; then
  echo "skipped: no PulseAudio for a test server"; exit 0
fi

logged() { grep -q -- "$2" "$WORK/$1.speech" 2>/dev/null; }
said() { logged "$1" "$2" || fail "$1: never said '$2': $(grep -v key: "$WORK/$1.speech" | tail -8)"; }

# drill NAME AUDIO CUE KEYS...: the program on a fresh server of this test's own, its mixer on
# it and its sound as AUDIO says (auto: on that server too); the server is killed once CUE was
# spoken. The keys pause (wait:, counted from the key before) to leave time for the kill.
drill() {
  local name=$1 audio=$2 cue=$3
  shift 3
  own_sound_server
  server=$SOUND_SERVER_PID
  printf '%s\n' "$@" >"$WORK/$name.keys"
  timeout 120 "$BIN/mixerfal" --console=headless --audio="$audio" --mixer=pulse --keys="$WORK/$name.keys" \
    --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" 2>"$WORK/$name.err" &
  local program=$!
  wait_for 60 logged "$name" "$cue" || { kill "$program"; fail "$name: '$cue' never spoken"; }
  kill -9 "$server"
  wait "$server" 2>/dev/null || true
  server=""
  local code=0
  wait "$program" || code=$?
  [ "$code" = 0 ] || fail "$name: exit code $code (124: it hung): $(tail -3 "$WORK/$name.speech")"
  said "$name" "file: MXFIM.wav"
  grep -q "Mixer fechado" "$WORK/$name.screen" || fail "$name: no \"Mixer fechado\" on screen"
}

# The destination menu is open when the server dies; Enter chooses the first destination.
drill menu auto "file: MXESCDST.wav" Home wait:3000 Enter Esc Esc Esc Esc
said menu "file: MXNEXDIS.wav"
said menu "Linha inacess"
said menu "file: MXDESIST.wav"

# The form of the first destination's own "Volume" is open when the server dies; 50 is typed.
# (Sound elsewhere: the dialogue up to the form is long, and the first case had the sound loss.)
drill write null "text: L$" Enter Enter Enter '"5"' wait:3000 '"0"' Esc Esc Esc Esc Esc
said write "file: MXNAOALT.wav"
if logged write "file: MXOK.wav"; then fail "write: a write to a dead server said Ok"; fi
echo ok
