#!/usr/bin/env python3
"""Scores espeak-ng's Brazilian voice on rio_lexicon.tsv, for comparison with Quira.

Runs `espeak-ng -q -x -v pt-br` on every word, maps its phoneme mnemonics to the br4 phoneme
names the lexicon uses, and prints word accuracy and phoneme error rate. Not part of the timed
test suite. Usage: espeak_score.py [LEXICON] [--report]
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

VOWELS = {"a": "a", "&": "a", "e": "e", "E": "ee", "i": "i", "o": "o", "O": "oo",
          "u": "u", "y": "y", "U": "w", "I": "y", "@": "a", "3": "e", "0": "oo", "V": "a"}
NASAL = {"a": "an", "&": "an", "e": "en", "E": "en", "i": "in", "o": "on", "O": "on",
         "u": "un", "y": "in", "U": "un", "I": "in"}
CONSONANTS = {"p": "p", "b": "b", "t": "t", "d": "d", "k": "k", "g": "g", "f": "f", "v": "v",
              "s": "s", "z": "z", "S": "x", "Z": "j", "m": "m", "n": "n", "l": "l", "x": "rr",
              "h": "rr", "R": "r", "r": "r", "*": "r", "j": "y", "w": "w", "L": "l"}


def tokens(text):
    """Splits espeak-ng's mnemonics into units, dropping stress and syllable marks."""
    text = re.sub(r"[',;:\-_=]", "", text)
    out = []
    i = 0
    while i < len(text):
        for multi in ("tS", "dZ", "n^", "l^", "*@", "s#", "z#", "&~", "U~", "i~", "e~", "o~",
                      "u~", "a~", "y~"):
            if text.startswith(multi, i):
                out.append(multi)
                i += len(multi)
                break
        else:
            out.append(text[i])
            i += 1
    return out


def to_br4(mnemonics):
    units = tokens(mnemonics)
    res = []
    n = len(units)
    i = 0

    def is_vowel(u):
        return u[0] in VOWELS or u in ("&~", "U~", "i~", "e~", "o~", "u~", "a~", "y~")

    while i < n:
        u = units[i]
        nxt = units[i + 1] if i + 1 < n else None
        after = units[i + 2] if i + 2 < n else None
        # a glide before a vowel opens the syllable: "sócio", "relatório"
        coda = nxt is None or not (is_vowel(nxt) or (nxt in ("j", "w") and after is not None
                                                       and is_vowel(after)))
        if u == "&" and nxt == "U~":  # ão
            rest = units[i + 2:]
            if rest and rest[0] in ("s", "s#", "z", "z#"):
                res += ["@", "w", "s2"]
                i += 3
            else:
                res += ["@", "m2"]
                i += 2
            continue
        if u == "&~" and nxt in ("y", "j", "I"):  # ãe
            res += ["@", "y"]
            i += 2
            continue
        if u in ("&~", "i~", "e~", "o~", "u~", "a~", "y~"):
            res.append(NASAL[u[0]])
            i += 1
            if i < n and units[i] in ("N", "n", "m") and (i + 1 >= n or not is_vowel(units[i + 1])):
                i += 1
            continue
        if u in VOWELS:
            # vowel (+ glide) + nasal coda: a nasal vowel; a final -em keeps its glide
            if nxt == "I" and after in ("N", "m", "n") and (i + 3 >= n or not is_vowel(units[i + 3])):
                final = i + 3 >= n or (i + 4 >= n and units[i + 3] in ("s", "s#"))
                res += [NASAL[u], "in"] if final else [NASAL[u]]
                i += 3
                continue
            if nxt in ("N", "m", "n") and (after is None or not is_vowel(after)):
                res.append(NASAL[u])
                i += 2
                continue
            res.append(VOWELS[u])
            i += 1
            continue
        if u == "j" and res and res[-1] not in NASAL.values() and res[-1] not in VOWELS.values() \
                and nxt is not None and is_vowel(nxt):
            res.append("i")  # after a consonant the glide is the vowel i of the spelling
        elif u == "tS":
            res.append("t")
        elif u == "dZ":
            res.append("d")
        elif u == "n^":
            res.append("nh")
        elif u in ("l^",):
            res.append("lh")
        elif u == "l" and nxt == "j":
            res.append("lh")
            i += 1
        elif u == "*@":
            res.append("r2" if coda else "r")
        elif u in ("s", "s#", "z", "z#"):
            if u in ("z", "z#") and not coda:
                res.append("z")
            else:
                res.append("s2" if coda else "s")
        elif u in ("*", "r", "R"):
            res.append("r2" if coda else "r")
        elif u in CONSONANTS:
            res.append(CONSONANTS[u])
        elif u == "N":
            pass
        i += 1
    return res


def edit_distance(a, b):
    row = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        diag, row[0] = row[0], i
        for j in range(1, len(b) + 1):
            up = row[j]
            row[j] = min(row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1]))
            diag = up
    return row[len(b)]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    report = "--report" in sys.argv
    path = args[0] if args else os.path.join(HERE, "rio_lexicon.tsv")
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            word, phon = line.split("\t", 1)
            entries.append((word, phon.split()))
    text = "".join(w + ".\n" for w, _ in entries)
    out = subprocess.run(["espeak-ng", "-q", "-x", "-v", "pt-br"], input=text,
                         capture_output=True, text=True, check=True).stdout.split("\n")
    out = [o.strip() for o in out if o.strip()]
    if len(out) != len(entries):
        sys.exit("espeak-ng gave %d lines for %d words" % (len(out), len(entries)))
    right = edits = total = 0
    for (word, ref), mn in zip(entries, out):
        got = to_br4(mn)
        d = edit_distance(got, ref)
        edits += d
        total += len(ref)
        if d == 0:
            right += 1
        elif report:
            print("%s\t%s\t%s\t| %s" % (word, mn, " ".join(got), " ".join(ref)))
    print("espeak-ng pt-br: words %d, word accuracy %.3f, phoneme error rate %.3f"
          % (len(entries), right / len(entries), edits / total))


if __name__ == "__main__":
    main()
