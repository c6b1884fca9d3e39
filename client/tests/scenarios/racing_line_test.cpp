// The racing line a scenario drives: test_loop learned the same at one
// oneTBB thread and at four, a map without a line beside it, and the line
// driver that cannot drive without one.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "client/scenario/drivers.hpp"
#include "client/scenario/racing_line.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"

namespace client::scenario::line_testing {

namespace fs = std::filesystem;

fs::path test_loop_map() {
    return fs::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb";
}

std::optional<RacingLine> learned_at(int threads) {
    const auto& track = game::sim::car::step::testing::test_loop();
    const auto params = game::sim::car::CarParams::gt_v10();
    tbb::task_arena arena(threads);
    return arena.execute([&] { return RacingLine::load(test_loop_map(), track, params, true); });
}

TEST(ScenarioLine, TestLoopLearnsTheSamePlansAtOneThreadAndAtFour) {
    const std::optional<RacingLine> one = learned_at(1);
    const std::optional<RacingLine> four = learned_at(4);
    ASSERT_TRUE(one.has_value());
    ASSERT_TRUE(four.has_value());
    ASSERT_TRUE(one->main.skill.has_value()) << "a learned plan carries the skill that drove it";
    EXPECT_EQ(four->main.skill, one->main.skill);
    EXPECT_TRUE(four->main.line == one->main.line);
    ASSERT_TRUE(one->campaign_plan.has_value()) << "test_loop's pool has a drive 5 % slower";
    ASSERT_TRUE(four->campaign_plan.has_value());
    EXPECT_EQ(four->campaign_plan->skill, one->campaign_plan->skill);
    EXPECT_TRUE(four->campaign_plan->line == one->campaign_plan->line);
    EXPECT_NE(one->campaign_plan->skill, one->main.skill);
}

TEST(ScenarioLine, ReadAsItIsWithoutLearning) {
    const auto& track = game::sim::car::step::testing::test_loop();
    const auto read = RacingLine::load(test_loop_map(), track, game::sim::car::CarParams::gt_v10(), false);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->main.skill.has_value());
    EXPECT_FALSE(read->campaign_plan.has_value());
}

TEST(ScenarioLine, WithoutALineBesideTheMapTheLineDriverStops) {
    const auto& track = game::sim::car::step::testing::test_loop();
    const auto params = game::sim::car::CarParams::gt_v10();
    std::string pattern = (fs::temp_directory_path() / "scenario_line_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    // The map alone in its folder, and a map path without a folder at all.
    fs::copy_file(test_loop_map(), folder / "map.glb");
    for (const fs::path& map : {folder / "map.glb", fs::path("map.glb")})
        EXPECT_FALSE(RacingLine::load(map, track, params, true).has_value()) << map;
    fs::remove_all(folder);

    game::race::RunState run;
    game::pilot::Pilot pilot;
    DriveContext context{nullptr, run, params, pilot, {}};
    EXPECT_EQ(common::testing::panic_text([&] { line_driver(context); }),
              "scenario needs racing_line.json next to the track");
}

}  // namespace client::scenario::line_testing
