#!/usr/bin/env python3
"""Writes the two ambience tables the client builds in.

    make_ambience_tables.py <out folder>       writes soundscapes.csv and sound_sources.csv
    make_ambience_tables.py --check <folder>   fails when the folder's tables differ

soundscapes.csv holds one row per bed layer (179) and sound_sources.csv one row
per heard source (76), in the order the places and sources are listed below.
Most rows take the voice of their sound's defaults; the rows listed in TUNED
were tuned by ear and are written as they stand. The script checks what the
game's reader checks, and the counts the sound knobs and the tuning panel rely
on, before it writes anything.
"""

import collections
import pathlib
import sys

SYNTHS = ["wind", "leaves", "rain", "surf", "hum", "traffic", "drone", "crickets", "clock", "stamp", "whoosh",
          "rotor", "jet", "prop", "motor", "whir", "hiss", "burner", "crackle", "bubbles", "frogs", "chimes",
          "siren", "thunder", "beeper", "clank", "bell", "boom", "hoot", "cry", "splash", "horn", "drip"]
EVENTS = set(SYNTHS[22:])
RECORDINGS = ["birdsong", "jungle", "night_insects", "gulls", "geese", "crowd", "city"]

# The places' layers, scope by scope.
PLACES = """
world:city_mountains: city, wind, birds, crickets, siren; world:ocean: wind; world:city: city, traffic, siren, horn;
world:harbor: traffic, wind; world:dystopian: hum, city, siren, clank, wind; world:neon: city, buzz, traffic, siren;
world:industrial: machinery, stamping, trucks, reversing, steam, clang; world:suburbs: birds, crickets, traffic, wind;
world:mountains: wind, birds, eagle; world:snowy_peaks: wind, spindrift; world:hills: wind, birds, crickets, leaves;
world:forest: leaves, birds, wind, owl, crickets; world:mesas: wind, hawk, insects; world:canyon: wind, hawk;
world:volcano: rumble, vents, eruption, wind; world:coast: wind; world:sea: wind; world:wind_farm: wind, turbines, birds;
world:ruins: wind, birds, crickets, owl; world:apocalypse: wind, creak, rumble, siren; world:candy: chimes, birds, wind;
world:toybox: chimes, clockwork; world:jungle: jungle, insects, frogs, wind; world:beach: wind;
world:haunted: wind, owl, bell, crickets; world:castle: wind, birds, crickets, bell;
world:mushrooms: drone, crickets, chimes; world:clouds: wind, chimes; world:underwater: deep, bubbles;
world:ice: wind, drift, groan; world:japan: wind, leaves, birds, crickets, temple; world:western: wind, hawk, crickets;
world:farm: birds, wind, crickets, tractor; world:theme_park: crowd, chimes, rides; world:space_station: air, drone, beeps;
world:cosmos: drone, chimes; world:synthwave: drone, hum; world:tropical_islands: breeze, rumble;
world:cold_sea: wind, creak; world:karst_bay: air, insects; theme:stadium: crowd; theme:snow: wind, drift;
theme:mud: wind; theme:desert: wind; theme:toy: clockwork, chimes;
theme:works: machinery, stamping, clang, reversing, steam; theme:kitchen: room, fridge, clock, drip;
theme:bedroom: room, clock; theme:bathroom: room, drip; theme:living: room, clock; theme:garage: lights, room, drip;
theme:garden: birds, crickets, leaves; sky:storm: thunder, gusts; sky:snow: hush; sky:desert: heat; sky:smog: rumble;
sky:alien: drone; sky:neon: buzz; sky:space: void; air:rain: rain; air:blizzard: howl, spindrift; air:sand: grit;
air:embers: crackle; sea:tropical: surf, gulls; sea:temperate: surf, gulls; sea:cold: swell, ice;
sea:karst: lapping, boat, birds; sea:harbor: lapping, gulls, cranes, clang, foghorn, buoy
"""

