#include "game/race/campaign.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include <nlohmann/json.hpp>

#include "game/race/campaign_text.hpp"
#include "game/race/tier.hpp"
#include "game/tests/race/panic_message.hpp"

namespace {

using game::race::Index;
using game::race::IndexMap;
using game::race::TierLists;
using game::race::test_support::panic_message;
namespace circuit = game::race::circuit;

TEST(CampaignIndex, BuiltInIndexSortsIntoTheFiveTiers) {
    const Index& index = circuit::index();
    ASSERT_EQ(index.maps.size(), 159u);
    EXPECT_EQ(index.maps.front(), (IndexMap{"0001", "easy", 29293}));

    const TierLists& tiers = circuit::tiers();
    ASSERT_EQ(tiers.size(), 5u);
    const std::size_t sizes[] = {30, 32, 33, 32, 32};
    for (std::size_t t = 0; t < 5; ++t) EXPECT_EQ(tiers[t].size(), sizes[t]) << game::race::tier_names[t];
    EXPECT_EQ(tiers[0].front(), "0001");
    EXPECT_EQ(tiers[0].back(), "0171");
    EXPECT_EQ(tiers[2][17], "0078");
    EXPECT_EQ(tiers[4].back(), "0186");
    EXPECT_EQ(&circuit::tiers(), &tiers);  // built once
}

TEST(CampaignIndex, BuiltInTextIsTheCommittedFileByteForByte) {
    std::ifstream file(std::string(VELARKIN_SOURCE_DIR) + "/data/campaign/index.json", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string committed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(game::race::campaign_text(), committed);
}

// What the client's campaign list and its players rely on in the shipped text.
TEST(CampaignIndex, BuiltInTextKeepsItsPromises) {
    const auto document = nlohmann::json::parse(game::race::campaign_text());
    const auto& maps = document.at("maps");
    std::set<std::string> ids, names;
    std::size_t three_checkpoints = 0;
    for (const auto& map : maps) {
        const std::string id = map.at("id");
        SCOPED_TRACE(id);
        EXPECT_EQ(map.size(), 15u);
        EXPECT_EQ(map.at("folder"), "campaign/" + id);
        EXPECT_GE(map.at("author_ms").get<int>(), 16960);
        EXPECT_LE(map.at("author_ms").get<int>(), 74532);
        EXPECT_LE(map.at("author_ms").get<int>(), map.at("gold_ms").get<int>());
        EXPECT_LE(map.at("gold_ms").get<int>(), map.at("silver_ms").get<int>());
        EXPECT_LE(map.at("silver_ms").get<int>(), map.at("bronze_ms").get<int>());
        if (map.at("checkpoints") == 3) ++three_checkpoints;
        ids.insert(id);
        names.insert(map.at("name").get<std::string>());
    }
    EXPECT_EQ(ids.size(), maps.size());
    EXPECT_EQ(names.size(), maps.size());
    EXPECT_EQ(three_checkpoints, 1u);

    EXPECT_EQ(maps.front(), nlohmann::json::parse(R"({
        "id": "0001", "name": "First Light", "folder": "campaign/0001", "difficulty": "easy",
        "author_ms": 29293, "gold_ms": 30987, "silver_ms": 34329, "bronze_ms": 39359, "checkpoints": 0,
        "length": "short", "style": "speedfun", "theme": "stadium", "light": "alien", "fog": "violet",
        "finish_share": 0.347})"));
    const auto octane =
        std::find_if(maps.begin(), maps.end(), [](const auto& m) { return m.at("id") == "0188"; });
    ASSERT_NE(octane, maps.end());
    EXPECT_EQ(*octane, nlohmann::json::parse(R"({
        "id": "0188", "name": "Octane", "folder": "campaign/0188", "difficulty": "medium",
        "author_ms": 74474, "gold_ms": 77812, "silver_ms": 82772, "bronze_ms": 91087, "checkpoints": 3,
        "length": "long", "style": "ice", "theme": "snow", "light": "noon", "fog": "preset",
        "finish_share": 0.286})"));
}

TEST(CampaignIndex, ReadsOnlyWhatTheRaceRulesNeed) {
    const Index index = game::race::parse_index(R"({"maps": [
        {"id": "0002", "author_ms": 31000, "difficulty": "hard", "name": "Spare", "light": 7},
        {"difficulty": "easy", "author_ms": 0, "id": "0001"}], "version": 3})");
    ASSERT_EQ(index.maps.size(), 2u);
    EXPECT_EQ(index.maps[0], (IndexMap{"0002", "hard", 31000}));
    EXPECT_EQ(index.maps[1], (IndexMap{"0001", "easy", 0}));
    EXPECT_TRUE(game::race::parse_index(R"({"maps": []})").maps.empty());
}

