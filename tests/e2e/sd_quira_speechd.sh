#!/usr/bin/env bash
# Quira as a Speech Dispatcher output module: a private daemon with the module's line, on a
# sound server of the test's own. spd-say lists the module and is heard through it; a stop
# in the middle of a long text silences it; index marks come back in order to a client; a
# character and a key are heard.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/quira_speechd.bash"
quira_speechd_start spd-say
say() { timeout 30 spd-say "$@"; }

say -O >"$WORK/modules" || fail "spd-say -O failed"
grep -qx quira "$WORK/modules" || fail "quira is not listed: $(tr '\n' ' ' <"$WORK/modules")"
say -o quira -L >"$WORK/voices" || fail "spd-say -L failed"
grep -q 'br4 *pt-BR' "$WORK/voices" || fail "no br4 voice listed: $(tr '\n' ' ' <"$WORK/voices")"

# One recording of the whole test: 16-bit mono at 16 kHz, so a byte offset is a moment.
parec --latency-msec=20 -d falso.monitor --raw --format=s16le --channels=1 --rate=16000 >"$WORK/rec.raw" &
rec=$!
await 10 "the recorder's stream" recording "$rec"
at() { stat -c %s "$WORK/rec.raw"; }
# loudest FROM [TO]: the largest RMS over 20 ms windows of the recording from byte FROM to TO
# (the end when not given).
loudest() {
  /usr/bin/python3 - "$WORK/rec.raw" "$1" "${2:-}" <<'PY'
import array, math, sys
path, start, end = sys.argv[1], int(sys.argv[2]), sys.argv[3]
data = open(path, 'rb').read()
data = data[start & ~1:(int(end) & ~1) if end else len(data) & ~1]
s = array.array('h', data)
w, best = 320, 0.0
for i in range(0, max(len(s) - w, 0) + 1, w):
    seg = s[i:i + w]
    if seg:
        best = max(best, math.sqrt(sum(x * x for x in seg) / len(seg)) / 32768)
print(f"{best:.4f}")
PY
}
# heard FROM: speech (RMS above 0.02) in the recording after byte FROM.
heard() { awk -v r="$(loudest "$1")" 'BEGIN { exit !(r > 0.02) }'; }
# grown BYTES: the recording has BYTES more bytes than at the start of the wait.
grown_past() { [ "$(at)" -ge "$1" ]; }

# spd-say -w returns once the module reported the end; its sound is in the recording.
from=$(at)
say -o quira -w "Bom dia, tudo bem?" || fail "spd-say -w failed"
await 10 "the greeting on the monitor" heard "$from"

# A character and a key.
from=$(at)
say -o quira -w -c a || fail "spd-say -c failed"
await 10 "the character a on the monitor" heard "$from"
from=$(at)
say -o quira -w -k space || fail "spd-say -k failed"
await 10 "the key space on the monitor" heard "$from"

# A long text is stopped in its middle: once it is heard, spd-say -S, and from then on silence.
long=""
for i in $(seq 40); do long+="Esta é a frase número $i de um texto bem comprido, lido sem pressa. "; done
from=$(at)
say -o quira "$long" || fail "spd-say (long text) failed"
await 15 "the long text on the monitor" heard "$from"
say -S || fail "spd-say -S failed"
stopped=$(at)
# What was already on its way to the sink may still come out for a moment; after a quarter of
# a second, a second of silence (the text would go on for a minute).
quiet_from=$((stopped + 8000))
await 10 "a second of recording after the stop" grown_past $((quiet_from + 32000))
level=$(loudest "$quiet_from" $((quiet_from + 32000)))
awk -v r="$level" 'BEGIN { exit !(r < 0.01) }' || fail "still speaking after the stop (RMS $level)"

# Index marks reach a client in order, then the end.
/usr/bin/python3 - <<'PY' || fail "index marks"
import os, sys, threading, speechd
done = threading.Event()
events, marks = [], []
def callback(kind, index_mark=None):
    events.append(kind)
    if kind == speechd.CallbackType.INDEX_MARK:
        marks.append(index_mark)
    if kind in (speechd.CallbackType.END, speechd.CallbackType.CANCEL):
        done.set()
c = speechd.SSIPClient("sd_quira_test", autospawn=False)
c.set_output_module("quira")
c.set_data_mode(speechd.DataMode.SSML)
c.speak('<speak>Um <mark name="primeira"/>dois, <mark name="segunda"/>três. '
        '<mark name="terceira"/>Fim.</speak>', callback=callback)
if not done.wait(30):
    print("no end event; events:", events); sys.exit(1)
c.close()
if marks != ["primeira", "segunda", "terceira"] or events[-1] != speechd.CallbackType.END:
    print("events:", events, "marks:", marks); sys.exit(1)
PY

passed
