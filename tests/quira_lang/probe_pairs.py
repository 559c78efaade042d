#!/usr/bin/env python3
"""Lists the phoneme pairs the installed MBROLA voice has.

Every pair of the voice's phonemes is sent to mbrola once; the pairs mbrola reports as unknown
are missing, all others exist. Prints one "a-b" line per existing pair (or, with --missing, per
missing pair). Usage: probe_pairs.py [--missing] [VOICE_DATABASE]
"""
import subprocess
import sys

PHONEMES = ("_ a an @ b d e ee en f g h i in j k l lh m m2 n nh o on oo p r r2 rr s s2 t u un v "
            "w x y z").split()


def probe(database):
    lines = []
    for a in PHONEMES:
        for b in PHONEMES:
            # Each pair in its own flushed utterance, with pitch points so mbrola stays stable.
            lines += ["_ 20 50 120", f"{a} 60 50 120", f"{b} 60 50 120", "_ 20 50 120", "#"]
    run = subprocess.run(["mbrola", "-e", database, "-", "-.raw"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, errors="replace", check=False)
    missing = set()
    for line in run.stderr.splitlines():
        # "Warning: en-y unknown, replaced with _-_"
        if line.startswith("Warning:") and " unknown" in line:
            missing.add(line.split()[1])
    return missing


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    database = args[0] if args else "/usr/share/mbrola/br4/br4"
    missing = probe(database)
    for a in PHONEMES:
        for b in PHONEMES:
            pair = f"{a}-{b}"
            if (pair in missing) == ("--missing" in sys.argv):
                print(pair)


if __name__ == "__main__":
    main()
