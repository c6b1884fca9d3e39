#include "client/content/cups.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "client/content/campaign.hpp"
#include "client/tests/content/content_support.hpp"
#include "common/tests/support/panic_text.hpp"

namespace client::content {
namespace {

using content::campaign::Likes;
using content::campaign::LikesMap;

TEST(Cups, LikeScoresAreTheWilsonLowerBound) {
    struct Case {
        std::uint32_t up, down;
        double score;
    };
    const Case cases[] = {
        {1, 0, 0.20654329147389294},
        {10, 0, 0.7224598312333834},
        {5, 5, 0.2365895936154873},
        {3, 1, 0.30063605244263664},
        {1, 1, 0.09452865480086611},
        {0, 0, 0.0},
        {0, 1, 0.0},
        {0, 4294967295u, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(content::campaign::like_score({c.up, c.down}), c.score) << c.up << "/" << c.down;
    const double most = content::campaign::like_score({4294967295u, 4294967295u});
    EXPECT_GT(most, 0.49);
    EXPECT_LT(most, 0.5);
}

TEST(Cups, WithoutLikesEachTierIsOneCupInNameOrder) {
    const auto& maps = content::campaign::maps();
    const auto cups = content::campaign::ranked_cups({});
    ASSERT_EQ(cups.size(), 5u);
    const std::size_t sizes[] = {30, 32, 33, 32, 32};
    std::vector<bool> seen(maps.size(), false);
    for (std::uint32_t t = 0; t < 5; ++t) {
        EXPECT_EQ(cups[t].tier, t);
        EXPECT_EQ(cups[t].tracks.size(), sizes[t]);
        for (std::size_t i = 0; i < cups[t].tracks.size(); ++i) {
            const auto track = cups[t].tracks[i];
            EXPECT_EQ(maps[track].difficulty, content::campaign::tier_names[t]);
            EXPECT_FALSE(seen[track]);
            seen[track] = true;
            if (i > 0) {
                // Byte order of the lower-cased names: "ice rink" before "icewall".
                std::string a = maps[cups[t].tracks[i - 1]].name, b = maps[track].name;
                std::transform(a.begin(), a.end(), a.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                std::transform(b.begin(), b.end(), b.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                EXPECT_LT(a, b);
            }
        }
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 159);
}

TEST(Cups, LikesPutTheBestLikedFirstAndTiesKeepNameOrder) {
    const auto& maps = content::campaign::maps();
    const auto plain = content::campaign::ranked_cups({});
    const auto& easy = plain[0].tracks;
    const std::string& last = maps[easy.back()].id;
    const std::string& next_last = maps[easy[easy.size() - 2]].id;
    LikesMap likes{{last, Likes{10, 0}},
                   {next_last, Likes{1, 0}},
                   {maps[easy[0]].id, Likes{0, 50}},
                   {"0007", Likes{100, 0}},
                   {"night_loop", Likes{4294967295u, 4294967295u}}};
    const auto ranked = content::campaign::ranked_cups(likes);
    ASSERT_EQ(ranked[0].tracks.size(), easy.size());
    EXPECT_EQ(ranked[0].tracks[0], easy.back());
    EXPECT_EQ(ranked[0].tracks[1], easy[easy.size() - 2]);
    // The rest, disliked or unrated, all score 0 and keep their name order.
    EXPECT_TRUE(
        std::equal(ranked[0].tracks.begin() + 2, ranked[0].tracks.end(), easy.begin(), easy.end() - 2));
    for (std::size_t t = 1; t < 5; ++t) EXPECT_EQ(ranked[t], plain[t]);
}

TEST(Cups, ReRankingSwapsOnlyAnotherOrder) {
    const auto& maps = content::campaign::maps();
    const auto before = content::campaign::cups_now();
    EXPECT_EQ(*before, content::campaign::ranked_cups({}));
    {
        content_tests::LogLines log;
        // Equal likes for every track change no order.
        LikesMap even;
        for (const auto& map : maps) even[map.id] = Likes{2, 1};
        EXPECT_FALSE(content::campaign::rank_cups(even));
        EXPECT_EQ(content::campaign::cups_now(), before);
        EXPECT_TRUE(log.lines().empty());
    }
    const auto last = before->front().tracks.back();
    content_tests::LogLines log;
    EXPECT_TRUE(content::campaign::rank_cups({{maps[last].id, Likes{3, 0}}}));
    EXPECT_TRUE(log.has("the cups are ranked by the drivers' likes again"));
    EXPECT_EQ(content::campaign::cups_now()->front().tracks.front(), last);
    EXPECT_EQ(content::campaign::cup_of(last), (std::pair<std::size_t, std::size_t>{0, 0}));
    // The list taken before stays whole for its reader.
    EXPECT_EQ(before->front().tracks.back(), last);
    EXPECT_TRUE(content::campaign::rank_cups({}));
    EXPECT_EQ(*content::campaign::cups_now(), *before);
}

TEST(Cups, ATracksPlaceAndTheNextInItsCup) {
    const auto cups = content::campaign::cups_now();
    for (std::size_t c = 0; c < cups->size(); ++c) {
        const auto& tracks = (*cups)[c].tracks;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            EXPECT_EQ(content::campaign::cup_of(tracks[i]), (std::pair<std::size_t, std::size_t>{c, i}));
            const auto next = content::campaign::next_in_cup(tracks[i]);
            if (i + 1 < tracks.size()) {
                EXPECT_EQ(next, tracks[i + 1]);
            } else {
                EXPECT_FALSE(next);
            }
        }
    }
    EXPECT_EQ(common::testing::panic_text([] { content::campaign::cup_of(159); }),
              "campaign track 159 is in no cup");
    EXPECT_EQ(common::testing::panic_text([] { content::campaign::next_in_cup(4000000000u); }),
              "campaign track 4000000000 is in no cup");
}

TEST(Cups, SearchMatchesSearchKeysInCupOrder) {
    const auto& maps = content::campaign::maps();
    const auto cups = content::campaign::cups_now();
    std::vector<std::uint32_t> walk;
    for (const auto& cup : *cups) walk.insert(walk.end(), cup.tracks.begin(), cup.tracks.end());
    EXPECT_EQ(content::campaign::search(""), walk);
    EXPECT_EQ(content::campaign::search("'!?"), walk);
    EXPECT_TRUE(content::campaign::search("0001").empty());
    EXPECT_TRUE(content::campaign::search("no such track anywhere").empty());
    for (const char* text : {"light", "LIGHT", "l-i-g-h-t", "first light"}) {
        SCOPED_TRACE(text);
        const auto found = content::campaign::search(text);
        ASSERT_FALSE(found.empty());
        const std::string key = content::map_names::key(text);
        std::vector<std::uint32_t> expected;
        for (const auto track : walk) {
            if (content::map_names::key(maps[track].name).find(key) != std::string::npos)
                expected.push_back(track);
        }
        EXPECT_EQ(found, expected);
        EXPECT_NE(std::find(found.begin(), found.end(), 0u), found.end());  // First Light
    }
}

}  // namespace
}  // namespace client::content

namespace client::content {
namespace {

std::vector<std::string> names_of(const std::vector<std::uint32_t>& tracks) {
    std::vector<std::string> names;
    for (const auto track : tracks) names.push_back(content::campaign::maps()[track].name);
    return names;
}

TEST(Cups, TheLikesFreeCupsOfTheShippedCampaign) {
    const auto cups = content::campaign::ranked_cups({});
    const auto& maps = content::campaign::maps();
    const auto& easy = cups[0].tracks;
    ASSERT_GE(easy.size(), 3u);
    EXPECT_EQ(maps[easy[0]].id, "0134");
    EXPECT_EQ(maps[easy[1]].id, "0030");
    EXPECT_EQ(maps[easy[2]].id, "0159");
    EXPECT_EQ(names_of({easy[0], easy[1], easy[2]}),
              (std::vector<std::string>{"Amber", "Block Party", "Bobbin"}));
    EXPECT_EQ(maps[easy.back()].id, "0118");
    EXPECT_EQ(maps[easy.back()].name, "Zenith");
    EXPECT_EQ(maps[cups[1].tracks.front()].id, "0185");
    EXPECT_EQ(maps[cups[1].tracks.front()].name, "Atlas");
}

TEST(Cups, SearchingTheShippedCampaign) {
    const std::vector<std::string> light = {"First Light", "Crow's Flight", "First Flight", "Last Light"};
    EXPECT_EQ(names_of(content::campaign::search("light")), light);
    EXPECT_EQ(names_of(content::campaign::search("LIGHT")), light);
    EXPECT_EQ(
        names_of(content::campaign::search("ice")),
        (std::vector<std::string>{"Ice Shelf", "Thin Ice", "Ice Rink", "Ice Canal", "Icewall", "Solstice"}));
    EXPECT_TRUE(content::campaign::search("0001").empty());
}

}  // namespace
}  // namespace client::content