TEST(CampaignIndex, ATextThatDoesNotReadStopsTheProgram) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {R"({"maps": [)", "parse error"},
        {R"([])", "the text is not a JSON object"},
        {R"({"tracks": []})", "it has no \"maps\" array"},
        {R"({"maps": {}})", "it has no \"maps\" array"},
        {R"({"maps": [3]})", "entry 0 of \"maps\" is not an object"},
        {R"({"maps": [{"author_ms": 1, "difficulty": "easy"}]})", "entry 0 of \"maps\" has no text \"id\""},
        {R"({"maps": [{"id": 1, "author_ms": 1, "difficulty": "easy"}]})",
         "entry 0 of \"maps\" has no text \"id\""},
        {R"({"maps": [{"id": "a", "author_ms": 1, "difficulty": "easy"}, {"id": "b", "author_ms": -1,
            "difficulty": "easy"}]})",
         "entry 1 of \"maps\" has no whole, non-negative \"author_ms\""},
        {R"({"maps": [{"id": "a", "author_ms": 1.5, "difficulty": "easy"}]})", "\"author_ms\""},
        {R"({"maps": [{"id": "a", "author_ms": 1}]})", "entry 0 of \"maps\" has no text \"difficulty\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = panic_message([&] { game::race::parse_index(c.text); });
        EXPECT_TRUE(message.starts_with("release/campaign/campaign.json does not parse: ")) << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

TEST(TierLists, AreSortedByIdWhateverTheIndexOrder) {
    Index index;
    const char* rows[][2] = {{"0009", "easy"},   {"0003", "medium"},  {"0002", "easy"}, {"0005", "hard"},
                             {"0004", "expert"}, {"0008", "extreme"}, {"0001", "Easy"}, {"0006", "extreme"},
                             {"0007", "medium"}, {"0010", "easy"},    {"0011", "bonus"}};
    for (const auto& row : rows) index.maps.push_back(IndexMap{row[0], row[1], 30000});
    const TierLists expected = {
        {"0002", "0009", "0010"}, {"0003", "0007"}, {"0005"}, {"0004"}, {"0006", "0008"}};
    EXPECT_EQ(circuit::tracks_by_tier(index), expected);  // "Easy" and "bonus" are in no tier
}

TEST(TierLists, ATierWithoutTracksStopsTheProgramNamingTheFirst) {
    Index index;
    EXPECT_EQ(panic_message([&] { circuit::tracks_by_tier(index); }),
              "the campaign has no easy track, so a circuit of the day cannot be picked");
    for (const char* tier : {"easy", "medium", "expert"}) index.maps.push_back(IndexMap{"0001", tier, 1});
    EXPECT_EQ(panic_message([&] { circuit::tracks_by_tier(index); }),
              "the campaign has no hard track, so a circuit of the day cannot be picked");
}

TEST(TierNames, OnlyExactNamesAreTiers) {
    using game::race::tier_votes::tier_named;
    EXPECT_EQ(tier_named("easy"), 0u);
    EXPECT_EQ(tier_named("medium"), 1u);
    EXPECT_EQ(tier_named("hard"), 2u);
    EXPECT_EQ(tier_named("expert"), 3u);
    EXPECT_EQ(tier_named("extreme"), 4u);
    for (const char* word : {"Easy", "EXTREME", "", "easy ", "insane"}) {
        EXPECT_FALSE(tier_named(word).has_value()) << word;
    }
}

}  // namespace
