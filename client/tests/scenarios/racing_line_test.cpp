// The racing line a scenario drives: test_loop learned at four oneTBB
// threads, and at one thread over the skills it chose beside a few others of
// the pool, giving the same plans; a map without a line beside it, and the
// line driver that cannot drive without one.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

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

TEST(ScenarioLine, TestLoopLearnsTheSamePlansAtOneThreadAndAtFour) {
    const auto& track = game::sim::car::step::testing::test_loop();
    const auto params = game::sim::car::CarParams::gt_v10();
    // The whole pool at four threads, as a scenario learns it.
    tbb::task_arena four_threads(4);
    const std::optional<RacingLine> four =
        four_threads.execute([&] { return RacingLine::load(test_loop_map(), track, params, true); });
    ASSERT_TRUE(four.has_value());
    ASSERT_TRUE(four->main.skill.has_value()) << "a learned plan carries the skill that drove it";
    ASSERT_TRUE(four->campaign_plan.has_value()) << "test_loop's pool has a drive 5 % slower";
    EXPECT_NE(four->campaign_plan->skill, four->main.skill);

    // One thread over the two chosen skills and every fifteenth of the pool:
    // a pool holding the fastest drive and the campaign's keeps them both.
    const auto pool = game::pilot::pool_skills();
    std::vector<std::optional<game::pilot::Skill>> few;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (i % 15 == 0 || pool[i] == four->main.skill || pool[i] == four->campaign_plan->skill)
            few.push_back(pool[i]);
    auto routes = game::pilot::routes_beside_map(test_loop_map().parent_path());
    ASSERT_TRUE(routes && *routes);
    tbb::task_arena one_thread(1);
    const auto learned =
        one_thread.execute([&] { return game::pilot::learn_map(**routes, track, params, few); });
    ASSERT_TRUE(learned.has_value()) << learned.error().message;
    const RacingLine one = plans_of(*learned, **routes, track, params);
    EXPECT_EQ(one.main.skill, four->main.skill);
    EXPECT_TRUE(one.main.line == four->main.line);
    ASSERT_TRUE(one.campaign_plan.has_value());
    EXPECT_EQ(one.campaign_plan->skill, four->campaign_plan->skill);
    EXPECT_TRUE(one.campaign_plan->line == four->campaign_plan->line);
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
