#!/usr/bin/env bash
# Whole dialogues with the virtual mixer, driven by key scripts on the headless console and
# checked through the screen, the speech log (one line per word run or recording played: the
# messages have recordings, made by falare gen-data) and the rewritten mixer file.
source "$(dirname "$0")/common.bash"
FIX="$(dirname "$0")/fixtures"

# run NAME MIXERFILE KEYS...: runs the program; its screen and speech log land in $WORK/NAME.*
run() {
  local name=$1 mixer=$2
  shift 2
  printf '%s\n' "$@" >"$WORK/$name.keys"
  timeout 60 "$BIN/mixerfal" --console=headless --audio=null --mixer="virtual:$mixer" \
    --keys="$WORK/$name.keys" --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" ||
    fail "$name: exit code $?"
}
said() { grep -q -- "$2" "$WORK/$1.speech" || fail "$1: never said '$2'"; }
shown() { grep -q -- "$2" "$WORK/$1.screen" || fail "$1: screen lacks '$2'"; }
json_values() { python3 -c "import json,sys; m=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))" "$@"; }

cp "$FIX/placa.json" "$WORK/placa.json"

# One device: no mixer menu; the stereo fader reads 100/50, 50 for L is written as 32768.
run fader "$WORK/placa.json" Enter Enter Enter '"50"' Esc Esc Esc Esc
said fader "file: MXNOMMIX.wav"
said fader "text: Placa Virtual"
said fader "text: Redutor"
said fader "text: Número sem sinal"
said fader "file: MXOK.wav"
said fader "file: MXFIM.wav"
[ "$(json_values "$WORK/placa.json" "m['mixers'][0]['destinations'][0]['controls'][0]['values']")" = "[32768, 32768]" ] ||
  fail "fader values: $(json_values "$WORK/placa.json" "m['mixers'][0]['destinations'][0]['controls'][0]['values']")"

# The mute switch's type sentence; a decibel control is shown raw.
run switch "$WORK/placa.json" Enter Enter Down Enter Esc Down Down Enter Esc Esc Esc Esc
said switch "text: Chaveador"
said switch "text: Booleano entre"
said switch "text: Potenciômetro"
said switch "text: Decibéis"

# The recording selector: its items become fields; 0 and 1 typed swap the selection.
run selector "$WORK/placa.json" Enter Enter End Enter '"0"' Down '"1"' Esc Esc Esc Esc
said selector "Edite os valores da lista"
[ "$(json_values "$WORK/placa.json" "m['mixers'][0]['destinations'][0]['controls'][3]['values']")" = "[0, 1]" ] ||
  fail "selector values"

# A source whose only control refuses writes: straight to the control, "Não consegui alterar".
run writefail "$WORK/placa.json" Enter Down Enter '"9"' Esc Esc Esc
said writefail "text: Volume do CD"
said writefail "file: MXNAOALT.wav"

# An unreadable destination is listed as such and leads to "Não existe este dispositivo".
run unreadable "$WORK/placa.json" Down Enter Esc
said unreadable "Linha inacessível"
said unreadable "file: MXNEXDIS.wav"

# Per-channel reads refused: one field "L" (Tab past it beeps where a second field would be
# spoken); a control that cannot be read at all says so.
run perchannel "$WORK/placa.json" End Enter Enter Enter Tab Esc Down Enter Esc Esc Esc Esc
said perchannel "text: L$"
said perchannel "beep"
lacks "$WORK/perchannel.speech" "text: R$" "perchannel: a second field"
said perchannel "file: MXNAOLIS.wav"

# Esc at the first destination menu: "Desistiu...", then "Mixer fechado".
run giveup "$WORK/placa.json" Esc
said giveup "file: MXDESIST.wav"
said giveup "file: MXFIM.wav"

# No device at all.
echo '{"mixers": []}' >"$WORK/none.json"
run none "$WORK/none.json" Enter
said none "file: MXSEMMIX.wav"
said none "file: MXFIM.wav"

# The stereo fader's first field is "Todos" (100); F5 lowers every channel by 5 at once.
cp "$FIX/placa.json" "$WORK/steps.json"
run steps "$WORK/steps.json" Enter Enter Enter F5 Esc Esc Esc Esc
said steps "text: Todos"
said steps "file: _noventa.wav"
said steps "file: MXOK.wav"
[ "$(json_values "$WORK/steps.json" "m['mixers'][0]['destinations'][0]['controls'][0]['values']")" = "[62258, 62258]" ] ||
  fail "steps: $(json_values "$WORK/steps.json" "m['mixers'][0]['destinations'][0]['controls'][0]['values']")"

# Two devices: a menu; Enter on the second opens device 1.
python3 - "$FIX/placa.json" "$WORK/two.json" <<'PY'
import json, sys
m = json.load(open(sys.argv[1]))
second = json.loads(json.dumps(m["mixers"][0])); second["name"] = "Segunda Placa"
m["mixers"].append(second)
json.dump(m, open(sys.argv[2], "w"))
PY
run two "$WORK/two.json" Down Enter Esc
said two "file: MXSELMIX.wav"
said two "text: Segunda Placa"
shown two "Nome do mixer: Segunda Placa"
echo ok
