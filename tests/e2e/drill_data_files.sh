#!/usr/bin/env bash
# Drill: a data file missing or spoilt at start-up, one at a time, in a data root of the
# test's own. A missing or unreadable part of the own voice gives the start-up lines
# ("Erro de inicialização: " with the code, "Banco de dados de voz: " with the database, then
# what is missing), waits for Enter and ends with exit code 1 (in a terminal, the terminal given
# back). Spoilt files
# (garbage index, cut-off sound file, a broken recording, a garbage FALARE.INI,
# a faulty prosody file for Quira) never crash or hang the program: it starts, says what the
# prosody reader found wrong, and ends with "Mixer fechado".
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drill_common.bash"
cp "$(dirname "$0")/fixtures/placa.json" "$WORK/placa.json"

# run NAME KEYS...: the program on the headless console; the exit code lands in $WORK/NAME.code.
run() {
  local name=$1
  shift
  printf '%s\n' "$@" >"$WORK/$name.keys"
  local code=0
  timeout 120 "$BIN/mixerfal" --console=headless --audio=null --mixer="virtual:$WORK/placa.json" \
    --keys="$WORK/$name.keys" --screen-dump="$WORK/$name.screen" --speech-log="$WORK/$name.speech" \
    </dev/null 2>"$WORK/$name.err" || code=$?
  echo "$code" >"$WORK/$name.code"
  [ "$code" = 124 ] && fail "$name: the program hung"
  [ "$code" -lt 128 ] || fail "$name: the program died of signal $((code - 128)): $(cat "$WORK/$name.err")"
  return 0
}
code_is() { [ "$(cat "$WORK/$1.code")" = "$2" ] || fail "$1: exit code $(cat "$WORK/$1.code"), expected $2"; }
garbage() { rm -f "$1"; head -c "$2" /dev/urandom >"$1"; }

# Missing or unreadable files of the own voice: the start-up code (1: the database, 2: rules
# or exceptions; a rules file of binary bytes cannot be read as text) and what the third line
# names.
while read -r name spoil file code missing; do
  data_root
  if [ "$spoil" = missing ]; then rm "$FALARE_DATA/$file"; else garbage "$FALARE_DATA/$file" 3000; fi
  run "$name" Enter
  code_is "$name" 1
  expect_line "$WORK/$name.screen" 1 "Erro de inicialização: $code"
  expect_line "$WORK/$name.screen" 2 "Banco de dados de voz: DIFONES3"
  case "$(sed -n 3p "$WORK/$name.screen")" in
    *"$missing"*) ;;
    *) fail "$name: row 3 does not name $missing: $(sed -n 3p "$WORK/$name.screen")" ;;
  esac
  lacks "$WORK/$name.speech" "MXINIC" "$name: the program went on after the start-up error"
done <<'CASES'
index missing som/difones/DIFONES3.IND 1 DIFONES3 não foi encontrado
sound missing som/difones/DIFONES3.DIF 1 DIFONES3 não foi encontrado
rules missing som/difones/regras.rgr 2 regras.rgr e portug.exc
exceptions missing som/difones/portug.exc 2 regras.rgr e portug.exc
binary-rules garbage som/difones/regras.rgr 2 regras.rgr e portug.exc
CASES

# Spoilt files: the program starts, speaks and ends as usual (Esc at the destination menu).
spoilt() {
  local name=$1
  run "$name" Esc
  code_is "$name" 0
  expect_line "$WORK/$name.screen" 1 "Programa de Ajuste de Volume - v 3.0"
  expect_line "$WORK/$name.screen" 3 "Nome do mixer: Placa Virtual"
  said "$name" "file: MXDESIST.wav"
  said "$name" "file: MXFIM.wav"
}
data_root; garbage "$FALARE_DATA/som/difones/DIFONES3.IND" 4000; spoilt garbage-index
data_root; dif="$FALARE_DATA/som/difones/DIFONES3.DIF"; whole="$(readlink -f "$dif")"; rm "$dif"
head -c 3000 "$whole" >"$dif"; spoilt cut-sound
data_root; garbage "$FALARE_DATA/som/mixerfal/MXINIC.wav" 3000; spoilt broken-recording
data_root; garbage "$XDG_CONFIG_HOME/falare/FALARE.INI" 3000; spoilt garbage-ini
rm "$XDG_CONFIG_HOME/falare/FALARE.INI"

# Quira with a faulty prosody file (a line without "="): its reader's message is shown and
# spoken and waits for a key, like a message box, and leaves the screen as it was; Quira does
# not start and the own voice speaks.
if [ -x /usr/bin/mbrola ] && [ -r /usr/share/mbrola/br4/br4 ]; then
  data_root
  printf '[TRADUTOR]\nSAPI=S\n[SERVFALA]\nTIPOSAPI=3\n' >"$XDG_CONFIG_HOME/falare/FALARE.INI"
  pro="$FALARE_DATA/quira/portug.pro"
  whole="$(readlink -f "$pro")"
  rm "$pro"
  LC_ALL=C sed 's/^a=70$/a 70/' "$whole" >"$pro"
  cmp -s "$whole" "$pro" && fail "prosody: the line to spoil is not in $whole"
  run prosody Enter Esc
  code_is prosody 0
  expect_line "$WORK/prosody.screen" 1 "Programa de Ajuste de Volume - v 3.0"
  grep -q "text: Configuração da prosódia" "$WORK/prosody.speech" || fail "prosody: the reader's message was not spoken: $(head "$WORK/prosody.speech")"
  lacks "$WORK/prosody.speech" "engine:" "prosody: text went to an engine that did not open"
  said prosody "file: MXDESIST.wav"
  said prosody "file: MXFIM.wav"
  rm "$XDG_CONFIG_HOME/falare/FALARE.INI"
else
  part_skipped "mbrola with the br4 voice is not installed (Quira's prosody file)"
fi

# In a terminal: the start-up lines on the screen, Enter, the terminal given back.
if command -v tmux >/dev/null; then
  data_root
  rm "$FALARE_DATA/som/difones/DIFONES3.IND"
  term_start term 80 25 --audio=null --mixer=virtual:"$WORK/placa.json"
  wait_for 20 pane_has term "Banco de dados de voz: DIFONES3" || fail "term: no start-up lines: $(pane term)"
  [ "$(pane_row term 1)" = "Erro de inicialização: 1" ] || fail "term: row 1 is '$(pane_row term 1)'"
  T send-keys -t term Enter
  term_restored term 1
else
  part_skipped "no tmux for the terminal"
fi
passed
