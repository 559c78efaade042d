# Sourced by run_wine_tests.sh: the talking mixer on Wine's devices (the test sound server's
# sink "Falso"), driven by key scripts through the headless console and checked by what it says.
# Wine's mixers keep their values inside the program, so the result is the program's own report:
# "Ok" for what Wine takes, "Não consegui alterar" for what it refuses.

# mixer_run BACKEND NAME KEYS...: the program's speech log, one line per item, in $MIXER_WORK/NAME.
mixer_run() {
  local backend=$1 name=$2
  shift 2
  printf '%s\n' "$@" >"$MIXER_WORK/$name.keys"
  (cd "$MIXER_WORK" && timeout -k 10 120 "$WINE" "$BIN/mixerfal.exe" --console=headless --audio=null \
    --mixer="$backend" --keys="$name.keys" --screen-dump="$name.screen" --speech-log="$name.speech") || return 1
  tr -d "\r" <"$MIXER_WORK/$name.speech" | cut -d" " -f2- >"$MIXER_WORK/$name.said"
}

# mixer_said NAME LINE...: every LINE was said, in this order.
mixer_said() {
  local name=$1 at=0 line found
  shift
  for line in "$@"; do
    found=$(tail -n +"$((at + 1))" "$MIXER_WORK/$name.said" | grep -n -x -F -m1 -- "$line" | cut -d: -f1)
    if [ -z "$found" ]; then
      echo "$name: '$line' not said (after line $at) in:"
      cat "$MIXER_WORK/$name.said"
      return 1
    fi
    at=$((at + found))
  done
}

# Core Audio: the second playback endpoint is "Falso"; its mute is taken, its level refused by
# Wine (as the program then says).
mixer_coreaudio_step() {
  mixer_run coreaudio mute Down Enter Enter Enter Down Enter '"1"' Esc Esc Esc Esc Esc &&
    mixer_said mute "file: MXNOMMIX.wav" "text: Falso" "text: Reprodução" "text: Mudo" "text: Chaveador" \
      "text: Booleano entre" "file: MXOK.wav" "file: MXFIM.wav" &&
    mixer_run coreaudio volume Down Enter Enter Enter Enter '"50"' Esc Esc Esc Esc Esc &&
    mixer_said volume "text: Falso" "text: Volume" "text: Redutor" "text: Número sem sinal" "file: _cem.wav" \
      "file: MXNAOALT.wav" "file: MXFIM.wav"
}

# The multimedia mixer: device "Falso", its "Master Volume" destination, both channels written
# (the form's first field, "Todos", is passed by).
mixer_winmm_step() {
  mixer_run winmm volume Down Enter Enter Enter Enter Down '"50"' Tab '"25"' Esc Esc Esc Esc Esc &&
    mixer_said volume "text: Falso" "text: Master Volume" "text: Volume" "text: Redutor" "text: Todos" "text: L" \
      "file: _53.wav" "file: _48.wav" "text: R" "file: _50.wav" "file: _53.wav" "file: MXOK.wav" "file: MXFIM.wav"
}

if [ "${FALARE_TEST_PULSE:-}" = 1 ] && [ -f "$BIN/mixerfal.exe" ] && [ -d "$BIN/../share/falare/som" ]; then
  MIXER_WORK=$WORK/mixer
  mkdir -p "$MIXER_WORK"
  wine_step mixer_program_coreaudio mixer_coreaudio_step
  wine_step mixer_program_winmm mixer_winmm_step
else
  echo "  (mixer program steps left out: no test sound server, program or data root)"
fi
