#include "client/content/campaign.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "common/tests/support/panic_text.hpp"

namespace client::content {
namespace {

TEST(CampaignIndex, TheBuiltInListIsBuiltOnceAndPassesItsChecks) {
    const auto& first = content::campaign::maps();
    const auto& second = content::campaign::maps();
    EXPECT_EQ(&first, &second);
    ASSERT_EQ(first.size(), 159u);
    EXPECT_EQ(first.front(), (CampaignMap{"0001", "campaign/0001", "First Light", "speedfun", "short", "easy",
                                          29293, 30987, 34329, 39359, 0, "stadium"}));
    EXPECT_EQ(first.back().id, "0189");
    std::size_t per_tier[5] = {};
    std::set<std::string> keys;
    for (std::size_t i = 0; i < first.size(); ++i) {
        const CampaignMap& map = first[i];
        if (i > 0) {
            EXPECT_LT(first[i - 1].id, map.id);
        }
        EXPECT_EQ(map.folder, "campaign/" + map.id);
        EXPECT_LT(map.author_ms, map.gold_ms);
        EXPECT_LT(map.gold_ms, map.silver_ms);
        EXPECT_LT(map.silver_ms, map.bronze_ms);
        EXPECT_LE(map.checkpoints, 3u);
        EXPECT_TRUE(keys.insert(content::map_names::key(map.name)).second) << map.name;
        ++per_tier[*content::campaign::tier_of(map.difficulty)];
    }
    EXPECT_EQ(std::vector<std::size_t>(per_tier, per_tier + 5),
              (std::vector<std::size_t>{30, 32, 33, 32, 32}));
    const char* first_six[] = {"easy", "easy", "medium", "extreme", "expert", "hard"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(first[i].difficulty, first_six[i]);
    const CampaignMap& octane = first[*content::campaign::index_of_id("0188")];
    EXPECT_EQ(octane.name, "Octane");
    EXPECT_EQ(octane.checkpoints, 3u);
}

TEST(CampaignIndex, APathNamesACampaignTrackByItsFolders) {
    struct Case {
        const char* path;
        std::optional<std::uint32_t> index;
    };
    const Case cases[] = {
        {"data/maps/campaign/0001/map.glb", 0},
        {"campaign/0001/map.glb", 0},
        {"campaign/0001/anything.txt", 0},
        {"data/maps/campaign/0189/map.glb", 158},
        {"data/maps/campaign/0007/map.glb", std::nullopt},
        {"data/maps/other/0001/map.glb", std::nullopt},
        {"data/maps/Campaign/0001/map.glb", std::nullopt},
        {"campaign/0001", std::nullopt},
        {"0001/map.glb", std::nullopt},
        {"map.glb", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(content::campaign::index_of_path(c.path), c.index) << c.path;
}

TEST(CampaignIndex, SearchKeysKeepLettersAndDigitsLowerCased) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"Toy Box", "toybox"},
        {"Crow's Flight", "crowsflight"},
        {"Sofa Speedway", "sofaspeedway"},
        {"2 Fast", "2fast"},
        {"...", ""},
        {"", ""},
        {"\xC3\x89"
         "clair",
         "\xC3\xA9"
         "clair"},                                                   // Éclair
        {"\xC2\xBD Pipe \xE2\x85\xA0", "\xC2\xBDpipe\xE2\x85\xB0"},  // ½ (No) kept, Ⅰ (Nl) lower-cased
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                     // İ: its full lower-case mapping
        {"bad \xFF byte", "badbyte"},
    };
    for (const Case& c : cases) EXPECT_EQ(content::map_names::key(c.name), c.key) << c.name;
}

TEST(CampaignIndex, TierNames) {
    const char* names[] = {"Easy", "Medium", "Hard", "Expert", "Extreme"};
    for (std::uint32_t t = 0; t < 5; ++t) EXPECT_EQ(content::campaign::tier_name(t), names[t]);
    EXPECT_EQ(common::testing::panic_text([] { content::campaign::tier_name(5); }),
              "there is no tier 5: tiers run 0 to 4");
}

std::string entry(std::string_view id, std::string_view name, std::string_view difficulty = "easy",
                  std::string_view extra = "") {
    return fmt::format(
        R"({{"author_ms": 1, "bronze_ms": 4, "checkpoints": 0, "difficulty": "{}", "folder": "campaign/{}",
        "gold_ms": 2, "id": "{}", "length": "short", "name": "{}", "silver_ms": 3, "style": "ice"{}, "theme": "snow"}})",
        difficulty, id, id, name, extra);
}

std::string index_of(std::initializer_list<std::string> entries) {
    std::string text = R"({"version": 1, "maps": [)";
    bool first = true;
    for (const auto& e : entries) {
        if (!first) text += ",";
        text += e;
        first = false;
    }
    return text + "]}\n";
}

