#!/usr/bin/env python3
"""Speaks the announcer's takes with espeak-ng and makes them Vorbis files with sox.

    make_voices.py <voice_takes.csv> <out folder>     writes <out folder>/<file>.ogg for every take

Each take's words (its chunks joined by blanks, as the HUD shows them) are
spoken by espeak-ng at 48 kHz in one fixed voice, the silence before and after
them is trimmed, and sox writes a 48 kHz mono Ogg Vorbis file of quality 3 (about
1 MB for all 90). The voice, speed and pitch are fixed and sox runs repeatable
(-R, no dither), so the same tools make the same sound; the Vorbis bytes may
still differ between encoder versions, which is why the files are committed and
the program carries them as they are. The game never reads them at run time:
CMake builds them into the program.
"""

import csv
import pathlib
import subprocess
import sys
import tempfile

RATE = 48000
VOICE = "en-gb"
SPEED = 165  # words a minute
PITCH = 38
# sox's silence trim: anything under 0.5 % for 10 ms at either end goes.
TRIM = ["silence", "1", "0.01", "0.5%", "reverse", "silence", "1", "0.01", "0.5%", "reverse"]


def spoken(words: str) -> str:
    # The chunk separators are for the screen only.
    return " ".join(piece.strip() for piece in words.split(" / "))


def make_take(text: str, out: pathlib.Path, work: pathlib.Path):
    raw = work / "raw.wav"
    subprocess.run(["espeak-ng", "-v", VOICE, "-s", str(SPEED), "-p", str(PITCH), "-w", str(raw), text],
                   check=True)
    subprocess.run(["sox", "-R", "-V1", str(raw), "-r", str(RATE), "-c", "1", "-C", "3", str(out), "rate", "-v",
                    *TRIM, "gain", "-n", "-1"], check=True)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    table, folder = pathlib.Path(argv[1]), pathlib.Path(argv[2])
    folder.mkdir(parents=True, exist_ok=True)
    with table.open(newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    with tempfile.TemporaryDirectory() as tmp:
        for row in rows:
            make_take(spoken(row["words"]), folder / f"{row['file']}.ogg", pathlib.Path(tmp))
    print(f"{len(rows)} takes written to {folder}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