# What a layer plays, by its name; then the layers of one place that play
# something else than their name says.
LAYER_SOUND = {
    "wind": "wind", "spindrift": "wind", "drift": "wind", "gusts": "wind", "howl": "wind", "breeze": "wind",
    "hush": "wind", "heat": "wind", "air": "wind",
    "hum": "hum", "buzz": "hum", "machinery": "hum", "fridge": "hum", "lights": "hum", "room": "hum",
    "deep": "hum", "turbines": "hum", "rumble": "hum",
    "birds": "birdsong", "crickets": "crickets", "insects": "crickets", "chimes": "chimes", "drone": "drone",
    "void": "drone", "siren": "siren", "traffic": "traffic", "trucks": "traffic", "clank": "clank",
    "clang": "clank", "cranes": "clank", "clock": "clock", "clockwork": "clock", "surf": "surf",
    "lapping": "surf", "swell": "surf", "city": "city", "eagle": "cry", "hawk": "cry", "leaves": "leaves",
    "eruption": "boom", "groan": "boom", "ice": "boom", "creak": "boom", "bell": "bell", "buoy": "bell",
    "temple": "bell", "reversing": "beeper", "beeps": "beeper", "steam": "hiss", "vents": "hiss",
    "grit": "wind", "owl": "hoot", "drip": "drip", "gulls": "gulls", "horn": "horn", "foghorn": "horn",
    "stamping": "stamp", "tractor": "motor", "boat": "motor", "crowd": "crowd", "crackle": "crackle",
    "rides": "whoosh", "jungle": "jungle", "frogs": "frogs", "bubbles": "bubbles", "thunder": "thunder",
    "rain": "rain",
}
PLACE_SOUND = {("world:jungle", "insects"): "night_insects", ("world:karst_bay", "insects"): "night_insects",
               ("world:cold_sea", "creak"): "crackle", ("world:space_station", "air"): "hum"}

# The voice of a sound where no row says otherwise: level_db, low_hz, high_hz,
# pitch_hz, rate_hz, length_secs, sway_secs, sway_db, then the wait between
# events (every_min_secs, every_max_secs) and the stereo width.
V = collections.namedtuple("V", "level low high pitch rate length sway_s sway_db every_min every_max width")
DEFAULTS = {
    "wind": V(-56, 120, 900, 0, 0, 0, 8, 5, 0, 0, 1),
    "leaves": V(-58, 600, 6000, 0, 0, 0, 10, 4, 0, 0, 1),
    "rain": V(-50, 800, 9000, 0, 40, 0, 10, 3, 0, 0, 1),
    "surf": V(-50, 80, 3000, 0, 0.12, 0, 20, 3, 0, 0, 1),
    "hum": V(-62, 40, 400, 60, 0, 0, 20, 2, 0, 0, 0.3),
    "traffic": V(-58, 120, 1800, 70, 0.15, 6, 0, 0, 0, 0, 1),
    "drone": V(-60, 60, 2000, 110, 0.2, 0, 30, 3, 0, 0, 0.8),
    "crickets": V(-60, 2500, 9000, 4200, 12, 0, 15, 3, 0, 0, 1),
    "clock": V(-60, 0, 0, 2400, 1, 0, 0, 0, 0, 0, 0),
    "stamp": V(-58, 40, 1200, 0, 0.8, 0, 0, 0, 0, 0, 0.6),
    "whoosh": V(-58, 200, 3000, 0, 0.3, 0, 12, 4, 0, 0, 1),
    "crackle": V(-58, 500, 8000, 0, 15, 0, 10, 3, 0, 0, 1),
    "bubbles": V(-58, 200, 3000, 300, 3, 0, 10, 3, 0, 0, 1),
    "frogs": V(-60, 0, 0, 420, 1.2, 0, 15, 3, 0, 0, 1),
    "chimes": V(-62, 0, 0, 1200, 0.3, 0, 20, 3, 0, 0, 1),
    "motor": V(-60, 60, 1500, 45, 0.2, 0, 10, 2, 0, 0, 0.6),
    "hiss": V(-60, 1000, 8000, 0, 0.2, 0, 10, 3, 0, 0, 0.8),
    "siren": V(-62, 600, 1300, 0, 0.25, 6, 0, 0, 60, 180, 1),
    "thunder": V(-52, 25, 400, 0, 0, 7, 0, 0, 20, 50, 1),
    "beeper": V(-64, 0, 0, 1000, 2, 3, 0, 0, 20, 60, 0.5),
    "clank": V(-62, 200, 4000, 520, 0, 0.6, 0, 0, 8, 25, 1),
    "bell": V(-62, 0, 0, 820, 1.3, 4, 0, 0, 60, 180, 1),
    "boom": V(-58, 30, 900, 0, 0, 2, 0, 0, 30, 90, 1),
    "hoot": V(-62, 200, 2000, 380, 0, 1.2, 0, 0, 20, 60, 1),
    "cry": V(-60, 800, 6000, 2200, 0, 1.5, 0, 0, 20, 60, 1),
    "horn": V(-66, 250, 1500, 420, 0, 0.4, 0, 0, 30, 90, 1),
    "drip": V(-64, 0, 0, 1300, 0, 0.3, 0, 0, 3, 9, 0.5),
    "birdsong": V(-52, 400, 9000, 0, 0, 8, 15, 3, 0, 0, 1),
    "night_insects": V(-52, 200, 9000, 0, 0, 8, 15, 3, 0, 0, 1),
    "jungle": V(-48, 200, 9000, 0, 0, 8, 15, 3, 0, 0, 1),
    "gulls": V(-56, 300, 9000, 0, 0, 4, 0, 0, 15, 45, 1),
    "crowd": V(-50, 100, 6000, 0, 0, 8, 20, 3, 0, 0, 1),
    "city": V(-52, 60, 1400, 0, 0, 8, 25, 3, 0, 0, 0.8),
    # Only sources play these.
    "rotor": V(-50, 40, 1200, 700, 17, 0, 0, 0, 0, 0, 0),
    "jet": V(-50, 100, 5000, 0, 0, 0, 0, 0, 0, 0, 0),
    "prop": V(-54, 60, 3000, 90, 0, 0, 0, 0, 0, 0, 0),
    "whir": V(-56, 100, 2000, 90, 0, 0, 0, 0, 0, 0, 0),
    "burner": V(-54, 100, 3000, 0, 0, 3, 0, 0, 0, 0, 0),
    "splash": V(-58, 200, 6000, 0, 0, 1, 0, 0, 0, 0, 0),
    "geese": V(-52, 200, 6000, 0, 0, 5, 0, 0, 0, 0, 0),
}

