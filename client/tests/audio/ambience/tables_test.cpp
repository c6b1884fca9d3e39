// The ambience tables: the built-in ones hold the rows the knobs and the
// selection count on; every broken rule of a row stops the reading with its
// sentence; the bed of a place is its rows by scope name and time of day.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/audio/ambience/tables/tables.hpp"
#include "client/audio/ambience/tables/texts.hpp"

namespace client::audio::ambience::tables {
namespace {

const std::string bed_header =
    "for,layer,sound,level_db,low_hz,high_hz,pitch_hz,rate_hz,length_secs,sway_secs,sway_db,every_min_secs,"
    "every_max_secs,width,time,nature,notes";
const std::string source_header =
    "source,sound,trigger,level_db,near_m,far_m,full_at,low_hz,high_hz,pitch_hz,rate_hz,length_secs,"
    "every_min_secs,every_max_secs,notes";
const std::string good_bed = "world:city,city,city,-50,60,1400,0,0,8,25,3,0,0,0.8,any,no,";
const std::string good_source = "water,surf,passing,-56,5,60,0,100,1500,0,0.3,0,0,0,";
const std::string zeros = std::string(64, '0');
const std::string one_recording = fmt::format(
    R"({{"recordings": [{{"name": "city", "file": "city.ogg", "seconds": 26.0, "sha256": "{}"}}]}})", zeros);

// A row of `header` with `changes` (column → cell) over `base`.
std::string row_of(const std::string& header, const std::string& base,
                   const std::map<std::string, std::string>& changes) {
    std::vector<std::string> columns, cells;
    for (std::size_t at = 0, next; at <= header.size(); at = next + 1) {
        next = std::min(header.find(',', at), header.size());
        columns.push_back(header.substr(at, next - at));
    }
    for (std::size_t at = 0, next; at <= base.size(); at = next + 1) {
        next = std::min(base.find(',', at), base.size());
        cells.push_back(base.substr(at, next - at));
    }
    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto changed = changes.find(columns[i]);
        out += (i ? "," : "") + (changed == changes.end() ? cells[i] : changed->second);
    }
    return out;
}
std::string bed(const std::map<std::string, std::string>& changes) {
    return row_of(bed_header, good_bed, changes);
}
std::string source(const std::map<std::string, std::string>& changes) {
    return row_of(source_header, good_source, changes);
}

TEST(AmbienceTables, TheBuiltInTablesHoldTheirRows) {
    const Tables& t = tables();
    ASSERT_EQ(t.scapes.size(), 179u);
    ASSERT_EQ(t.sources.size(), 76u);
    ASSERT_EQ(t.recordings.size(), 7u);
    std::vector<std::string> names;
    for (const Recording& r : t.recordings) {
        names.push_back(r.name);
        EXPECT_EQ(r.file, r.name + ".ogg");
        EXPECT_EQ(r.sha256.size(), 64u);
        EXPECT_TRUE(std::all_of(r.sha256.begin(), r.sha256.end(),
                                [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"birdsong", "jungle", "night_insects", "gulls", "geese",
                                               "crowd", "city"}));

    std::map<std::string, int> scopes, times, sounds, triggers;
    int nature = 0;
    for (const BedRow& r : t.scapes) {
        ++scopes[std::string(word(r.scope.kind))];
        ++times[r.time == TimeOfDay::any ? "any" : r.time == TimeOfDay::day ? "day" : "night"];
        ++sounds[std::string(t.sound_name(r.sound))];
        nature += r.nature;
    }
    for (const SourceRow& r : t.sources) ++triggers[std::string(word(r.trigger))];
    EXPECT_EQ(scopes, (std::map<std::string, int>{
                          {"world", 123}, {"theme", 28}, {"sea", 15}, {"sky", 8}, {"air", 5}}));
    EXPECT_EQ(times, (std::map<std::string, int>{{"any", 140}, {"day", 23}, {"night", 16}}));
    EXPECT_EQ(nature, 81);
    EXPECT_EQ(sounds["wind"], 42);
    EXPECT_EQ(sounds["hum"], 20);
    EXPECT_EQ(sounds["birdsong"], 13);
    EXPECT_EQ(sounds.size(), 33u);
    EXPECT_EQ(triggers, (std::map<std::string, int>{{"passing", 36},
                                                    {"now_and_then", 18},
                                                    {"moving", 9},
                                                    {"knock", 9},
                                                    {"slam", 3},
                                                    {"banking", 1}}));

    // Rows tuned by ear stand as written.
    const BedRow& first = t.scapes.front();
    EXPECT_EQ(debug_text(first.scope), "World(\"city_mountains\")");
    EXPECT_EQ(first.layer, "city");
    const auto siren = std::find_if(t.scapes.begin(), t.scapes.end(), [](const BedRow& r) {
        return r.scope == Scope{ScopeKind::world, "city"} && r.layer == "siren";
    });
    ASSERT_NE(siren, t.scapes.end());
    EXPECT_EQ(std::get<Synth>(siren->sound), Synth::siren);
    ASSERT_TRUE(siren->every.has_value());
    EXPECT_EQ(siren->every->min_secs, 60.0f);
    EXPECT_EQ(siren->every->max_secs, 180.0f);
    EXPECT_EQ(siren->voice.level_db, -60.0f);
    EXPECT_EQ(siren->voice.length_secs, 6.0f);
    const SourceRow& airliner = t.sources.front();
    EXPECT_EQ(airliner.source, "life:airliner");
    EXPECT_EQ(t.sound_name(airliner.sound), "jet");
    const auto pirate = std::find_if(t.sources.begin(), t.sources.end(), [](const SourceRow& r) {
        return r.source == "life:pirate" && std::holds_alternative<Synth>(r.sound) &&
               std::get<Synth>(r.sound) == Synth::bell;
    });
    ASSERT_NE(pirate, t.sources.end());
    EXPECT_EQ(pirate->near_m, 600.0f);
    EXPECT_EQ(pirate->far_m, 2600.0f);
    EXPECT_EQ(pirate->voice.pitch_hz, 820.0f);
    ASSERT_TRUE(pirate->every.has_value());
    EXPECT_EQ(pirate->every->max_secs, 360.0f);
    const auto geese = std::find_if(t.sources.begin(), t.sources.end(),
                                    [](const SourceRow& r) { return r.source == "life:geese"; });
    ASSERT_NE(geese, t.sources.end());
    EXPECT_EQ(std::get<RecordingRef>(geese->sound).index, 4u) << "a recording by its place in the list";
}

TEST(AmbienceTables, EveryBrokenRuleStopsWithItsSentence) {
    const std::string beds_of_one = bed_header + "\n" + good_bed + "\n";
    const std::string sources_of_one = source_header + "\n" + good_source + "\n";
    std::string many = bed_header + "\n";
    for (int i = 0; i < 257; ++i) many += bed({{"layer", fmt::format("l{}", i)}}) + "\n";
    const std::string kinds =
        "wind, leaves, rain, surf, hum, traffic, drone, crickets, clock, stamp, whoosh, rotor, jet, prop, "
        "motor, "
        "whir, hiss, burner, crackle, bubbles, frogs, chimes, siren, thunder, beeper, clank, bell, boom, "
        "hoot, "
        "cry, splash, horn, drip";
    struct Case {
        const char* name;
        std::string json, beds, sources;
        std::string message;  // empty: the tables read
    };
    const auto beds_with = [&](const std::string& row) { return bed_header + "\n" + row + "\n"; };
    const auto sources_with = [&](const std::string& row) { return source_header + "\n" + row + "\n"; };
    const std::string short_row = good_bed.substr(0, good_bed.size() - 1);
    const Case cases[] = {
        {"the fixture reads", one_recording, beds_of_one, sources_of_one, ""},
        {"blank lines anywhere are skipped", one_recording,
         "\n  \n" + bed_header + "\r\n\t\n" + good_bed + "\r\n   \n", sources_of_one, ""},
        {"blanks only", one_recording, " \n\n \r\n", sources_of_one, "soundscapes.csv is empty"},
        {"a cell short, even the notes", one_recording, beds_with(short_row), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' has 16 cells, the header 17", short_row)},
        {"quoted notes with a comma and a quote", one_recording,
         beds_with(bed({{"notes", "\"a, \"\"b\"\"\""}})), sources_of_one, ""},
        {"blanks around a number", one_recording, beds_with(bed({{"level_db", " -50 "}})), sources_of_one,
         ""},
        {"letters for a number", one_recording, beds_with(bed({{"level_db", "loud"}})), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' has 'loud' for `level_db`, not a number",
                     bed({{"level_db", "loud"}}))},
        {"inf", one_recording, beds_with(bed({{"high_hz", "inf"}})), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' has inf for `high_hz`", bed({{"high_hz", "inf"}}))},
        {"0 dB", one_recording, beds_with(bed({{"level_db", "0"}})), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' is at 0 dB, and the ambience is always quiet",
                     bed({{"level_db", "0"}}))},
        {"a band of no width", one_recording, beds_with(bed({{"low_hz", "100"}, {"high_hz", "100"}})),
         sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' has the band 100 to 100 Hz",
                     bed({{"low_hz", "100"}, {"high_hz", "100"}}))},
        {"no low-pass over any high-pass", one_recording,
         beds_with(bed({{"low_hz", "500"}, {"high_hz", "0"}})), sources_of_one, ""},
        {"a negative sway", one_recording, beds_with(bed({{"sway_db", "-1"}})), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' has a number under 0", bed({{"sway_db", "-1"}}))},
        {"too wide", one_recording, beds_with(bed({{"width", "1.5"}})), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' is 1.5 wide, and a width is 0 to 1",
                     bed({{"width", "1.5"}}))},
        {"every 0 to 5", one_recording, beds_with(bed({{"every_max_secs", "5"}})), sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' comes every 0 to 5 s, which is no wait",
                     bed({{"every_max_secs", "5"}}))},
        {"every 5 to 5", one_recording, beds_with(bed({{"every_min_secs", "5"}, {"every_max_secs", "5"}})),
         sources_of_one, ""},
        {"an event on and on", one_recording, beds_with(bed({{"sound", "siren"}})), sources_of_one,
         fmt::format(
             "soundscapes.csv: the row '{}' plays the event 'siren' on and on, and an event only comes "
             "one at a time",
             bed({{"sound", "siren"}}))},
        {"events of no length", one_recording,
         beds_with(bed({{"every_min_secs", "5"}, {"every_max_secs", "9"}, {"length_secs", "0"}})),
         sources_of_one,
         fmt::format("soundscapes.csv: the row '{}' plays one event at a time, and its events last no time",
                     bed({{"every_min_secs", "5"}, {"every_max_secs", "9"}, {"length_secs", "0"}}))},
        {"an unknown sound", one_recording, beds_with(bed({{"sound", "gulls"}})), sources_of_one,
         fmt::format(
             "soundscapes.csv: the row '{}' names the sound 'gulls', which is neither a synthesised voice "
             "({}) nor a recording of data/ambience/ambience.json",
             bed({{"sound", "gulls"}}), kinds)},
        {"a scope of no kind", one_recording, beds_with(bed({{"for", "town:x"}})), sources_of_one,
         fmt::format(
             "soundscapes.csv: the row '{}' is for 'town:x', and a layer is for a world:, sea:, theme:, "
             "sky: or air:",
             bed({{"for", "town:x"}}))},
        {"a time of no kind", one_recording, beds_with(bed({{"time", "dusk"}})), sources_of_one,
         fmt::format(
             "soundscapes.csv: the row '{}' plays at the time 'dusk', and a time is any, day or night",
             bed({{"time", "dusk"}}))},
        {"a column missing", one_recording, "for,layer\nworld:city,city\n", sources_of_one,
         "soundscapes.csv has no `time` column"},
        {"two layers of one name", one_recording, bed_header + "\n" + good_bed + "\n" + good_bed + "\n",
         sources_of_one, "soundscapes.csv: World(\"city\") has two layers called 'city'"},
        {"257 rows", one_recording, many, sources_of_one,
         "soundscapes.csv has 257 rows, and the tuning panel keeps a level for 256 at most"},
        {"a passing source takes any full_at", one_recording, beds_of_one,
         sources_with(source({{"full_at", "-3"}})), ""},
        {"a moving source needs full_at", one_recording, beds_of_one,
         sources_with(source({{"trigger", "moving"}})),
         fmt::format("sound_sources.csv: the row '{}' is heard as it turns or moves, and needs full_at",
                     source({{"trigger", "moving"}}))},
        {"now and then without a wait", one_recording, beds_of_one,
         sources_with(source({{"trigger", "now_and_then"}, {"length_secs", "2"}})),
         fmt::format(
             "sound_sources.csv: the row '{}' comes now and then exactly when its trigger is now_and_then",
             source({{"trigger", "now_and_then"}, {"length_secs", "2"}}))},
        {"heard nowhere", one_recording, beds_of_one, sources_with(source({{"far_m", "5"}})),
         fmt::format("sound_sources.csv: the row '{}' is heard whole within 5 m and not past 5 m",
                     source({{"far_m", "5"}}))},
        {"a trigger of no kind", one_recording, beds_of_one, sources_with(source({{"trigger", "often"}})),
         fmt::format("sound_sources.csv: the row '{}' has the trigger 'often', and a trigger is passing, "
                     "now_and_then, banking, moving, slam or knock",
                     source({{"trigger", "often"}}))},
        {"a file twice",
         fmt::format(R"({{"recordings": [{{"name": "city", "file": "a.ogg", "file": "b.ogg"}}]}})"),
         beds_of_one, sources_of_one, "data/ambience/ambience.json does not parse: duplicate field `file`"},
        {"no digest", R"({"recordings": [{"name": "city", "file": "city.ogg"}]})", beds_of_one,
         sources_of_one, "data/ambience/ambience.json does not parse: missing field `sha256`"},
    };
    for (const Case& c : cases) {
        const auto read = read_tables(c.json, c.beds, c.sources);
        if (c.message.empty()) {
            EXPECT_TRUE(read.has_value()) << c.name << ": " << (read ? "" : read.error().message);
            continue;
        }
        ASSERT_FALSE(read.has_value()) << c.name;
        if (c.message.starts_with("data/ambience/ambience.json")) {
            // The JSON reader adds where it stopped.
            EXPECT_TRUE(read.error().message.starts_with(c.message + " at line 1 column "))
                << c.name << ": " << read.error().message;
        } else {
            EXPECT_EQ(read.error().message, c.message) << c.name;
        }
    }
}