TEST(CampaignIndex, BrokenCataloguesAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;  // the whole message, or its start when it ends in "…"
    };
    const Case cases[] = {
        {"names equal by key",
         index_of({entry("0001", "Toy Box"), entry("0002", "Crest"), entry("0003", "toy-box")}),
         R"(campaign index: map 0003 is named "toy-box" and map 0001 is already named "Toy Box": every map has its own name)"},
        {"a name without letters", index_of({entry("0001", "Toy Box"), entry("0002", "...")}),
         R"(campaign index: map 0002 is named "...", which has no letters: a map's name is words)"},
        {"a tier in capitals", index_of({entry("0001", "Toy Box", "Easy")}),
         R"(campaign track 0001 has the difficulty "Easy", which is not a tier)"},
        {"no maps", index_of({}), "campaign index lists no maps"},
        {"no theme",
         index_of({entry("0001", "Toy Box")
                       .replace(entry("0001", "Toy Box").find(R"(, "theme": "snow")"), 17, "")}),
         "campaign index does not parse: missing field `theme`…"},
        {"a key twice", index_of({entry("0001", "Toy Box", "easy", R"(, "name": "Again")")}),
         "campaign index does not parse: duplicate field `name`…"},
        {"a negative time", index_of({entry("0001", "Toy Box").replace(14, 1, "-1")}),
         "campaign index does not parse: …"},
        {"text after it", index_of({entry("0001", "Toy Box")}) + "x", "campaign index does not parse: …"},
        {"no maps key", R"({"tracks": []})", "campaign index does not parse: missing field `maps`…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = content::campaign::read_index(c.text);
        ASSERT_FALSE(read);
        if (c.error.ends_with("…")) {
            EXPECT_TRUE(read.error().message.starts_with(c.error.substr(0, c.error.size() - 3)))
                << read.error().message;
        } else {
            EXPECT_EQ(read.error().message, c.error);
        }
    }
    const auto extra = content::campaign::read_index(
        index_of({entry("0001", "Toy Box", "easy",
                        R"(, "fog": "mist", "light": "dawn", "finish_share": 0.5, "new": [1, {}])"),
                  entry("0002", "Crest", "extreme")}));
    ASSERT_TRUE(extra) << extra.error().message;
    ASSERT_EQ(extra->size(), 2u);
    EXPECT_EQ((*extra)[0], (CampaignMap{"0001", "campaign/0001", "Toy Box", "ice", "short", "easy", 1, 2, 3,
                                        4, 0, "snow"}));
    EXPECT_EQ((*extra)[1].difficulty, "extreme");
}

}  // namespace
}  // namespace client::content

