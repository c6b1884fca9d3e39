#!/usr/bin/env python3
"""Writes the campaign index, data/campaign/index.json, that the game builds in.

The ids and tiers of the released tracks and the two hand-set rows (the opening
track and the only three-checkpoint track) are fixed. The titles, medal times
and moods of the other rows are campaign content drawn from a seeded SplitMix64
stream, so running the script again writes the same bytes.

    tools/campaign/make_index.py           writes the file
    tools/campaign/make_index.py --check   fails when the file differs from what it would write
"""

import json
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUTPUT = ROOT / "data" / "campaign" / "index.json"

TIERS = {
    "easy": "0001 0002 0009 0010 0014 0019 0030 0032 0034 0037 0059 0061 0092 0101 0106 0109 0110 0116 0118 "
    "0123 0128 0129 0133 0134 0141 0142 0147 0159 0167 0171",
    "medium": "0003 0017 0036 0039 0072 0076 0077 0079 0080 0082 0084 0090 0091 0093 0094 0100 0107 0113 "
    "0119 0122 0124 0135 0139 0145 0146 0149 0152 0155 0174 0185 0188 0189",
    "hard": "0006 0012 0015 0016 0023 0027 0028 0035 0044 0046 0048 0053 0055 0056 0062 0069 0071 0078 0081 "
    "0083 0096 0097 0120 0125 0126 0136 0144 0153 0154 0160 0166 0177 0181",
    "expert": "0005 0011 0018 0020 0022 0025 0038 0043 0049 0051 0052 0054 0058 0064 0067 0086 0088 0089 "
    "0102 0115 0132 0138 0148 0151 0156 0161 0163 0165 0172 0179 0184 0187",
    "extreme": "0004 0026 0040 0047 0050 0057 0060 0063 0065 0068 0070 0074 0087 0095 0098 0103 0104 0108 "
    "0114 0117 0121 0127 0130 0157 0164 0168 0169 0175 0178 0182 0183 0186",
}

# The rows whose every value is fixed.
FIXED_ROWS = {
    "0001": {
        "name": "First Light", "author_ms": 29293, "gold_ms": 30987, "silver_ms": 34329, "bronze_ms": 39359,
        "checkpoints": 0, "length": "short", "style": "speedfun", "theme": "stadium", "light": "alien",
        "fog": "violet", "finish_share": 0.347,
    },
    "0188": {
        "name": "Octane", "author_ms": 74474, "gold_ms": 77812, "silver_ms": 82772, "bronze_ms": 91087,
        "checkpoints": 3, "length": "long", "style": "ice", "theme": "snow", "light": "noon",
        "fog": "preset", "finish_share": 0.286,
    },
}

# The ends of the ranges, each held by one made-up row so the index spans them.
SHORTEST = ("0002", 16960)
LONGEST = ("0186", 74532)
SMALLEST_SHARE = ("0010", 0.02)
LARGEST_SHARE = ("0183", 0.939)

STYLES = ["air", "bobsleigh", "dirt", "grass", "ice", "mixed", "plastic", "platform", "sausage", "snow", "speedfun"]
THEMES = ["bathroom", "bedroom", "desert", "garage", "garden", "kitchen", "living", "mud", "snow", "stadium", "toy",
          "works"]
LIGHTS = ["alien", "arctic", "dawn", "dusk", "ember", "golden", "moonlit", "neon", "night", "noon", "overcast",
          "space", "storm", "studio", "sunset", "twilight"]
FOGS = ["amber", "clear", "dense", "dust", "haze", "mist", "preset", "smog", "teal", "violet"]

TITLE_FIRST = ["Amber", "Brass", "Candle", "Chalk", "Cobalt", "Copper", "Crimson", "Drift", "Dusty", "Echo",
               "Feather", "Glass", "Granite", "Hollow", "Indigo", "Iron", "Jade", "Lantern", "Marble", "Midnight",
               "Neon", "Paper", "Pepper", "Quartz", "Rusty", "Saffron", "Silver", "Static", "Tin", "Velvet"]
