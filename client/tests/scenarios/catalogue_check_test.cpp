// The scenario catalogue and the verdict over recorded facts.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/scenario/catalogue.hpp"
#include "client/scenario/check.hpp"
#include "client/scenario/racing_line.hpp"
#include "common/tests/support/source_dir.hpp"

namespace {

using namespace client::scenario;

TEST(ScenarioCatalogue, ListsTheTableThenTheRoomsAsTheGoldenFile) {
    const std::vector<std::string> names = list_scenarios();
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(names.back(), "rounds_room");
    std::ifstream in(std::filesystem::path(common::testing::source_dir()) /
                     "client/tests/golden/scenario_catalogue.txt");
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);) golden.push_back(line);
    EXPECT_EQ(names, golden);
}

TEST(ScenarioCatalogue, FindsExactNamesOnly) {
    struct Case {
        const char* name;
        bool found;
    };
    for (const Case c : {Case{"idle", true}, Case{"Idle", false}, Case{"rounds_room", true},
                         Case{"lap ", false}, Case{"", false}}) {
        const auto s = get_scenario(c.name);
        EXPECT_EQ(s.has_value(), c.found) << c.name;
        if (s) {
            EXPECT_EQ(s->name, c.name);
        }
    }
    const auto lap = get_scenario("lap");
    ASSERT_TRUE(lap);
    EXPECT_EQ(lap->ticks, 30000u);
    std::vector<std::string> forms;
    for (const Assertion& a : lap->assertions) forms.push_back(debug(a));
    EXPECT_EQ(forms, (std::vector<std::string>{"Connected", "CheckpointsAtLeast(3)", "Finished",
                                               "FinishedUnderSecs(140.0)", "ServerVerified", "ViewClear(0)",
                                               "NoDivergence", "ReplayReproduces"}));
}

game::race::RunState finished_run(std::uint64_t units, std::size_t checkpoints) {
    game::race::RunState run;
    run.phase = game::race::Phase::Finished;
    run.passed.assign(checkpoints, true);
    run.finish_time = game::race::RaceTime{units};
    return run;
}

TEST(ScenarioCheck, JudgesAssertionsInOrderAndKeepsTheFirstFailure) {
    using K = AssertionKind;
    ScenarioFacts verified;
    verified.connected = true;
    verified.server_verified = true;
    verified.server_time = game::race::RaceTime{138035};
    const game::race::RunState run = finished_run(138035, 3);
    game::race::RunState unfinished;
    unfinished.phase = game::race::Phase::Racing;
    ScenarioFacts off_by_one = verified;
    off_by_one.server_time = game::race::RaceTime{138036};

    struct Case {
        const char* what;
        std::vector<Assertion> assertions;
        ScenarioFacts facts;
        const game::race::RunState* run;
        std::vector<std::string> lines;
        std::optional<std::string> failure;
    };
    const std::vector<Case> cases{
        {"no assertions", {}, {}, nullptr, {"[RESULT] PASS"}, std::nullopt},
        {"two failures keep the first",
         {plain(K::Connected), plain(K::NoDivergence), with_count(K::CheckpointsAtLeast, 4)},
         [] {
             ScenarioFacts f;
             f.diverged = false;
             return f;
         }(),
         &run,
         {"[ASSERT:FAIL] Connected: false", "[ASSERT:PASS] NoDivergence: diverged=false",
          "[ASSERT:FAIL] CheckpointsAtLeast: 3 >= 4", "[RESULT] FAIL"},
         "Connected: false"},
        {"no finish is none",
         {with_value(K::FinishedUnderSecs, 140.0f)},
         {},
         &unfinished,
         {"[ASSERT:FAIL] FinishedUnderSecs: none < 140 s", "[RESULT] FAIL"},
         "FinishedUnderSecs: none < 140 s"},
        {"a unit off fails",
         {plain(K::ServerVerified)},
         off_by_one,
         &run,
         {"[ASSERT:FAIL] ServerVerified: Some(true), server time Some(0:13.8036) vs local 0:13.8035",
          "[RESULT] FAIL"},
         "ServerVerified: Some(true), server time Some(0:13.8036) vs local 0:13.8035"},
        {"the same time passes",
         {plain(K::ServerVerified)},
         verified,
         &run,
         {"[ASSERT:PASS] ServerVerified: Some(true), server time Some(0:13.8035) vs local 0:13.8035",
          "[RESULT] PASS"},
         std::nullopt},
        {"verified without a time, no finish",
         {plain(K::ServerVerified)},
         [] {
             ScenarioFacts f;
             f.server_verified = true;
             return f;
         }(),
         &unfinished,
         {"[ASSERT:PASS] ServerVerified: Some(true), server time None vs local none", "[RESULT] PASS"},
         std::nullopt},
        {"verified without a time, a finish",
         {plain(K::ServerVerified)},
         [] {
             ScenarioFacts f;
             f.server_verified = true;
             return f;
         }(),
         &run,
         {"[ASSERT:FAIL] ServerVerified: Some(true), server time None vs local 0:13.8035", "[RESULT] FAIL"},
         "ServerVerified: Some(true), server time None vs local 0:13.8035"},
        {"no run on screen",
         {with_text(K::RoomName, "circuit"), with_value(K::StayedAbove, -0.5f)},
         [] {
             ScenarioFacts f;
             f.room_driver_name = "circuit";
             return f;
         }(),
         nullptr,
         {"[ASSERT:FAIL] RoomName(\"circuit\"): no run on screen to check",
          "[ASSERT:PASS] StayedAbove: min y inf > -0.5", "[RESULT] FAIL"},
         "RoomName(\"circuit\"): no run on screen to check"},
        {"view clear needs judged frames",
         {with_count(K::ViewClear, 0)},
         {},
         &run,
         {"[ASSERT:FAIL] ViewClear: 0 of 0 chase frames looked through the track (first None), 0 would have "
          "unguarded (at least 0 wanted), eye lifted up to 0.00 m, near plane down to 0.00 m",
          "[RESULT] FAIL"},
         "ViewClear: 0 of 0 chase frames looked through the track (first None), 0 would have unguarded (at "
         "least "
         "0 wanted), eye lifted up to 0.00 m, near plane down to 0.00 m"},
    };
    for (const Case& c : cases) {
        const Judged judged = judge(c.assertions, c.facts, c.run);
        EXPECT_EQ(judged.lines, c.lines) << c.what;
        EXPECT_EQ(judged.failure, c.failure) << c.what;
    }
}

TEST(ScenarioRacingLine, TheCampaignPlanIsTheFirstDriveFivePercentSlower) {
    auto pooled = [](std::optional<std::uint64_t> units) {
        game::pilot::Pooled p;
        if (units) p.drive.finish = game::race::RaceTime{*units};
        return p;
    };
    const game::race::RaceTime kept{300000};
    struct Case {
        std::vector<std::optional<std::uint64_t>> times;
        std::optional<std::size_t> chosen;
    };
    for (const Case& c : std::vector<Case>{{{314999, 315000, 320000}, 1},
                                           {{320000, 315000}, 1},
                                           {{std::nullopt, 314999}, std::nullopt},
                                           {{}, std::nullopt}}) {
        std::vector<game::pilot::Pooled> others;
        for (const auto& t : c.times) others.push_back(pooled(t));
        EXPECT_EQ(slower_drive(kept, others), c.chosen);
    }
}

}  // namespace
