#!/usr/bin/env bash
# Drill: the sound server dies under the talking mixer. Killed while the destination menu is
# open (the program's sound on that server too): choosing a destination says "Não existe este
# dispositivo", the menu comes back with unreadable lines, Esc says "Desistiu..." and the
# program ends with "Mixer fechado" and exit code 0. Killed while a control's values are in
# the form: the write says "Não consegui alterar" (never "Ok") and Esc still ends the program
# normally. The program runs in a terminal (tmux), so that each key is typed only once the
# server is dead; no wait is unbounded: a hang fails the test.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
if [ -z "${FALARE_TEST_PULSE:-}" ] || ! command -v pulseaudio >/dev/null; then
  skip "no PulseAudio for a test server"
fi
command -v tmux >/dev/null || skip "no tmux"
server=""
DRILL_KEEP_SCREEN=1

# start NAME AUDIO: the program on a fresh server of this test's own, its mixer on it and its
# sound as AUDIO says (auto: on that server too).
start() {
  own_sound_server
  server=$SOUND_SERVER_PID
  term_start "$1" 80 25 --audio="$2" --mixer=pulse
}
# kill_server: SIGKILL to the server, which is gone (or a zombie) before anything goes on.
kill_server() {
  kill -9 "$server"
  await 10 "the killed sound server to die" dead "$server"
  local code=0
  wait "$server" 2>/dev/null || code=$?
  [ "$code" = 137 ] || fail "the sound server ended with $code, not by the kill"
  server=""
}
# ends_normally NAME: Esc until "Mixer fechado"; exit code 0, and the text on the last screen.
ends_normally() {
  escape_until "$1" "file: MXFIM.wav"
  term_restored "$1" 0
  pane_has "$1" "Mixer fechado" || fail "$1: no \"Mixer fechado\" on screen: $(pane "$1")"
}

# The destination menu is open when the server dies; Enter chooses the first destination.
start menu auto
await 30 "the destination menu" logged menu "file: MXESCDST.wav"
kill_server
T send-keys -t menu Enter
await 30 "\"Não existe este dispositivo\"" logged menu "file: MXNEXDIS.wav"
await 30 "the unreadable lines" logged menu "Linha inacess"
ends_normally menu
said menu "file: MXDESIST.wav"

# The form of the first destination's own "Volume" is open when the server dies; 50 is typed.
# (Sound elsewhere: the dialogue up to the form is long, and the first case had the sound loss.)
start write null
await 30 "the destination menu" logged write "file: MXESCDST.wav"
T send-keys -t write Enter
await 30 "the device menu" logged write "file: MXESCDIS.wav"
T send-keys -t write Enter
await 30 "the control menu" logged write "file: MXESCCTL.wav"
T send-keys -t write Enter
await 30 "the form's first field" logged write "text: Todos$"
kill_server
T send-keys -t write 5 0 Escape
await 30 "\"Não consegui alterar\"" logged write "file: MXNAOALT.wav"
lacks "$WORK/write.speech" "file: MXOK.wav" "write: a write to a dead server said Ok"
ends_normally write
echo ok
