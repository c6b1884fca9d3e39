// The car-look walk and its check: the eight looks are valid styles, the
// walk dresses and photographs each on its timeline, and `car_looks_live`
// names every way the car was not drawn as asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "client/scenario/car_looks.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/check.hpp"
#include "game/wire/style/style_check.hpp"
#include "game/wire/style/style_tables.hpp"

namespace client::scenario {
namespace car_look_walk_test {

// What a car that wears every look exactly would report.
DrawnLooks worn(const CarLook& look) {
    const auto number = [](const auto& table, std::string_view name) {
        return static_cast<std::uint32_t>(std::find(table.begin(), table.end(), name) - table.begin());
    };
    DrawnLooks d;
    d.finish = number(game::wire::style::PAINT_FINISHES, look.style.paint_finish);
    d.pattern = number(game::wire::style::PAINT_PATTERNS, look.style.pattern);
    d.lower_band = static_cast<float>(look.style.lower_band_percent) / 100.0f;
    d.upper_band = static_cast<float>(look.style.upper_band_percent) / 100.0f;
    d.decals_bound = !look.style.decals.empty();
    d.underglow = look.style.underglow_color.has_value();
    d.flags = look.style.car_flag == "off" ? 0 : (look.style.flag_side == "both" ? 2 : 1);
    return d;
}

std::vector<std::pair<DrawnLooks, std::string>> all_worn(const std::string& country) {
    std::vector<std::pair<DrawnLooks, std::string>> seen;
    for (const CarLook& look : car_looks()) seen.emplace_back(worn(look), country);
    return seen;
}

TEST(CarLooks, EightValidLooksInTheirOrderCoverTheFeatures) {
    const std::vector<CarLook> looks = car_looks();
    std::vector<std::string> names;
    bool pulse = false, flag = false, both = false;
    std::set<std::uint8_t> shapes, projections;
    for (const CarLook& look : looks) {
        names.emplace_back(look.name);
        EXPECT_EQ(game::wire::style::check(look.style), std::nullopt) << look.name;
        pulse = pulse || look.style.underglow_style == "pulse";
        flag = flag || look.style.car_flag != "off";
        both = both || look.style.flag_side == "both";
        for (const auto& d : look.style.decals) {
            shapes.insert(d.shape);
            projections.insert(d.projection);
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"stripes", "roundels", "flames", "camo", "chrome", "chameleon",
                                               "sponsors", "tiger"}));
    EXPECT_TRUE(pulse && flag && both);
    EXPECT_EQ(projections.size(), 6u) << "every projection";
    EXPECT_EQ(looks[6].style.decals.size(), 7u) << "seven sponsor logos";
}

TEST(CarLooks, TheCheckNamesEveryDifference) {
    const std::vector<CarLook> looks = car_looks();
    struct Case {
        const char* what;
        std::vector<std::pair<DrawnLooks, std::string>> seen;
        bool passed;
        std::string message;
    };
    auto cut = all_worn("GB");
    cut.resize(3);
    auto bands = all_worn("GB");
    bands[3].first.lower_band = 0.37f;  // camo asks 0 %
    // stripes asks 37 %: a drawn 0.37 agrees, 0.3702 is off.
    auto banded = all_worn("GB");
    banded[0].first.lower_band = 0.37f;
    auto off_band = all_worn("GB");
    off_band[0].first.lower_band = 0.3702f;
    auto finish = all_worn("GB");
    finish[2].first.finish = 0;
    auto decals = all_worn("GB");
    decals[6].first.decals_bound = false;
    auto glow = all_worn("GB");
    glow[4].first.underglow = false;
    const std::vector<Case> cases{
        {"all worn", all_worn("GB"), true, "CarLooksLive: 8 looks, every one worn at once"},
        {"cut short", cut, false, "CarLooksLive: 3 looks, 3 looks seen of 8"},
        {"within the band tolerance", banded, true, "CarLooksLive: 8 looks, every one worn at once"},
        {"a band a fifth of a permille off", off_band, false,
         "CarLooksLive: 8 looks, stripes drawn with bands 0.3702 and 0.55, not (0.37, 0.55)"},
        {"a band off", bands, false,
         "CarLooksLive: 8 looks, camo drawn with bands 0.37 and 0.0, not (0.0, 0.0)"},
        {"a finish off", finish, false,
         "CarLooksLive: 8 looks, flames drawn with finish 0 and pattern 8, not 3 and 8"},
        {"no decal picture", decals, false,
         "CarLooksLive: 8 looks, sponsors has 7 decals but its decal picture bound is false"},
        {"no underglow", glow, false,
         "CarLooksLive: 8 looks, chrome underglow false when the look asks true"},
        // An unknown country wants no flag, whatever the look asks.
        {"flags for an unknown country", all_worn("XX"), false,
         "CarLooksLive: 8 looks, chrome flies 2 flags when the look asks small on the both side for country "
         "\"XX\"; chameleon flies 1 flags when the look asks big on the left side for country \"XX\""},
    };
    for (const Case& c : cases) {
        const auto [passed, message] = car_looks_live(c.seen);
        EXPECT_EQ(passed, c.passed) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

TEST(CarLooks, ThreeLooksTakeEighteenShotsThenTheWalkIsDone) {
    std::vector<CarLook> looks = car_looks();
    looks.resize(3);
    CarLookFacts facts;
    std::vector<std::string> put_on, shots;
    std::vector<float> shot_at;
    float now = 0.0f;
    const CarLookHooks hooks{
        .put_on = [&](const game::wire::style::CarStyle& s) { put_on.push_back(s.paint_finish); },
        .drawn = [&] { return worn(looks[facts.index]); },
        .race_flag = [] { return std::string("SE"); },
        .photograph =
            [&](const std::string& name) {
                shots.push_back(name);
                shot_at.push_back(now);
            },
    };
    std::vector<float> done_at;
    for (; now < 60.0f; now += 0.25f)
        if (car_look_walk(facts, looks, now, hooks)) done_at.push_back(now);
    EXPECT_EQ(put_on, (std::vector<std::string>{"gloss", "gloss", "metallic"}));
    ASSERT_EQ(shots.size(), 18u);
    EXPECT_EQ(shots.front(), "looks_stripes");
    EXPECT_EQ(shots.back(), "looks_flames");
    // 1, 3, 5, 7, 9 and 11 s after the first look went on at 0 s.
    EXPECT_EQ(std::vector<float>(shot_at.begin(), shot_at.begin() + 6),
              (std::vector<float>{1.0f, 3.0f, 5.0f, 7.0f, 9.0f, 11.0f}));
    ASSERT_EQ(done_at.size(), 1u) << "the walk is done once";
    EXPECT_EQ(done_at.front(), shot_at.back());
    ASSERT_EQ(facts.seen.size(), 3u);
    EXPECT_EQ(facts.seen[2].second, "SE");
    EXPECT_EQ(facts.seen[2].first.finish, 3u);
    EXPECT_EQ(car_looks_live(facts.seen).second, "CarLooksLive: 3 looks, 3 looks seen of 8");

    ScenarioFacts scenario;
    scenario.car_looks.seen = all_worn("SE");
    const Judged judged = judge({plain(AssertionKind::CarLooksLive)}, scenario, nullptr);
    EXPECT_EQ(judged.lines.front(), "[ASSERT:PASS] CarLooksLive: 8 looks, every one worn at once");
}

TEST(CarLooks, ALookWithDecalsWaitsForItsPaintedPicture) {
    std::vector<CarLook> looks = car_looks();
    looks.erase(looks.begin(), looks.begin() + 6);  // sponsors (7 decals), tiger
    looks.resize(1);
    // The picture comes at `ready` s; never, when it is past the wait.
    for (const float ready : {0.5f, 4.0f, 100.0f}) {
        CarLookFacts facts;
        std::vector<float> shot_at;
        float now = 0.0f;
        const CarLookHooks hooks{
            .put_on = [](const game::wire::style::CarStyle&) {},
            .drawn =
                [&] {
                    DrawnLooks d = worn(looks[facts.index]);
                    d.decals_bound = now >= ready;
                    return d;
                },
            .race_flag = [] { return std::string("SE"); },
            .photograph = [&](const std::string&) { shot_at.push_back(now); },
        };
        for (; now < 120.0f; now += 0.25f) car_look_walk(facts, looks, now, hooks);
        ASSERT_EQ(shot_at.size(), 6u) << ready;
        const float first = std::max(1.0f, std::min(ready, DECAL_PICTURE_WAIT_SECS));
        EXPECT_EQ(shot_at.front(), first) << ready;
        EXPECT_EQ(shot_at.back(), first + 10.0f) << "the shots keep their spacing from the first";
        ASSERT_EQ(facts.seen.size(), 1u);
        EXPECT_EQ(facts.seen[0].first.decals_bound, ready < DECAL_PICTURE_WAIT_SECS) << ready;
    }
}

// The walk goes by the wall clock, and at clock rate 1 the run's ticks go
// no faster: even with every decal picture kept waiting to the end of its
// wait and the ticks keeping the wall clock's pace exactly, the eight looks
// are done before the limit.
TEST(CarLooks, TheLongestWalkEndsBeforeTheTickLimit) {
    const std::vector<CarLook> looks = car_looks();
    const std::vector<Scenario> table = scenarios();
    const auto scenario =
        std::find_if(table.begin(), table.end(), [](const Scenario& s) { return s.name == "car_looks"; });
    ASSERT_NE(scenario, table.end());
    EXPECT_EQ(scenario->ticks, car_looks_limit_ticks());
    // Six looks with decals at 40 s, two without at 11 s.
    EXPECT_EQ(longest_car_look_walk_secs(looks), 262.0f);
    EXPECT_EQ(car_looks_limit_ticks(), 52'400u + 1'000u);

    CarLookFacts facts;
    const CarLookHooks hooks{
        .put_on = [](const game::wire::style::CarStyle&) {},
        .drawn =
            [&] {
                DrawnLooks d = worn(looks[facts.index]);
                d.decals_bound = false;
                return d;
            },
        .race_flag = [] { return std::string("SE"); },
        .photograph = [](const std::string&) {},
    };
    // A frame every 7 ticks, the first look put on at the first.
    std::optional<std::uint64_t> done_at;
    for (std::uint64_t tick = 0; tick < scenario->ticks && !done_at; tick += 7)
        if (car_look_walk(facts, looks, static_cast<float>(tick) / 200.0f, hooks)) done_at = tick;
    ASSERT_TRUE(done_at.has_value()) << "the walk was cut by the limit after " << facts.index << " looks";
    EXPECT_GE(*done_at, 52'400u);
    EXPECT_LT(*done_at, 52'400u + 7u * 24u) << "a frame's ticks late at most, three times a look";
    EXPECT_EQ(facts.seen.size(), 8u);
}

}  // namespace car_look_walk_test
}  // namespace client::scenario
