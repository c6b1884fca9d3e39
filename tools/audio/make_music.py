#!/usr/bin/env python3
"""Makes the game's songs with sox and writes their digests into the playlist.

    make_music.py <out folder> <playlist.json>      writes the songs and the playlist
    make_music.py --check <out folder> <playlist.json>
                                                    makes them again and fails when a
                                                    digest differs from the playlist's
    make_music.py --compare <made playlist.json> <playlist.json>
                                                    fails when a playlist this tool wrote
                                                    (the build's, beside the songs it made)
                                                    differs from the given one

The songs are the menu song and 64 race songs (song_01 .. song_65 without 59),
20 to 30 s each: a kick under 110 Hz at a steady tempo, a bass line and pads in
a key of their own. Everything is fixed: sox runs repeatable (-R, no dither),
the choices come from one seeded generator per song, so the same sox makes the
same bytes. The website serves them under game/data/music/; a player's client
keeps them in data/music/.
"""

import hashlib
import json
import pathlib
import random
import subprocess
import sys
import tempfile

RATE = 44100
# Semitone steps of a minor and a major chord from the root.
CHORDS = [(0, 3, 7), (0, 4, 7), (0, 3, 7, 10), (0, 4, 7, 11)]


def song_names():
    names = [("menu.ogg", "Main menu")]
    for n in range(1, 66):
        if n == 59:
            continue
        names.append((f"song_{n:02d}.ogg", f"song {n:02d}"))
    return names


def sox(*args):
    subprocess.run(["sox", "-R", "-V1", *map(str, args)], check=True)


def note_hz(semitones_from_a):
    return 440.0 * 2.0 ** (semitones_from_a / 12.0)


def make_song(out: pathlib.Path, seed: int, work: pathlib.Path):
    rng = random.Random(seed)
    bpm = rng.choice([96, 104, 110, 116, 120, 124, 128, 132, 136, 140])
    beat = 60.0 / bpm
    beats = int(rng.uniform(20.0, 29.0) / beat)
    length = beats * beat
    root = rng.randint(-31, -20)  # the bass root, 43 to 87 Hz
    chord = rng.choice(CHORDS)
    steps = [0, 0, rng.choice([5, 7]), rng.choice([3, 5, 7, 10])]

    # One beat of kick: 0.14 s of a sine falling under 110 Hz, then silence.
    kick = work / "kick.wav"
    sox("-n", "-r", RATE, "-c", 2, kick, "synth", 0.14, "sine", "105:42", "fade", "q", 0.002, 0.14, 0.12, "pad", 0,
        f"{beat - 0.14:.6f}", "gain", -3)
    kicks = work / "kicks.wav"
    sox(kick, kicks, "repeat", beats - 1)

    # The bass: one note a beat, four notes a bar.
    bar = []
    for i, step in enumerate(steps):
        part = work / f"bass{i}.wav"
        sox("-n", "-r", RATE, "-c", 2, part, "synth", f"{beat:.6f}", "sawtooth", f"{note_hz(root + step):.4f}",
            "lowpass", 300, "fade", "q", 0.01, f"{beat:.6f}", 0.05, "gain", -14)
        bar.append(part)
    bass_bar = work / "bass_bar.wav"
    sox(*bar, bass_bar)
    bass = work / "bass.wav"
    sox(bass_bar, bass, "repeat", max(beats // 4 - 1, 0), "pad", 0, f"{beat * (beats % 4):.6f}")

    # The pads: the chord two octaves over the root, slow in and out.
    pad = work / "pad.wav"
    tones = []
    for s in chord:
        tones += ["sine", f"{note_hz(root + 24 + s):.4f}"]
    sox("-n", "-r", RATE, "-c", 2, pad, "synth", f"{length:.6f}", *tones, "tremolo", f"{bpm / 120:.3f}", 30,
        "fade", "t", 2, f"{length:.6f}", 3, "gain", -20)

    # Every part is stereo, so the kick and the bass sit in the middle.
    sox("-m", "-v", 1, kicks, "-v", 1, bass, "-v", 1, pad, "-C", 3, out, "trim", 0, f"{length:.6f}",
        "norm", -12)


def sha256_of(path: pathlib.Path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def build(out_dir: pathlib.Path):
    out_dir.mkdir(parents=True, exist_ok=True)
    entries = []
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for i, (file, title) in enumerate(song_names()):
            target = out_dir / file
            make_song(target, 0x5EED0000 + i, work)
            entries.append({"file": file, "title": title, "sha256": sha256_of(target)})
    return entries


def playlist_text(entries):
    menu, songs = entries[0], entries[1:]
    lines = ["{", '  "menu": ' + json.dumps(menu) + ",", '  "songs": [']
    lines += ["    " + json.dumps(s) + ("," if i + 1 < len(songs) else "") for i, s in enumerate(songs)]
    lines += ["  ]", "}"]
    return "\n".join(lines) + "\n"


def compare(made: pathlib.Path, playlist: pathlib.Path):
    made_text, text = made.read_text(), playlist.read_text()
    if made_text == text:
        return 0
    print(f"{playlist} does not hold the digests of the songs made in {made.parent}:", file=sys.stderr)
    made_lines, lines = made_text.splitlines(), text.splitlines()
    for i in range(max(len(made_lines), len(lines))):
        a = made_lines[i] if i < len(made_lines) else "(nothing)"
        b = lines[i] if i < len(lines) else "(nothing)"
        if a != b:
            print(f"  made:   {a}\n  listed: {b}", file=sys.stderr)
    return 1


def main(argv):
    if len(argv) == 4 and argv[1] == "--compare":
        return compare(pathlib.Path(argv[2]), pathlib.Path(argv[3]))
    check = len(argv) == 4 and argv[1] == "--check"
    if not check and len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir, playlist = pathlib.Path(argv[-2]), pathlib.Path(argv[-1])
    text = playlist_text(build(out_dir))
    if check:
        if playlist.read_text() != text:
            print(f"{playlist} does not hold the digests of the songs made now", file=sys.stderr)
            return 1
        return 0
    playlist.parent.mkdir(parents=True, exist_ok=True)
    playlist.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
