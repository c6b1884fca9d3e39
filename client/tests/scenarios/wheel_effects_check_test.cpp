// The wheel-effect verdicts over recorded facts: particles of each wanted
// surface and stream, spray in water, metres of tyre marks on each wanted
// surface, and the effect notice the HUD showed. Each case is one assertion
// over small statistics, judged with a finished run on screen.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/scenario/catalogue.hpp"
#include "client/scenario/check.hpp"

namespace wheel_effects_check {

using namespace client::scenario;
using client::effects::wheel_effects::FxStats;
using client::effects::wheel_effects::Stream;
using game::track::SurfaceKind;

Assertion wanted_particles(std::vector<std::pair<std::string_view, std::string_view>> pairs) {
    Assertion a = plain(AssertionKind::WheelEffects);
    a.wheel_effects = std::move(pairs);
    return a;
}

Assertion wanted_marks(std::vector<std::string_view> surfaces) {
    Assertion a = plain(AssertionKind::TyreMarks);
    a.surfaces = std::move(surfaces);
    return a;
}

FxStats thrown(std::uint32_t dirt_dust, std::uint32_t gravel_debris) {
    FxStats stats;
    stats.add(SurfaceKind::Dirt, Stream::Dust, dirt_dust);
    stats.add(SurfaceKind::Gravel, Stream::Bits, gravel_debris);
    return stats;
}

FxStats sprayed(std::uint32_t spray) {
    FxStats stats;
    stats.water[static_cast<std::size_t>(Stream::Splatter)] = spray;
    return stats;
}

FxStats marked(float dirt, float snow) {
    FxStats stats;
    stats.mark_metres[static_cast<std::size_t>(SurfaceKind::Dirt)] = dirt;
    stats.mark_metres[static_cast<std::size_t>(SurfaceKind::Snow)] = snow;
    return stats;
}

ScenarioFacts with_stats(std::optional<FxStats> stats) {
    ScenarioFacts facts;
    facts.fx_stats = std::move(stats);
    return facts;
}

ScenarioFacts with_notices(std::set<std::pair<std::string, std::string>> notices) {
    ScenarioFacts facts;
    facts.hud.notices = std::move(notices);
    return facts;
}

game::race::RunState finished() {
    game::race::RunState run;
    run.phase = game::race::Phase::Finished;
    run.passed.assign(3, true);
    run.finish_time = game::race::RaceTime{180000};
    return run;
}

TEST(WheelEffectsCheck, JudgesParticlesSprayMarksAndNoticesByTheirThresholds) {
    const Assertion dust_and_debris = wanted_particles({{"Dirt", "Dust"}, {"Gravel", "Debris"}});
    const Assertion dirt_and_snow = wanted_marks({"Dirt", "Snow"});
    const Assertion overdrive = with_text(AssertionKind::EffectExplained, "Overdrive");
    const std::string made = "dirt: dust 10, marks 0 m. gravel: debris 10, marks 0 m";
    struct Case {
        const char* what;
        Assertion assertion;
        ScenarioFacts facts;
        bool passed;
        std::string message;
    };
    const std::vector<Case> cases{
        {"ten of each pair pass", dust_and_debris, with_stats(thrown(10, 10)), true,
         "WheelEffects: at least 10 of each wanted, short: []. Made: " + made},
        {"nine of one pair fail", dust_and_debris, with_stats(thrown(10, 9)), false,
         "WheelEffects: at least 10 of each wanted, short: [gravel debris 9]. Made: dirt: dust 10, marks 0 "
         "m. gravel: debris 9, marks 0 m"},
        {"no statistics are zeros", dust_and_debris, with_stats(std::nullopt), false,
         "WheelEffects: at least 10 of each wanted, short: [dirt dust 0, gravel debris 0]. Made: no wheel "
         "effects"},
        {"particles of another stream do not count", wanted_particles({{"Dirt", "Debris"}}),
         with_stats(thrown(40, 40)), false,
         "WheelEffects: at least 10 of each wanted, short: [dirt debris 0]. Made: dirt: dust 40, marks 0 m. "
         "gravel: debris 40, marks 0 m"},
        {"ten in water pass", plain(AssertionKind::WadingSpray), with_stats(sprayed(10)), true,
         "WadingSpray: 10 particles of spray thrown up in water, at least 10 wanted. Made: in water: spray "
         "10"},
        {"nine in water fail", plain(AssertionKind::WadingSpray), with_stats(sprayed(9)), false,
         "WadingSpray: 9 particles of spray thrown up in water, at least 10 wanted. Made: in water: spray 9"},
        {"exactly two metres pass", dirt_and_snow, with_stats(marked(2.0f, 35.5f)), true,
         "TyreMarks: at least 2 m on each wanted surface, short: []"},
        {"a little under two metres fails", dirt_and_snow, with_stats(marked(1.94f, 0.0f)), false,
         "TyreMarks: at least 2 m on each wanted surface, short: [dirt 1.9 m, snow 0.0 m]"},
        {"the notice within longer texts passes", overdrive,
         with_notices(
             {{"TURBO  OVERDRIVE", "TURBO: forward kick\nOVERDRIVE: 60% more engine power for 4 s"}}),
         true,
         "EffectExplained: wanted \"OVERDRIVE\" over \"60% more engine power for 4 s\", the HUD showed "
         "{(\"TURBO  OVERDRIVE\", \"TURBO: forward kick\\nOVERDRIVE: 60% more engine power for 4 s\")}"},
        {"the title without its explanation fails", overdrive,
         with_notices(
             {{"OVERDRIVE", "60% more engine power"}, {"TURBO", "forward kick that fades over 2 s"}}),
         false,
         "EffectExplained: wanted \"OVERDRIVE\" over \"60% more engine power for 4 s\", the HUD showed "
         "{(\"OVERDRIVE\", \"60% more engine power\"), (\"TURBO\", \"forward kick that fades over 2 s\")}"},
        {"no notice fails",
         overdrive,
         {},
         false,
         "EffectExplained: wanted \"OVERDRIVE\" over \"60% more engine power for 4 s\", the HUD showed {}"},
    };
    const game::race::RunState run = finished();
    for (const Case& c : cases) {
        const Judged judged = judge({c.assertion}, c.facts, &run);
        const std::string line = std::string(c.passed ? "[ASSERT:PASS] " : "[ASSERT:FAIL] ") + c.message;
        EXPECT_EQ(judged.lines,
                  (std::vector<std::string>{line, c.passed ? "[RESULT] PASS" : "[RESULT] FAIL"}))
            << c.what;
        EXPECT_EQ(judged.failure, c.passed ? std::nullopt : std::optional<std::string>(c.message)) << c.what;
    }
}

TEST(WheelEffectsCheck, WithoutARunOnScreenNoneIsJudged) {
    const std::vector<Assertion> assertions{
        wanted_particles({{"Snow", "Dust"}}), plain(AssertionKind::WadingSpray),
        with_text(AssertionKind::EffectExplained, "Overdrive"), wanted_marks({"Turf"})};
    const Judged judged = judge(assertions, with_stats(thrown(100, 100)), nullptr);
    EXPECT_EQ(judged.lines, (std::vector<std::string>{
                                "[ASSERT:FAIL] WheelEffects([(Snow, Dust)]): no run on screen to check",
                                "[ASSERT:FAIL] WadingSpray: no run on screen to check",
                                "[ASSERT:FAIL] EffectExplained(Overdrive): no run on screen to check",
                                "[ASSERT:FAIL] TyreMarks([Turf]): no run on screen to check",
                                "[RESULT] FAIL",
                            }));
}

}  // namespace wheel_effects_check