# When a layer is heard (time of day) and whether it is an outdoor sound of
# nature, by its sound; beds that are no nature outside the world and sea.
DAY_SOUNDS = {"birdsong", "jungle", "cry", "gulls"}
NIGHT_SOUNDS = {"night_insects", "frogs", "hoot"}
NATURE_SOUNDS = {"wind", "birdsong", "crickets", "leaves", "cry", "hoot", "night_insects", "jungle", "frogs",
                 "surf", "gulls"}
NIGHT_CRICKETS = {"world:city_mountains", "world:suburbs", "world:hills", "world:forest", "world:ruins",
                  "world:haunted", "world:castle", "world:japan", "world:western", "world:mesas"}
DAY_PLACES = {("world:farm", "tractor"), ("world:theme_park", "rides")}
NATURE_PLACES = {("world:volcano", "vents"), ("world:volcano", "eruption"), ("world:ice", "groan")}

BED_COLUMNS = ["for", "layer", "sound", "level_db", "low_hz", "high_hz", "pitch_hz", "rate_hz", "length_secs",
               "sway_secs", "sway_db", "every_min_secs", "every_max_secs", "width", "time", "nature", "notes"]

# Beds tuned by ear, written as they stand (columns for .. nature).
TUNED_BEDS = """
world:city,city,city,-50,60,1400,0,0,8,25,3,0,0,0.8,any,no
world:city,traffic,traffic,-56,120,1800,70,0.15,6,0,0,0,0,1,any,no
world:city,siren,siren,-60,600,1300,0,0.25,6,0,0,60,180,1,any,no
world:city,horn,horn,-66,250,1500,420,0,0.4,0,0,30,90,1,any,no
world:jungle,jungle,jungle,-48,200,9000,0,0,8,15,3,0,0,1,day,yes
world:jungle,insects,night_insects,-48,200,9000,0,0,8,15,3,0,0,1,night,yes
world:jungle,frogs,frogs,-60,0,0,420,1.2,0,15,3,0,0,1,night,yes
world:jungle,wind,wind,-58,150,800,0,0,0,8,5,0,0,1,any,yes
theme:kitchen,fridge,hum,-60,40,300,50,0,0,20,2,0,0,0.2,any,no
theme:kitchen,clock,clock,-58,0,0,2400,1,0,0,0,0,0,0,any,no
theme:kitchen,drip,drip,-64,0,0,1300,0,0.3,0,0,3,9,0.5,any,no
sky:storm,thunder,thunder,-50,25,400,0,0,7,0,0,20,50,1,any,no
sky:storm,gusts,wind,-53,100,1000,0,0,0,4,10,0,0,1,any,no
air:rain,rain,rain,-49,800,9000,0,40,0,10,3,0,0,1,any,no
sea:tropical,surf,surf,-46,80,3500,0,0.12,0,20,3,0,0,1,any,yes
sea:tropical,gulls,gulls,-56,300,9000,0,0,4,0,0,15,45,1,day,yes
"""

