#!/usr/bin/env python3
"""Writes the campaign index, data/campaign/index.json, that the game builds in.

The ids, tiers and names of the released tracks are fixed, and so are the
telling rows: the opening track and the only three-checkpoint track whole, and
seven more but for their moods. The medal times and moods of the other rows
are campaign content drawn from a seeded SplitMix64 stream, and their length
classes and checkpoint counts follow their author times, so running the
script again writes the same bytes.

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

NAMES = dict(entry.split(" ", 1) for entry in [
    "0001 First Light", "0002 Toy Box", "0003 Open Throttle", "0004 Mud Season", "0005 First Flight",
    "0006 Brick Lane", "0009 Fog Lines", "0010 Bouncy Castle", "0011 Pressure", "0012 Ice Rink", "0014 Clockwork",
    "0015 Open Plan", "0016 Glaze", "0017 Rolling Pin", "0018 Switchback", "0019 Skyline", "0020 Bog Standard",
    "0022 Beanstalk", "0023 Patchwork", "0025 Precision", "0026 Sun Baked", "0027 Sofa Speedway", "0028 Dune Line",
    "0030 Block Party", "0032 Tide Line", "0034 Flood Plain", "0035 Mirage", "0036 Heat Haze", "0037 Gearbox",
    "0038 Oasis", "0039 Thermal", "0040 Mesa", "0043 Dry Riverbed", "0044 Carousel", "0046 Lathe",
    "0047 Sun Tower", "0048 Sandstorm", "0049 Long Summer", "0050 Last Light", "0051 Leaf Fall", "0052 Rust",
    "0053 Puddles", "0054 Tailwind", "0055 Wet Lawn", "0056 Conveyor", "0057 Scrapyard", "0058 Crow's Flight",
    "0059 Cogs", "0060 Hotdog", "0061 Storm Front", "0062 Pinball", "0063 Banked Autumn", "0064 Quagmire",
    "0065 Gale", "0067 Foundry", "0068 Harvest", "0069 Rummage", "0070 Chimney", "0071 Chute", "0072 Equinox",
    "0074 Night Shift", "0076 First Frost", "0077 Thin Ice", "0078 Snowplow", "0079 Cold Snap", "0080 Snowfall",
    "0081 Sled Run", "0082 Glacier", "0083 Toy Shop", "0084 Frozen Lawn", "0086 Skate Park", "0087 Snowball",
    "0088 Ski Jump", "0089 Ice Canal", "0090 Ice Shelf", "0091 Frostbite", "0092 Clockmaker", "0093 Avalanche",
    "0094 Permafrost", "0095 Blizzard", "0096 Crevasse", "0097 Cresta", "0098 Solstice", "0100 Midwinter",
    "0101 Domino", "0102 Dervish", "0103 Lilac", "0104 Ukulele", "0106 Dragonfly", "0107 Kestrel", "0108 Knuckle",
    "0109 Sorbet", "0110 Trapeze", "0113 Terminal Velocity", "0114 Icewall", "0115 Crosswind", "0116 Otter",
    "0117 Quarry", "0118 Zenith", "0119 Onyx", "0120 Beacon", "0121 Juniper", "0122 Quartz", "0123 Vortex",
    "0124 Marble", "0125 Ridge", "0126 Pepper", "0127 Flint", "0128 Nettle", "0129 Walnut", "0130 Zephyr",
    "0132 Comet", "0133 Crest", "0134 Amber", "0135 Meteor", "0136 Swift", "0138 Orchard", "0139 Scorpion",
    "0141 Topspin", "0142 Iris", "0144 Cyclone", "0145 Caramel", "0146 Cherry", "0147 Paddle", "0148 Magnet",
    "0149 Nimbus", "0151 Gravel", "0152 Dart", "0153 Garnet", "0154 Rooster", "0155 Galleon", "0156 Maple",
    "0157 Kite", "0159 Bobbin", "0160 Rumble", "0161 Ruby", "0163 Falchion", "0164 Cactus", "0165 Harrier",
    "0166 Silo", "0167 Flicker", "0168 Clover", "0169 Aurora", "0171 Waffle", "0172 Dynamo", "0174 Lollipop",
    "0175 Siren", "0177 Pistachio", "0178 Alloy", "0179 Radish", "0181 Olive", "0182 Parsnip", "0183 Squall",
    "0184 Acorn", "0185 Atlas", "0186 Gopher", "0187 Whisker", "0188 Octane", "0189 Cinder"
])

# The rows whose name, tier, class, style, setting, checkpoints and medal times
# are fixed; their moods and finish shares are drawn like every other row's.
TOLD_ROWS = {
    "0003": ("medium", "short", "speedfun", "stadium", 0, 25208, 26777, 29173, 33159),
    "0004": ("extreme", "medium", "dirt", "mud", 1, 47400, 52627, 59262, 70245),
    "0005": ("expert", "medium", "air", "stadium", 1, 56535, 59145, 61861, 67115),
    "0006": ("hard", "short", "speedfun", "toy", 1, 37717, 39792, 44702, 51732),
    "0039": ("medium", "short", "air", "desert", 1, 16960, 20717, 21616, 25439),
    "0062": ("hard", "long", "speedfun", "toy", 2, 74532, 81241, 93188, 112431),
    "0189": ("medium", "medium", "ice", "snow", 0, 29260, 32187, 36532, 43602),
}

# How many rows of the whole index hold each length class and checkpoint count.
LENGTH_COUNTS = {"short": 66, "medium": 80, "long": 13}
CHECKPOINT_COUNTS = {0: 59, 1: 84, 2: 15, 3: 1}

# The ends of the ranges; the told rows 0039 and 0062 hold the author ends.
SHORTEST = ("0002", 16960)
LONGEST = ("0186", 74532)
SMALLEST_SHARE = ("0010", 0.02)
LARGEST_SHARE = ("0183", 0.939)

STYLES = ["air", "bobsleigh", "dirt", "grass", "ice", "mixed", "plastic", "platform", "sausage", "snow", "speedfun"]
THEMES = ["bathroom", "bedroom", "desert", "garage", "garden", "kitchen", "living", "mud", "snow", "stadium", "toy",
          "works"]
LIGHTS = ["snow", "afternoon", "golden", "noon", "smog", "dusk", "sunset", "overcast", "dawn", "night", "storm",
          "alien", "neon", "morning", "space", "desert"]
FOGS = ["preset", "haze", "warm", "violet", "cold", "dust", "clear", "mist", "sea", "smog"]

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

    # The names drawn here are replaced by settle(); they are still drawn so
    # that every later value comes from the same place in the stream.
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
    settle(rows)
    check(rows)
    return json.dumps({"maps": rows}, indent=2, sort_keys=True) + "\n"


def settle(rows):
    """Gives every row its name and the told rows their values, then hands out
    the length classes and checkpoint counts left over by author time: the
    quickest untold rows are short and have no checkpoint, the slowest long."""
    for row in rows:
        row["name"] = NAMES[row["id"]]
        if row["id"] in TOLD_ROWS:
            keys = ("difficulty", "length", "style", "theme", "checkpoints", "author_ms", "gold_ms", "silver_ms",
                    "bronze_ms")
            row.update(zip(keys, TOLD_ROWS[row["id"]]))
    fixed = set(FIXED_ROWS) | set(TOLD_ROWS)
    untold = sorted((row for row in rows if row["id"] not in fixed), key=lambda row: (row["author_ms"], row["id"]))
    for field, counts in (("length", LENGTH_COUNTS), ("checkpoints", CHECKPOINT_COUNTS)):
        left = dict(counts)
        for row in rows:
            if row["id"] in fixed:
                left[row[field]] -= 1
        dealt = [value for value, count in left.items() for _ in range(count)]
        for row, value in zip(untold, dealt, strict=True):
            row[field] = value


def check(rows):
    """The promises the game and its players rely on."""
    assert len(rows) == 159
    assert len({row["id"] for row in rows}) == len(rows)
    assert len({"".join(c for c in row["name"].lower() if c.isalnum()) for row in rows}) == len(rows)
    assert [row["difficulty"] for row in rows[:6]] == ["easy", "easy", "medium", "extreme", "expert", "hard"]
    tiers = [sum(row["difficulty"] == tier for row in rows) for tier in ("easy", "medium", "hard", "expert", "extreme")]
    assert tiers == [30, 32, 33, 32, 32], tiers
    for field, counts in (("length", LENGTH_COUNTS), ("checkpoints", CHECKPOINT_COUNTS)):
        assert {value: sum(row[field] == value for row in rows) for value in counts} == counts, field
    for row in rows:
        assert len(row) == 15, row["id"]
        assert row["folder"] == "campaign/" + row["id"]
        assert 16960 <= row["author_ms"] <= 74532
        assert row["author_ms"] <= row["gold_ms"] <= row["silver_ms"] <= row["bronze_ms"]
        assert (row["checkpoints"] == 3) == (row["id"] == "0188")
        assert 0 <= row["checkpoints"] <= 3
        assert 0.02 <= row["finish_share"] <= 0.939
        assert row["light"] in LIGHTS and row["fog"] in FOGS
        assert row["style"] in STYLES and row["theme"] in THEMES
        assert row["bronze_ms"] <= 112431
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
