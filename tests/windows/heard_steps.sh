# Sourced by run_wine_tests.sh: what the program says through Wine's waveOut is heard on the
# test sound server. A recorder on the sink's monitor (low latency: an idle null sink would
# hold back the first sound) takes down a short dialogue in the own voice; every sound file of
# the speech log must be in the recording, whole and in order, and the recording must hold
# about as much sound as the same dialogue written to a file (tests/windows/heard.py).

HEARD_KEYS=(Enter Down Esc Esc Esc Esc)

# heard_program NAME AUDIO: the dialogue with the given --audio, speech log in NAME.said.
heard_program() {
  local name=$1 audio=$2
  printf '%s\n' "${HEARD_KEYS[@]}" >"$HEARD_WORK/$name.keys"
  (cd "$HEARD_WORK" && timeout -k 10 120 "$WINE" "$BIN/mixerfal.exe" --console=headless --audio="$audio" \
    --keys="$name.keys" --speech-log="$name.speech") || return 1
  tr -d '\r' <"$HEARD_WORK/$name.speech" | cut -d' ' -f2- >"$HEARD_WORK/$name.said"
}

# The size in bytes of the raw recording FILE (0 while it does not exist).
heard_bytes() { stat -c %s "$1" 2>/dev/null || echo 0; }

heard_step() {
  local raw=$HEARD_WORK/monitor.raw rate=22050 rec start ended need status=0 i
  heard_program written "file:$HEARD_WORK/written.wav" || return 1

  parec --latency-msec=20 -d falso.monitor --format=s16le --rate="$rate" --channels=1 --raw >"$raw" &
  rec=$!
  # Recording once the server lists the recorder's stream and its first bytes came.
  for i in $(seq 100); do
    pactl list source-outputs 2>/dev/null | grep -q "application.process.id = \"$rec\"" &&
      [ "$(heard_bytes "$raw")" -gt 0 ] && break
    kill -0 "$rec" 2>/dev/null || break
    sleep 0.05
  done
  start=$(date +%s%N)
  heard_program heard auto || status=1
  # The recording must reach half a second past the program's end before it is stopped.
  ended=$(date +%s%N)
  need=$(((ended - start) / 1000000 * rate * 2 / 1000 + rate))
  for i in $(seq 200); do
    [ "$(heard_bytes "$raw")" -ge "$need" ] && break
    kill -0 "$rec" 2>/dev/null || break
    sleep 0.05
  done
  kill "$rec" 2>/dev/null
  wait "$rec" 2>/dev/null
  [ "$status" -eq 0 ] || return 1
  if [ "$(heard_bytes "$raw")" -lt "$need" ]; then
    echo "the recorder of the monitor stopped early ($(heard_bytes "$raw") of $need bytes)"
    return 1
  fi
  sox -t raw -r "$rate" -e signed -b 16 -c 1 "$raw" "$HEARD_WORK/heard.wav" || return 1
  # Both runs said the same things.
  diff "$HEARD_WORK/written.said" "$HEARD_WORK/heard.said" || return 1
  cat "$HEARD_WORK/heard.said"
  python3 "$HERE/heard.py" "$HEARD_WORK/heard.wav" "$HEARD_WORK/heard.said" "$BIN/../share/falare/som" \
    "$HEARD_WORK/written.wav"
}

if [ "${FALARE_TEST_PULSE:-}" = 1 ] && [ -f "$BIN/mixerfal.exe" ] && [ -d "$BIN/../share/falare/som" ] &&
  command -v parec >/dev/null && command -v sox >/dev/null && command -v python3 >/dev/null; then
  HEARD_WORK=$WORK/heard
  mkdir -p "$HEARD_WORK"
  wine_step sound_heard_on_monitor heard_step
else
  echo "  (sound heard on the monitor left out: no test sound server, program, data root, parec, sox or python3)"
fi