TEST(AmbienceTables, ABedIsTheRowsOfItsPlaceAndTime) {
    const Tables& t = tables();
    const auto layers = [&](const Scape& place) {
        std::vector<std::string> out;
        for (std::size_t row : bed_rows(t.scapes, place))
            out.push_back(fmt::format("{}:{}.{}", word(t.scapes[row].scope.kind), t.scapes[row].scope.name,
                                      t.scapes[row].layer));
        return out;
    };
    EXPECT_EQ(layers({.world = "city", .night = true}),
              (std::vector<std::string>{"world:city.city", "world:city.traffic", "world:city.siren",
                                        "world:city.horn"}));
    EXPECT_TRUE(layers({.world = "City", .night = true}).empty()) << "names match byte for byte";
    EXPECT_EQ(layers({.world = "jungle", .night = true}),
              (std::vector<std::string>{"world:jungle.insects", "world:jungle.frogs", "world:jungle.wind"}));
    EXPECT_EQ(layers({.world = "jungle", .sea = "tropical", .night = false, .air = "rain"}),
              (std::vector<std::string>{"world:jungle.jungle", "world:jungle.wind", "air:rain.rain",
                                        "sea:tropical.surf", "sea:tropical.gulls"}));
    const auto indices = bed_rows(t.scapes, {.world = "city", .night = true});
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end()));

    // "world:" is a world without a name, heard where the world has none.
    const auto read = read_tables(one_recording, bed_header + "\n" + bed({{"for", "world:"}}) + "\n",
                                  source_header + "\n" + good_source + "\n");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(bed_rows(read->scapes, {}), (std::vector<std::size_t>{0}));
    EXPECT_TRUE(bed_rows(read->scapes, {.world = "city"}).empty());
    Scape copy = Scape{.world = "a", .sea = "b", .theme = "c", .sky = "d", .night = true, .air = "e"};
    EXPECT_EQ(copy, (Scape{"a", "b", "c", "d", true, "e"}));
    copy.air = "f";
    EXPECT_NE(copy, (Scape{"a", "b", "c", "d", true, "e"}));
}

}  // namespace
}  // namespace client::audio::ambience::tables