SOURCES = """
life:airliner jet passing; life:light_plane prop passing; life:balloon burner now_and_then; life:raptor cry now_and_then;
life:gull gulls now_and_then; life:bat cry now_and_then; life:traffic motor passing; life:traffic horn now_and_then;
life:starlings whoosh banking; life:dolphin splash now_and_then; life:geese geese passing; life:holograms drone passing;
life:helicopter rotor passing; life:blimp motor passing; life:plane prop passing; life:jet jet passing;
life:pirate bell now_and_then; life:pirate boom now_and_then; life:sailboat clank now_and_then; life:yacht motor passing;
life:fishing motor passing; life:tug motor passing; life:tug horn now_and_then; life:ferry motor passing;
life:ferry horn now_and_then; life:container motor passing; life:container horn now_and_then; life:tanker motor passing;
life:cruise motor passing; life:cruise horn now_and_then; life:speedboat motor passing; life:junk clank now_and_then;
mover:spin whir moving; mover:shuttle hum moving; mover:swing whoosh moving; mover:snap whoosh moving; water surf passing;
mover:stamp boom slam; mover:snap clank slam; mover:holder clank slam; mover:cam hum moving; mover:roll hum moving;
mover:stream hum moving; pad:turbo hum passing; pad:superturbo hum passing; pad:rocketbooster burner passing;
pad:reset hum passing; pad:overdrive hum passing; pad:spring hum passing; pad:spring1 hum passing;
pad:spring2 hum passing; pad:spring3 hum passing; pad:spring4 hum passing; pad:skisfront hum passing;
pad:skisrear hum passing; pad:skisall hum passing; body:cardboard boom knock; body:foam boom knock;
body:wood clank knock; body:metal clank knock; body:metal hum moving; body:stone boom knock; body:stone hum moving;
body:rubber boom knock; body:plastic clank knock; body:ice clank knock; body:rubber_foam boom knock;
world:water surf passing; world:crane hum passing; world:crane clank now_and_then; world:foghorn horn now_and_then;
world:buoy_bell bell now_and_then; world:pier clank now_and_then; world:city city passing; world:works hum passing;
world:turbine whoosh passing
"""

SOURCE_COLUMNS = ["source", "sound", "trigger", "level_db", "near_m", "far_m", "full_at", "low_hz", "high_hz",
                  "pitch_hz", "rate_hz", "length_secs", "every_min_secs", "every_max_secs", "notes"]

# Sources tuned by ear, written as they stand (columns source .. every_max_secs).
TUNED_SOURCES = """
life:helicopter,rotor,passing,-48,200,3500,0,40,1200,700,17,0,0,0
life:holograms,drone,passing,-58,80,1500,0,200,3000,110,0.4,0,0,0
life:geese,geese,passing,-52,100,1800,0,200,6000,0,0,5,0,0
life:gull,gulls,now_and_then,-54,40,700,0,300,9000,0,0,3,10,30
life:pirate,bell,now_and_then,-62,600,2600,0,0,0,820,1.3,4,150,360
life:starlings,whoosh,banking,-50,60,800,8,250,3000,0,0,0,0,0
mover:spin,whir,moving,-54,8,120,20,100,2000,90,0,0,0,0
mover:stamp,boom,slam,-50,6,150,4,30,900,0,0,0.6,0,0
body:metal,clank,knock,-56,4,120,2,0,0,520,0,0.6,0,0
body:metal,hum,moving,-60,4,100,8,40,700,0,0,0,0,0
water,surf,passing,-56,5,60,0,100,1500,0,0.3,0,0,0
world:city,city,passing,-56,150,4000,0,60,1500,0,0,8,0,0
"""

