// The HUD's composed texts: the running time, the loading line, the seconds
// left before a run and the award headline.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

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

TEST(HudTexts, AssistValuesReadFullOnOffAndPercent) {
    struct Case {
        float cap;
        const char* text;
    };
    for (const Case& c : {Case{0.9994f, "full"}, Case{0.995f, "100%"}, Case{0.5f, "50%"}, Case{0.005f, "1%"},
                          Case{std::numeric_limits<float>::quiet_NaN(), "0%"}, Case{1e20f, "full"}}) {
        game::race::AssistChange a;
        a.throttle_cap = c.cap;
        EXPECT_EQ(assist_rows(a, false)[0].value, c.text) << c.cap;
    }
    game::race::AssistChange a;
    a.handbrake_strength = 1e20f;  // saturates instead of overflowing
    a.half_steer_speed = 25.0f;
    const std::vector<AssistRow> metric = assist_rows(a, false);
    ASSERT_EQ(metric.size(), 10u);
    EXPECT_EQ(metric[3].value, "2147483647%");
    EXPECT_EQ(metric[2], (AssistRow{"Automatic clutch", "off"}));
    EXPECT_EQ(metric[7], (AssistRow{"Steering halved at", "90 km/h"}));
    EXPECT_EQ(assist_rows(a, true)[7].value, "56 mph");
    EXPECT_EQ(metric[9].label, "Stick response");
}

TEST(HudTexts, TheAssistsPanelShortAndDetailed) {
    EXPECT_EQ(assists_text({}, 0, false, false, "F3"),
              "The controls this run was driven with were not saved");
    std::vector<game::race::AssistChange> changes(2);
    changes[1].tick = 100;
    changes[1].throttle_cap = 0.5f;
    EXPECT_EQ(assists_text(changes, 50, false, false, "F3"),
              "Throttle cap full   Steer cap full   Automatic clutch off\nF3 shows everything this run was "
              "driven with");
    EXPECT_EQ(assists_text(changes, 100, false, false, "F3").substr(0, 16), "Throttle cap 50%");

    const std::string detailed = assists_text(changes, 300, true, false, "F3");
    EXPECT_TRUE(
        detailed.starts_with("DRIVEN WITH                at the start   now\n"
                             "Throttle cap               full           50%\n"))
        << detailed;
    EXPECT_NE(detailed.find("\nChanges during the run\non the grid  Throttle cap 50%\n"), std::string::npos)
        << detailed;
    EXPECT_TRUE(detailed.ends_with("\nF3 closes this"));

    // A change at tick 440 lies 200 ticks into the race.
    changes[1].tick = 440;
    EXPECT_NE(assists_text(changes, 500, true, false, "F3").find("0:01.0000    Throttle cap 50%"),
              std::string::npos);

    // A single setting changed nothing.
    EXPECT_NE(assists_text(std::span(changes).first(1), 0, true, false, "F3")
                  .find("\nNothing changed during the run\n"),
              std::string::npos);

    // Thirteen settings make twelve changes: ten shown, two more counted.
    std::vector<game::race::AssistChange> many(13);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i].tick = std::uint32_t(i * 300);
        many[i].auto_clutch = i % 2 == 1;
    }
    const std::string long_text = assists_text(many, 0, true, false, "F3");
    EXPECT_NE(long_text.find("\nand 2 more\n"), std::string::npos) << long_text;
    std::size_t shown = 0;
    for (std::size_t at = long_text.find("Automatic clutch o"); at != std::string::npos;
         at = long_text.find("Automatic clutch o", at + 1))
        ++shown;
    EXPECT_EQ(shown, 10u);  // the change lines; the table pads its label
}

}  // namespace
}  // namespace client::hud
