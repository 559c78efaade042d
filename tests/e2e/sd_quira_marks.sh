#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A text marked as a screen reader marks it (a <mark/> before every word) is heard through the
# Quira module as the same text without marks: as long (within 5 %), with no silence between
# words longer than the unmarked text has, and with every mark reported in order while it is
# spoken. A private Speech Dispatcher on a sound server of the test's own; the null sink's
# monitor is recorded.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/quira_speechd.bash"
quira_speechd_start

# One recording of the whole test, 16-bit mono at 16 kHz; kept open so the sink never idles.
parec --latency-msec=5 -d falso.monitor --raw --format=s16le --channels=1 --rate=16000 >"$WORK/rec.raw" &
rec=$!
await 10 "the recorder's stream" recording "$rec"

/usr/bin/python3 - "$WORK/rec.raw" <<'PY' || fail "the marked text"
import array, math, os, sys, threading, time, speechd

rec = sys.argv[1]
WINDOW = 160          # 10 ms at 16 kHz
LOUD = 0.01           # RMS that counts as sound
words = ["Cancelar", "botão", "de", "apertar.", "Abrir", "o", "arquivo", "de", "configuração", "agora."]

def size():
    return os.path.getsize(rec)

def speak(client, ssml):
    """Speaks and returns (recording offset before, marks with their recording offsets)."""
    done = threading.Event()
    marks, events = [], []
    def callback(kind, index_mark=None):
        events.append(kind)
        if kind == speechd.CallbackType.INDEX_MARK:
            marks.append((index_mark, size()))
        if kind in (speechd.CallbackType.END, speechd.CallbackType.CANCEL):
            done.set()
    start = size()
    client.speak(ssml, callback=callback,
                 event_types=(speechd.CallbackType.INDEX_MARK, speechd.CallbackType.END,
                              speechd.CallbackType.CANCEL))
    if not done.wait(30):
        sys.exit(f"no end event; events: {events}")
    if events[-1] != speechd.CallbackType.END:
        sys.exit(f"not ended: {events}")
    # What was played is in the recording a moment later: wait for a second of recording more.
    goal = size() + 32000
    deadline = time.time() + 10
    while size() < goal and time.time() < deadline:
        time.sleep(0.02)
    return start, marks

def windows(start):
    data = open(rec, "rb").read()
    data = data[start & ~1:len(data) & ~1]
    s = array.array("h", data)
    out = []
    for i in range(0, len(s) - WINDOW + 1, WINDOW):
        w = s[i:i + WINDOW]
        out.append(math.sqrt(sum(x * x for x in w) / WINDOW) / 32768)
    return out

def measure(start):
    """Heard length and longest inner silence (ms), and where the sound begins and ends."""
    rms = windows(start)
    loud = [i for i, r in enumerate(rms) if r > LOUD]
    if not loud:
        sys.exit("nothing heard")
    first, last = loud[0], loud[-1]
    gap = run = 0
    for r in rms[first:last + 1]:
        run = run + 1 if r <= LOUD else 0
        gap = max(gap, run)
    return (last - first + 1) * 10, gap * 10, start + first * WINDOW * 2, start + (last + 1) * WINDOW * 2

c = speechd.SSIPClient("sd_quira_marks_test", autospawn=False)
c.set_output_module("quira")
c.set_language("pt-BR")
c.set_data_mode(speechd.DataMode.SSML)
# The first message opens the module's stream; it is not measured.
speak(c, "<speak>Pronto.</speak>")

plain_start, _ = speak(c, "<speak>" + " ".join(words) + "</speak>")
plain_len, plain_gap, _, _ = measure(plain_start)
names = [f"{i}:{w}" for i, w in enumerate(words)]
marked = "<speak>" + " ".join(f'<mark name="{n}"/>{w}' for n, w in zip(names, words)) + "</speak>"
marked_start, marks = speak(c, marked)
marked_len, marked_gap, sound_from, sound_to = measure(marked_start)
c.close()

print(f"unmarked: {plain_len} ms heard, longest silence {plain_gap} ms; "
      f"marked: {marked_len} ms heard, longest silence {marked_gap} ms")
problems = []
if abs(marked_len - plain_len) > 0.05 * plain_len:
    problems.append(f"marked text heard {marked_len} ms, unmarked {plain_len} ms")
# Two windows of slack: the recording's windows do not fall on the same samples, and a window
# half in a silence may count either way at each of its ends.
if marked_gap > plain_gap + 20:
    problems.append(f"a silence of {marked_gap} ms inside the marked text (unmarked: {plain_gap} ms)")
got = [m for m, _ in marks]
if got != names:
    problems.append(f"marks {got}, expected {names}")
else:
    # Told while the text is heard: none after its sound has ended, and spread over it, not all
    # at once (the last mark comes before the last two words, over half-way through).
    times = [at for _, at in marks]
    if times != sorted(times):
        problems.append(f"marks out of time order: {marks}")
    if times[-1] > sound_to + 3200:
        problems.append(f"the last mark came {(times[-1] - sound_to) // 32} ms after the sound ended")
    if times[-1] - times[0] < 0.5 * (sound_to - sound_from):
        problems.append(f"the marks came within {(times[-1] - times[0]) // 32} ms of "
                        f"{(sound_to - sound_from) // 32} ms of sound")
if problems:
    sys.exit("; ".join(problems))
PY

passed