TITLE_SECOND = ["Arch", "Basin", "Bend", "Canyon", "Chicane", "Corkscrew", "Dash", "Drop", "Esses", "Flats",
                "Gully", "Hairpin", "Harbour", "Heights", "Hop", "Loop", "Mile", "Orbit", "Pass", "Ramp",
                "Ridge", "Run", "Sprint", "Spiral", "Straight", "Summit", "Switchback", "Tumble", "Valley", "Wall"]

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def below(self, n):
        return self.next() % n

    def between(self, low, high):
        return low + self.below(high - low + 1)

    def shuffle(self, items):
        for i in range(len(items) - 1, 0, -1):
            j = self.below(i + 1)
            items[i], items[j] = items[j], items[i]


def deal(rng, words, count):
    """Every word at least once (when count allows), spread evenly, in a shuffled order."""
    dealt = [words[i % len(words)] for i in range(count)]
    rng.shuffle(dealt)
    return dealt


def titles(rng, count, taken):
    pairs = [f"{a} {b}" for a in TITLE_FIRST for b in TITLE_SECOND if f"{a} {b}" not in taken]
    rng.shuffle(pairs)
    return pairs[:count]


def length_class(author_ms):
    if author_ms < 30000:
        return "short"
    if author_ms < 50000:
        return "medium"
    return "long"


def build():
    rng = SplitMix64(0x7E1A)
    tier_of = {track: tier for tier, ids in TIERS.items() for track in ids.split()}
    ids = sorted(tier_of)
    made_up = [track for track in ids if track not in FIXED_ROWS]

    names = iter(titles(rng, len(made_up), {row["name"] for row in FIXED_ROWS.values()}))
    styles = iter(deal(rng, STYLES, len(made_up)))
    themes = iter(deal(rng, THEMES, len(made_up)))
    lights = iter(deal(rng, LIGHTS, len(made_up)))
    fogs = iter(deal(rng, FOGS, len(made_up)))

    rows = []
    for track in ids:
        row = {"id": track, "folder": f"campaign/{track}", "difficulty": tier_of[track]}
        if track in FIXED_ROWS:
            row.update(FIXED_ROWS[track])
            rows.append(row)
            continue
        author = rng.between(SHORTEST[1], LONGEST[1])
        author = dict([SHORTEST, LONGEST]).get(track, author)
        gold = author + author * rng.between(30, 80) // 1000
        silver = gold + gold * rng.between(50, 120) // 1000
        bronze = silver + silver * rng.between(80, 160) // 1000
        length = length_class(author)
        share = rng.between(21, 938) / 1000
        share = dict([SMALLEST_SHARE, LARGEST_SHARE]).get(track, share)
        row.update({
            "name": next(names), "author_ms": author, "gold_ms": gold, "silver_ms": silver, "bronze_ms": bronze,
            "checkpoints": rng.between(0, 1) if length == "short" else rng.between(1, 2), "length": length,
            "style": next(styles), "theme": next(themes), "light": next(lights), "fog": next(fogs),
            "finish_share": share,
        })
        rows.append(row)
    check(rows)
    return json.dumps({"maps": rows}, indent=2, sort_keys=True) + "\n"


def check(rows):
    """The promises the game and its players rely on."""
    assert len(rows) == 159
    assert len({row["id"] for row in rows}) == len(rows)
    assert len({row["name"] for row in rows}) == len(rows)
    for row in rows:
        assert len(row) == 15, row["id"]
        assert row["folder"] == "campaign/" + row["id"]
        assert 16960 <= row["author_ms"] <= 74532
        assert row["author_ms"] <= row["gold_ms"] <= row["silver_ms"] <= row["bronze_ms"]
        assert (row["checkpoints"] == 3) == (row["id"] == "0188")
        assert 0 <= row["checkpoints"] <= 3
        assert 0.02 <= row["finish_share"] <= 0.939
    assert min(row["author_ms"] for row in rows) == 16960
    assert max(row["author_ms"] for row in rows) == 74532


def main(argv):
    text = build()
    if argv[1:] == ["--check"]:
        if not OUTPUT.exists() or OUTPUT.read_text(encoding="utf-8") != text:
            print(f"{OUTPUT.relative_to(ROOT)} differs from what {pathlib.Path(__file__).name} writes; run it again",
                  file=sys.stderr)
            return 1
        return 0
    if argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    OUTPUT.parent.mkdir(parents=True, exist_ok=True)
    OUTPUT.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
