#include "client/content/campaign.hpp"

#include <set>

#include <gtest/gtest.h>

#include "common/tests/support/panic_text.hpp"

namespace client {
namespace {

TEST(CampaignIndex, TheBuiltInListIsBuiltOnceAndPassesItsChecks) {
    const auto& first = campaign::maps();
    const auto& second = campaign::maps();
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
        EXPECT_TRUE(keys.insert(map_names::key(map.name)).second) << map.name;
        ++per_tier[*campaign::tier_of(map.difficulty)];
    }
    EXPECT_EQ(std::vector<std::size_t>(per_tier, per_tier + 5),
              (std::vector<std::size_t>{30, 32, 33, 32, 32}));
    const char* first_six[] = {"easy", "easy", "medium", "extreme", "expert", "hard"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(first[i].difficulty, first_six[i]);
    const CampaignMap& octane = first[*campaign::index_of_id("0188")];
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
    for (const Case& c : cases) EXPECT_EQ(campaign::index_of_path(c.path), c.index) << c.path;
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
    for (const Case& c : cases) EXPECT_EQ(map_names::key(c.name), c.key) << c.name;
}

TEST(CampaignIndex, TierNames) {
    const char* names[] = {"Easy", "Medium", "Hard", "Expert", "Extreme"};
    for (std::uint32_t t = 0; t < 5; ++t) EXPECT_EQ(campaign::tier_name(t), names[t]);
    EXPECT_EQ(common::testing::panic_text([] { campaign::tier_name(5); }),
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
        const auto read = campaign::read_index(c.text);
        ASSERT_FALSE(read);
        if (c.error.ends_with("…")) {
            EXPECT_TRUE(read.error().message.starts_with(c.error.substr(0, c.error.size() - 3)))
                << read.error().message;
        } else {
            EXPECT_EQ(read.error().message, c.error);
        }
    }
    const auto extra = campaign::read_index(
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
}  // namespace client
