#!/usr/bin/env python3
"""Makes the ambience's seven recordings with sox and writes their digests.

    make_ambience.py <out folder> <ambience.json>       writes the recordings and the list
    make_ambience.py --check <out folder> <ambience.json>
                                                        makes them again and fails when a
                                                        digest differs from the list's

The recordings stand in for field recordings until real ones are made: chirps
for the birds, the gulls and the insects, formant pulses for the geese and the
crowd, swelling pink noise under the jungle and the crowd, brown noise with a
50 Hz hum for the city; 10 to 30 s each. Everything is fixed: sox runs
repeatable (-R, no dither) and every choice comes from one seeded generator
per recording, so the same sox makes the same bytes. The website serves them
under game/data/ambience/; a player's client keeps them in data/ambience/.
"""

import hashlib
import json
import pathlib
import random
import subprocess
import sys
import tempfile

RATE = 44100


def sox(*args):
    subprocess.run(["sox", "-R", "-V1", "-D", *map(str, args)], check=True)


def silence(path, seconds, channels):
    sox("-n", "-r", RATE, "-c", channels, path, "trim", 0, f"{seconds:.4f}")


def sequence(work, name, channels, length, rng, make_call, gap):
    """Calls made by `make_call` with random gaps, `length` s in all."""
    parts, t, i = [], 0.0, 0
    while t < length:
        call = work / f"{name}_{i}.wav"
        t += make_call(call, rng)
        pause = work / f"{name}_{i}_gap.wav"
        g = rng.uniform(*gap)
        silence(pause, g, channels)
        t += g
        parts += [call, pause]
        i += 1
    out = work / f"{name}.wav"
    sox(*parts, out, "trim", 0, f"{length:.4f}")
    return out


def chirp(channels, low, high, seconds, falling=False):
    def make(path, rng):
        a = rng.uniform(*low)
        b = rng.uniform(*high)
        sweep = f"{b:.1f}-{a:.1f}" if falling else f"{a:.1f}-{b:.1f}"
        d = rng.uniform(*seconds)
        sox("-n", "-r", RATE, "-c", channels, path, "synth", f"{d:.4f}", "sine", sweep, "fade", "h", f"{d / 5:.4f}",
            f"{d:.4f}", f"{d / 3:.4f}", "remix", *(["1", "1"] if channels == 2 else ["1"]), "gain", f"{rng.uniform(-9, -3):.2f}")
        return d
    return make


def formant(channels, pitch, band, seconds):
    def make(path, rng):
        f = rng.uniform(*pitch)
        d = rng.uniform(*seconds)
        sox("-n", "-r", RATE, "-c", channels, path, "synth", f"{d:.4f}", "sawtooth", f"{f:.1f}", "bandpass",
            f"{rng.uniform(*band):.1f}", "3q", "fade", "h", f"{d / 5:.4f}", f"{d:.4f}",
            f"{d / 3:.4f}", "remix", *(["1", "1"] if channels == 2 else ["1"]), "gain", -6)
        return d
    return make


def swell(path, length, channels, colour, low, high, period):
    sox("-n", "-r", RATE, "-c", channels, path, "synth", f"{length:.4f}", colour, "sinc", f"{low}-{high}",
        "tremolo", f"{1.0 / period:.4f}", 60, "gain", -12)


def mix(out, *parts):
    args = []
    for p in parts:
        args += ["-v", 1, p]
    sox("-m", *args, "-C", 3, out, "norm", -6)


def make_birdsong(out, work, rng):
    calls = sequence(work, "birds", 2, 20.0, rng, chirp(2, (2200, 3200), (3600, 5200), (0.06, 0.18)), (0.05, 0.6))
    air = work / "birds_air.wav"
    swell(air, 20.0, 2, "pinknoise", 200, 4000, 9.0)
    mix(out, calls, air)
    return 2, 20.0


def make_jungle(out, work, rng):
    calls = sequence(work, "jungle", 2, 24.0, rng, chirp(2, (1200, 2400), (2600, 6000), (0.08, 0.3)), (0.02, 0.3))
    bed = work / "jungle_bed.wav"
    swell(bed, 24.0, 2, "pinknoise", 200, 9000, 12.0)
    mix(out, calls, bed)
    return 2, 24.0


def make_night_insects(out, work, rng):
    calls = sequence(work, "insects", 2, 18.0, rng, chirp(2, (4200, 4600), (4700, 5200), (0.02, 0.05)),
                     (0.02, 0.12))
    bed = work / "insects_bed.wav"
    swell(bed, 18.0, 2, "pinknoise", 3000, 9000, 7.0)
    mix(out, calls, bed)
    return 2, 18.0


def make_gulls(out, work, rng):
    calls = sequence(work, "gulls", 1, 16.0, rng, chirp(1, (700, 1000), (1600, 2400), (0.2, 0.5), falling=True),
                     (0.3, 1.6))
    sox(calls, "-C", 3, out, "norm", -6)
    return 1, 16.0


def make_geese(out, work, rng):
    calls = sequence(work, "geese", 1, 12.0, rng, formant(1, (180, 260), (700, 1100), (0.12, 0.3)), (0.1, 0.9))
    sox(calls, "-C", 3, out, "norm", -6)
    return 1, 12.0


def make_crowd(out, work, rng):
    voices = sequence(work, "crowd", 2, 30.0, rng, formant(2, (110, 240), (500, 1500), (0.1, 0.4)), (0.0, 0.15))
    roar = work / "crowd_roar.wav"
    swell(roar, 30.0, 2, "pinknoise", 150, 5000, 14.0)
    mix(out, voices, roar)
    return 2, 30.0


def make_city(out, work, rng):
    rumble = work / "city_rumble.wav"
    swell(rumble, 26.0, 2, "brownnoise", 40, 1400, 25.0)
    hum = work / "city_hum.wav"
    sox("-n", "-r", RATE, "-c", 2, hum, "synth", 26.0, "sine", 50, "sine", 50, "gain", -24)
    mix(out, rumble, hum)
    return 2, 26.0


RECORDINGS = [("birdsong", make_birdsong), ("jungle", make_jungle), ("night_insects", make_night_insects),
              ("gulls", make_gulls), ("geese", make_geese), ("crowd", make_crowd), ("city", make_city)]


def build(out_dir: pathlib.Path):
    out_dir.mkdir(parents=True, exist_ok=True)
    entries = []
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        for i, (name, make) in enumerate(RECORDINGS):
            file = f"{name}.ogg"
            target = out_dir / file
            channels, seconds = make(target, work, random.Random(0xA3B1E000 + i))
            digest = hashlib.sha256(target.read_bytes()).hexdigest()
            entries.append({"name": name, "file": file, "channels": channels, "seconds": seconds,
                            "sha256": digest})
    return entries


def list_text(entries):
    lines = ["{", '  "recordings": [']
    lines += ["    " + json.dumps(e) + ("," if i + 1 < len(entries) else "") for i, e in enumerate(entries)]
    lines += ["  ]", "}"]
    return "\n".join(lines) + "\n"


def main(argv):
    check = len(argv) == 4 and argv[1] == "--check"
    if not check and len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    out_dir, listing = pathlib.Path(argv[-2]), pathlib.Path(argv[-1])
    text = list_text(build(out_dir))
    if check:
        if listing.read_text() != text:
            print(f"{listing} does not hold the digests of the recordings made now", file=sys.stderr)
            return 1
        return 0
    listing.parent.mkdir(parents=True, exist_ok=True)
    listing.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
