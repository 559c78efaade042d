#!/usr/bin/env python3
"""heard.py RECORDING.wav SAID SOUND_DIR [WRITTEN.wav]

Checks a recording of the sound server's monitor against the program's speech log SAID (one
item a line, "file: NAME.wav", "text: ...", "beep"; a leading time is allowed):
- every sound file of the log is found in the recording, in the log's order, whole: its
  loudness curve (10 ms steps, in dB) matches the file's, and as many of its steps sound as in
  the file;
- when WRITTEN.wav (the same dialogue written to a file) is given, the recording holds at least
  nine tenths of its sounding steps, which covers the spoken texts and the beeps too, and no
  step of the recording is clearly louder than the loudest of the file (a click).
Prints one line per sound file; the exit status is 1 when something was not heard.
"""
import math
import os
import struct
import sys
import wave

STEP = 0.01  # seconds per step of a loudness curve
LOUD = 40.0  # dB over digital silence (RMS 100 of 32767): a step that sounds
FLOOR = 30.0  # dB: quieter steps are compared as this


def samples(path):
    with wave.open(path) as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        data = w.readframes(w.getnframes())
    if width == 1:
        s = [(b - 128) * 256 for b in data]
    else:
        s = list(struct.unpack('<%dh' % (len(data) // 2), data))
    return s[::channels], rate


def curve(path):
    s, rate = samples(path)
    n = max(1, int(rate * STEP))
    return [20 * math.log10(math.sqrt(sum(x * x for x in s[i:i + n]) / n) + 1)
            for i in range(0, len(s) - n + 1, n)]


def floored(c):
    # Quiet below the floor counts as the floor: a 10 ms gap of digital silence inside a sound
    # (a late block) weighs no more than any pause.
    return [max(v, FLOOR) for v in c]


def corr(a, b):
    n = len(a)
    ma, mb = sum(a) / n, sum(b) / n
    va = sum((x - ma) ** 2 for x in a)
    vb = sum((y - mb) ** 2 for y in b)
    if va == 0 or vb == 0:
        return 0.0
    return sum((x - ma) * (y - mb) for x, y in zip(a, b)) / math.sqrt(va * vb)


def sounding(c):
    return sum(1 for v in c if v >= LOUD)


def main(rec_path, said_path, sound_dir, written_path=None):
    files = {}
    for root, _, names in os.walk(sound_dir, followlinks=True):
        for name in names:
            files.setdefault(name.lower(), os.path.join(root, name))
    rec = curve(rec_path)
    rec_floored = floored(rec)
    at, bad, checked = 0, 0, 0
    with open(said_path, encoding='utf-8', errors='replace') as said:
        lines = [line.strip() for line in said]
    for line in lines:
        if line[:1].isdigit():
            line = line.split(' ', 1)[-1]  # the log's time
        if not line.startswith('file: '):
            continue
        name = line[6:]
        path = files.get(name.lower())
        if not path:
            print('%s: no such sound file under %s' % (name, sound_dir))
            bad += 1
            continue
        want = curve(path)
        # The file's own quiet before and after is not asked for.
        loud = [i for i, v in enumerate(want) if v >= LOUD]
        if not loud:
            continue
        want = want[loud[0]:loud[-1] + 1]
        want_floored = floored(want)
        checked += 1
        best, best_at = -1.0, None
        for start in range(at, len(rec) - len(want) + 1):
            r = corr(want_floored, rec_floored[start:start + len(want)])
            if r > best:
                best, best_at = r, start
        if best_at is None:
            print('%-14s not heard: the recording ends before it' % name)
            bad += 1
            continue
        got = sounding(rec[best_at:best_at + len(want)])
        ok = best >= 0.7 and got >= 0.85 * sounding(want)
        print('%-14s at %6.2f s  match %.2f  sounding %3d of %3d steps  %s'
              % (name, best_at * STEP, best, got, sounding(want), 'ok' if ok else 'CUT OR SILENT'))
        if ok:
            at = best_at + len(want) // 2
        else:
            bad += 1
    print('%d of %d sound files heard whole' % (checked - bad, checked))
    if not checked:
        print('no sound file in the speech log')
        bad += 1
    if written_path:
        heard, written = sounding(rec), sounding(curve(written_path))
        print('sounding: %.2f s heard, %.2f s written' % (heard * STEP, written * STEP))
        if heard < 0.9 * written:
            print('less than nine tenths of the written sound was heard')
            bad += 1
        limit = max(curve(written_path)) + 5
        clicks = [i * STEP for i, v in enumerate(rec) if v > limit]
        if clicks:
            print('louder than anything written (%.0f dB) at: %s'
                  % (limit, ' '.join('%.2f s' % t for t in clicks)))
            bad += 1
    return 1 if bad else 0


if __name__ == '__main__':
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
