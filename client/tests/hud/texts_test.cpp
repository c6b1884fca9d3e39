// The HUD's composed texts: the running time, the loading line, the seconds
// left before a run and the award headline.
#include <gtest/gtest.h>

#include <string>

#include "client/hud/texts.hpp"

namespace client::hud {
namespace {

TEST(HudTexts, TheRunningTimeShowsTenths) {
    struct Case {
        std::uint64_t units;
        const char* text;
    };
    for (const Case& c : {Case{653000, "1:05.3"}, Case{0, "0:00.0"}, Case{600000, "1:00.0"},
                          Case{9999, "0:00.9"}, Case{36000000, "60:00.0"}, Case{599999, "0:59.9"}}) {
        EXPECT_EQ(format_running(c.units), c.text) << c.units;
    }
}

TEST(HudTexts, LoadingDotsCycleEvery1Point4Seconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "Loading   "}, Case{0.5f, "Loading.  "}, Case{0.8f, "Loading.. "},
                          Case{1.1f, "Loading..."}, Case{1.5f, "Loading   "}, Case{-3.0f, "Loading   "},
                          // Saturated to the largest count first: three dots.
                          Case{1e30f, "Loading..."}}) {
        EXPECT_EQ(loading_dots(c.seconds), c.text) << c.seconds;
    }
}

TEST(HudTexts, SecondsLeftRoundUpAndNeverOverflow) {
    struct Case {
        std::uint64_t tick;
        float wait;
        std::uint64_t left;
    };
    for (const Case& c : {Case{0, 0, 2}, Case{200, 0, 1}, Case{240, 0, 0}, Case{300, 2.5f, 3},
                          Case{300, -4, 0}, Case{0, 1.0f, 3}}) {
        EXPECT_EQ(count_left(c.tick, c.wait), c.left) << c.tick << " " << c.wait;
    }
    // A wait no room would send saturates instead of stopping the game.
    EXPECT_EQ(count_left(0, 1e30f), std::numeric_limits<std::uint64_t>::max() / 200 + 1);
}

TEST(HudTexts, AwardHeadlines) {
    struct Case {
        Award award;
        std::optional<std::string> headline;
    };
    for (const Case& c :
         {Case{{1u, 3}, "WORLD RECORD"}, Case{{2u, 3}, "GOLD MEDAL"}, Case{{2u, 0}, std::nullopt},
          Case{{std::nullopt, 1}, "BRONZE MEDAL"}, Case{{std::nullopt, 2}, "SILVER MEDAL"},
          Case{{std::nullopt, 4}, "AUTHOR MEDAL"}, Case{{1u, 0}, "WORLD RECORD"}}) {
        EXPECT_EQ(award_headline(c.award), c.headline);
    }
}

}  // namespace
}  // namespace client::hud