# How far a source carries and the motion it needs, by the kind of thing.
REACH = {"life": (100, 2000), "mover": (8, 150), "pad": (5, 80), "body": (4, 120), "world": (60, 1500),
         "water": (5, 60)}
FULL_AT = {"banking": 8, "moving": 10, "slam": 4, "knock": 2, "passing": 0, "now_and_then": 0}


def number(v):
    v = float(v)
    return str(int(v)) if v == int(v) else repr(v)


def parse_places():
    rows = []
    for group in " ".join(PLACES.split()).split("; "):
        scope, name, layers = group.split(":", 2)
        for layer in layers.split(","):
            rows.append((f"{scope}:{name}", layer.strip()))
    return rows


def bed_rows():
    tuned = {}
    for line in TUNED_BEDS.strip().splitlines():
        cells = line.split(",")
        tuned[(cells[0], cells[1])] = cells + ["tuned by ear"]
    out = []
    for place, layer in parse_places():
        if (place, layer) in tuned:
            out.append(tuned[(place, layer)])
            continue
        sound = PLACE_SOUND.get((place, layer), LAYER_SOUND[layer])
        v = DEFAULTS[sound]
        scope = place.split(":")[0]
        if sound in DAY_SOUNDS or (place, layer) in DAY_PLACES:
            time = "day"
        elif sound in NIGHT_SOUNDS or (sound == "crickets" and place in NIGHT_CRICKETS):
            time = "night"
        else:
            time = "any"
        outdoors = sound in NATURE_SOUNDS or (place, layer) in NATURE_PLACES
        nature = "yes" if outdoors and scope in ("world", "sea") else "no"
        out.append([place, layer, sound] + [number(x) for x in (v.level, v.low, v.high, v.pitch, v.rate, v.length,
                                                                v.sway_s, v.sway_db, v.every_min, v.every_max,
                                                                v.width)] + [time, nature, ""])
    return out


def source_rows():
    tuned = {}
    for line in TUNED_SOURCES.strip().splitlines():
        cells = line.split(",")
        tuned[(cells[0], cells[1], cells[2])] = cells + ["tuned by ear"]
    out = []
    for entry in " ".join(SOURCES.split()).split("; "):
        source, sound, trigger = entry.split(" ")
        if (source, sound, trigger) in tuned:
            out.append(tuned[(source, sound, trigger)])
            continue
        v = DEFAULTS[sound]
        near, far = REACH[source.split(":")[0]]
        every = (v.every_min, v.every_max) if trigger == "now_and_then" else (0, 0)
        if trigger == "now_and_then" and every == (0, 0):
            every = (20, 60)
        length = v.length
        if trigger in ("now_and_then", "slam", "knock") and length == 0:
            length = 3
        out.append([source, sound, trigger] + [number(x) for x in (v.level, near, far, FULL_AT[trigger], v.low,
                                                                   v.high, v.pitch, v.rate, length, *every)] + [""])
    return out


def check_voice(table, line, level, low, high, rest, width=None):
    assert level < 0, f"{table}: {line} is at {level} dB"
    assert low >= 0 and high >= 0 and (high == 0 or high > low), f"{table}: {line} has a broken band"
    assert all(x >= 0 for x in rest), f"{table}: {line} has a number under 0"
    assert width is None or 0 <= width <= 1, f"{table}: {line} is too wide"


def check_every(table, line, lo, hi):
    assert (lo == 0 and hi == 0) or (lo > 0 and hi >= lo), f"{table}: {line} has no wait"
    return not (lo == 0 and hi == 0)