namespace client::content {
namespace {

TEST(CampaignIndex, TheTellingRowsStandWhole) {
    const CampaignMap rows[] = {
        {"0001", "campaign/0001", "First Light", "speedfun", "short", "easy", 29293, 30987, 34329, 39359, 0,
         "stadium"},
        {"0003", "campaign/0003", "Open Throttle", "speedfun", "short", "medium", 25208, 26777, 29173, 33159,
         0, "stadium"},
        {"0004", "campaign/0004", "Mud Season", "dirt", "medium", "extreme", 47400, 52627, 59262, 70245, 1,
         "mud"},
        {"0005", "campaign/0005", "First Flight", "air", "medium", "expert", 56535, 59145, 61861, 67115, 1,
         "stadium"},
        {"0006", "campaign/0006", "Brick Lane", "speedfun", "short", "hard", 37717, 39792, 44702, 51732, 1,
         "toy"},
        {"0039", "campaign/0039", "Thermal", "air", "short", "medium", 16960, 20717, 21616, 25439, 1,
         "desert"},
        {"0062", "campaign/0062", "Pinball", "speedfun", "long", "hard", 74532, 81241, 93188, 112431, 2,
         "toy"},
        {"0188", "campaign/0188", "Octane", "ice", "long", "medium", 74474, 77812, 82772, 91087, 3, "snow"},
        {"0189", "campaign/0189", "Cinder", "ice", "medium", "medium", 29260, 32187, 36532, 43602, 0, "snow"},
    };
    for (const CampaignMap& row : rows) {
        const auto index = content::campaign::index_of_id(row.id);
        ASSERT_TRUE(index) << row.id;
        EXPECT_EQ(content::campaign::maps()[*index], row);
    }
    std::map<std::string, int> lengths;
    std::map<std::uint32_t, int> checkpoints;
    std::uint32_t fastest = ~0u, slowest = 0, slowest_bronze = 0;
    for (const CampaignMap& map : content::campaign::maps()) {
        ++lengths[map.length];
        ++checkpoints[map.checkpoints];
        fastest = std::min(fastest, map.author_ms);
        slowest = std::max(slowest, map.author_ms);
        slowest_bronze = std::max(slowest_bronze, map.bronze_ms);
    }
    EXPECT_EQ(lengths, (std::map<std::string, int>{{"short", 66}, {"medium", 80}, {"long", 13}}));
    EXPECT_EQ(checkpoints, (std::map<std::uint32_t, int>{{0, 59}, {1, 84}, {2, 15}, {3, 1}}));
    EXPECT_EQ(fastest, 16960u);
    EXPECT_EQ(slowest, 74532u);
    EXPECT_EQ(slowest_bronze, 112431u);
}

TEST(CampaignIndex, EveryRowHasItsName) {
    const std::string names =
        "0001 First Light|0002 Toy Box|0003 Open Throttle|0004 Mud Season|0005 First Flight|0006 Brick Lane|"
        "0009 Fog Lines|0010 Bouncy Castle|0011 Pressure|0012 Ice Rink|0014 Clockwork|0015 Open Plan|0016 "
        "Glaze|"
        "0017 Rolling Pin|0018 Switchback|0019 Skyline|0020 Bog Standard|0022 Beanstalk|0023 Patchwork|"
        "0025 Precision|0026 Sun Baked|0027 Sofa Speedway|0028 Dune Line|0030 Block Party|0032 Tide Line|"
        "0034 Flood Plain|0035 Mirage|0036 Heat Haze|0037 Gearbox|0038 Oasis|0039 Thermal|0040 Mesa|"
        "0043 Dry Riverbed|0044 Carousel|0046 Lathe|0047 Sun Tower|0048 Sandstorm|0049 Long Summer|0050 Last "
        "Light|"
        "0051 Leaf Fall|0052 Rust|0053 Puddles|0054 Tailwind|0055 Wet Lawn|0056 Conveyor|0057 Scrapyard|"
        "0058 Crow's Flight|0059 Cogs|0060 Hotdog|0061 Storm Front|0062 Pinball|0063 Banked Autumn|0064 "
        "Quagmire|"
        "0065 Gale|0067 Foundry|0068 Harvest|0069 Rummage|0070 Chimney|0071 Chute|0072 Equinox|0074 Night "
        "Shift|"
        "0076 First Frost|0077 Thin Ice|0078 Snowplow|0079 Cold Snap|0080 Snowfall|0081 Sled Run|0082 "
        "Glacier|"
        "0083 Toy Shop|0084 Frozen Lawn|0086 Skate Park|0087 Snowball|0088 Ski Jump|0089 Ice Canal|0090 Ice "
        "Shelf|"
        "0091 Frostbite|0092 Clockmaker|0093 Avalanche|0094 Permafrost|0095 Blizzard|0096 Crevasse|0097 "
        "Cresta|"
        "0098 Solstice|0100 Midwinter|0101 Domino|0102 Dervish|0103 Lilac|0104 Ukulele|0106 Dragonfly|0107 "
        "Kestrel|"
        "0108 Knuckle|0109 Sorbet|0110 Trapeze|0113 Terminal Velocity|0114 Icewall|0115 Crosswind|0116 Otter|"
        "0117 Quarry|0118 Zenith|0119 Onyx|0120 Beacon|0121 Juniper|0122 Quartz|0123 Vortex|0124 Marble|0125 "
        "Ridge|"
        "0126 Pepper|0127 Flint|0128 Nettle|0129 Walnut|0130 Zephyr|0132 Comet|0133 Crest|0134 Amber|0135 "
        "Meteor|"
        "0136 Swift|0138 Orchard|0139 Scorpion|0141 Topspin|0142 Iris|0144 Cyclone|0145 Caramel|0146 Cherry|"
        "0147 Paddle|0148 Magnet|0149 Nimbus|0151 Gravel|0152 Dart|0153 Garnet|0154 Rooster|0155 "
        "Galleon|0156 Maple|"
        "0157 Kite|0159 Bobbin|0160 Rumble|0161 Ruby|0163 Falchion|0164 Cactus|0165 Harrier|0166 Silo|0167 "
        "Flicker|"
        "0168 Clover|0169 Aurora|0171 Waffle|0172 Dynamo|0174 Lollipop|0175 Siren|0177 Pistachio|0178 Alloy|"
        "0179 Radish|0181 Olive|0182 Parsnip|0183 Squall|0184 Acorn|0185 Atlas|0186 Gopher|0187 Whisker|0188 "
        "Octane|"
        "0189 Cinder";
    std::string listed;
    for (const CampaignMap& map : content::campaign::maps())
        listed += (listed.empty() ? "" : "|") + map.id + " " + map.name;
    EXPECT_EQ(listed, names);
}

}  // namespace
}  // namespace client::content
