#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Quira module's memory stays bounded whatever the message's length: a SPEAK of a 1 MB text
# (plain, and marked before every word as a screen reader sends it) keeps the module under 50 MB
# while it speaks, and after STOP it is back near its size before the message. The module is
# driven through its standard input as Speech Dispatcher drives it; its sound goes to SDL's
# dummy driver, which takes samples at a card's pace.
source "$(dirname "$0")/common.bash"
MODULE=$BIN/sd_quira
[ -x "$MODULE" ] || skip "sd_quira is not built"
[ -x /usr/bin/mbrola ] && [ -r /usr/share/mbrola/br4/br4 ] || skip "mbrola with the br4 voice is not installed"
[ -z "${FALARE_SANITIZED:-}" ] || skip "the checked build's memory is the sanitizer's own"

SDL_AUDIODRIVER=dummy /usr/bin/python3 - "$MODULE" "$FALARE_SOURCE_DIR/data/speech-dispatcher/quira.conf" <<'PY' ||
import os, select, subprocess, sys, time

module, config = sys.argv[1], sys.argv[2]
LIMIT_MB = 50      # while a 1 MB message is spoken
NEAR_MB = 3        # above the size before the message, once it is stopped

p = subprocess.Popen([module, config], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
pending = b""

def line(timeout):
    global pending
    deadline = time.time() + timeout
    while b"\n" not in pending:
        ready, _, _ = select.select([p.stdout], [], [], max(0.0, deadline - time.time()))
        if not ready:
            return None
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            return None
        pending += chunk
    text, pending = pending.split(b"\n", 1)
    return text.decode(errors="replace")

def until(want, timeout=30):
    while True:
        got = line(timeout)
        if got is None:
            sys.exit(f"no '{want}' from the module")
        if got == want:
            return

def send(text):
    p.stdin.write(text.encode())
    p.stdin.flush()

def rss_mb():
    with open(f"/proc/{p.pid}/status") as status:
        for row in status:
            if row.startswith("VmRSS:"):
                return int(row.split()[1]) / 1024
    return 0.0

send("INIT\nAUDIO\n.\n")
until("299 OK LOADED SUCCESSFULLY")
until("203 OK AUDIO INITIALIZED")
send("SPEAK\nOi.\n.\n")
until("702 END")

MB = 1 << 20
sentence = "Esta é uma frase de um texto muito comprido, lido sem pressa pela voz. "
plain = sentence * (MB // len(sentence.encode()) + 1)
marked, total = [], 0
while total < MB:
    marked.append(f'<mark name="{len(marked)}"/>palavra ')
    total += len(marked[-1])
cases = [("plain", plain), ("marked before every word", "<speak>" + "".join(marked) + "</speak>")]

problems = []
for name, text in cases:
    idle = rss_mb()
    send("SPEAK\n" + text + "\n.\n")
    until("200 OK SPEAKING")
    until("701 BEGIN")
    # Three seconds of speech, the size looked at every 50 ms.
    peak, end = idle, time.time() + 3
    while time.time() < end:
        peak = max(peak, rss_mb())
        time.sleep(0.05)
    send("STOP\n")
    until("703 STOP")
    # The module gives the memory back right after telling the stop: wait for it, bounded.
    deadline = time.time() + 2
    after = rss_mb()
    while after > idle + NEAR_MB and time.time() < deadline:
        time.sleep(0.02)
        after = rss_mb()
    print(f"{name}: {idle:.1f} MB before, {peak:.1f} MB at most while speaking, {after:.1f} MB after STOP")
    if peak >= LIMIT_MB:
        problems.append(f"{name}: {peak:.1f} MB while speaking")
    if after > idle + NEAR_MB:
        problems.append(f"{name}: {after:.1f} MB after STOP, {idle:.1f} MB before")

send("QUIT\n")
until("210 OK QUIT")
p.wait(10)
if problems:
    sys.exit("; ".join(problems))
PY
  fail "the module's memory"

passed