def check(beds, sources):
    assert len(beds) == 179 and len(sources) == 76, (len(beds), len(sources))
    seen = set()
    for row in beds:
        r = dict(zip(BED_COLUMNS, row))
        line = ",".join(row)
        f = lambda c: float(r[c])
        assert r["sound"] in SYNTHS or r["sound"] in RECORDINGS, line
        check_voice("soundscapes.csv", line, f("level_db"), f("low_hz"), f("high_hz"),
                    [f(c) for c in ("sway_db", "pitch_hz", "rate_hz", "length_secs", "sway_secs")], f("width"))
        waits = check_every("soundscapes.csv", line, f("every_min_secs"), f("every_max_secs"))
        if r["sound"] in EVENTS:
            assert waits and f("length_secs") > 0, line
        elif waits:
            assert f("length_secs") > 0, line
        assert r["time"] in ("any", "day", "night") and r["nature"] in ("yes", "no"), line
        assert (r["for"], r["layer"]) not in seen, line
        seen.add((r["for"], r["layer"]))
    for row in sources:
        r = dict(zip(SOURCE_COLUMNS, row))
        line = ",".join(row)
        f = lambda c: float(r[c])
        assert r["sound"] in SYNTHS or r["sound"] in RECORDINGS, line
        check_voice("sound_sources.csv", line, f("level_db"), f("low_hz"), f("high_hz"),
                    [f(c) for c in ("pitch_hz", "rate_hz", "length_secs")])
        waits = check_every("sound_sources.csv", line, f("every_min_secs"), f("every_max_secs"))
        event_trigger = r["trigger"] in ("now_and_then", "slam", "knock")
        if r["sound"] in EVENTS:
            assert event_trigger and f("length_secs") > 0, line
        elif event_trigger:
            assert f("length_secs") > 0, line
        assert waits == (r["trigger"] == "now_and_then"), line
        assert f("near_m") > 0 and f("far_m") > f("near_m"), line
        if r["trigger"] in ("banking", "moving", "slam", "knock"):
            assert f("full_at") > 0, line

    count = lambda rows, i: collections.Counter(row[i] for row in rows)
    per_sound = {"wind": 42, "hum": 20, "birdsong": 13, "crickets": 13, "chimes": 7, "drone": 6, "siren": 5,
                 "traffic": 5, "clank": 5, "clock": 5, "surf": 5, "city": 4, "cry": 4, "leaves": 4, "boom": 4,
                 "bell": 4, "beeper": 3, "hiss": 3, "hoot": 3, "drip": 3, "gulls": 3, "horn": 2, "stamp": 2,
                 "night_insects": 2, "motor": 2, "crowd": 2, "crackle": 2, "whoosh": 1, "jungle": 1, "frogs": 1,
                 "bubbles": 1, "thunder": 1, "rain": 1}
    got = dict(count(beds, 2))
    assert got == per_sound, {k: (got.get(k), per_sound.get(k)) for k in set(got) | set(per_sound)
                              if got.get(k) != per_sound.get(k)}
    scopes = collections.Counter(row[0].split(":")[0] for row in beds)
    assert scopes == {"world": 123, "theme": 28, "sea": 15, "sky": 8, "air": 5}, scopes
    times = count(beds, 14)
    assert times == {"any": 140, "day": 23, "night": 16}, times
    nature = count(beds, 15)["yes"]
    assert nature == 81, nature
    triggers = count(sources, 2)
    assert triggers == {"passing": 36, "now_and_then": 18, "moving": 9, "knock": 9, "slam": 3, "banking": 1}, \
        triggers


def csv_text(columns, rows):
    def cell(text):
        return '"' + text.replace('"', '""') + '"' if ("," in text or '"' in text) else text
    return "\n".join(",".join(cell(c) for c in row) for row in [columns] + rows) + "\n"


def main(argv):
    check_only = len(argv) == 3 and argv[1] == "--check"
    if not check_only and len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    beds, sources = bed_rows(), source_rows()
    check(beds, sources)
    folder = pathlib.Path(argv[-1])
    texts = {"soundscapes.csv": csv_text(BED_COLUMNS, beds), "sound_sources.csv": csv_text(SOURCE_COLUMNS, sources)}
    for name, text in texts.items():
        path = folder / name
        if check_only:
            if not path.exists() or path.read_text() != text:
                print(f"{path} is not what make_ambience_tables.py writes", file=sys.stderr)
                return 1
        else:
            folder.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
