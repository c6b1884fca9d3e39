// Learning test_loop: the whole pool of skills over its committed racing
// line, at one thread and at four. The choice, the kept drive's inputs and
// the sorted clean drives are the same byte for byte, the kept drive replays
// to its finish, and of two equal routes the first is chosen.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "game/pilot/drive.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/version.hpp"

namespace game::pilot {
namespace {

std::vector<RouteGuide> test_loop_routes() {
    auto routes = routes_beside_map(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop");
    if (!routes || !*routes) return {};
    return std::move(**routes);
}

Learned learn_at(int threads, const std::vector<RouteGuide>& routes) {
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    tbb::task_arena arena(threads);
    const auto start = std::chrono::steady_clock::now();
    auto learned = arena.execute([&] { return learn_map(routes, track, params); });
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("learning test_loop (%zu routes) at %d threads took %.2f s\n", routes.size(), threads, secs);
    EXPECT_TRUE(learned.has_value()) << (learned ? "" : learned.error().message);
    return learned ? std::move(*learned) : Learned{};
}

// Byte for byte: a wire input is its seven bytes.
bool same_inputs(const std::vector<wire::WireInput>& a, const std::vector<wire::WireInput>& b) {
    return a == b;
}

TEST(PilotLearn, TestLoopLearnsTheSameAtAnyThreadCountAndReplays) {
    const auto routes = test_loop_routes();
    ASSERT_EQ(routes.size(), 1u);
    const Learned one = learn_at(1, routes);
    // Two equal routes at four threads: the first of equals is chosen, and
    // what it learns is what one route learned at one thread.
    const std::vector<RouteGuide> twice{routes[0], RouteGuide{routes[0].line, "again"}};
    const Learned four = learn_at(4, twice);

    ASSERT_TRUE(one.driver.drive.clean);
    ASSERT_TRUE(one.driver.drive.finish.has_value());
    EXPECT_LT(one.driver.drive.finish->units, 140u * 10000u);
    EXPECT_EQ(one.route, 0u);
    EXPECT_EQ(four.route, 0u);
    EXPECT_EQ(four.driver.skill, one.driver.skill);
    EXPECT_EQ(four.driver.drive.finish, one.driver.drive.finish);
    EXPECT_TRUE(same_inputs(four.driver.drive.inputs, one.driver.drive.inputs));
    EXPECT_TRUE(four.driver.line == one.driver.line);
    ASSERT_EQ(four.others.size(), one.others.size());
    for (std::size_t i = 0; i < one.others.size(); ++i) {
        EXPECT_EQ(four.others[i].skill, one.others[i].skill) << "sorted drive " << i;
        EXPECT_EQ(four.others[i].drive.finish, one.others[i].drive.finish) << "sorted drive " << i;
        EXPECT_TRUE(same_inputs(four.others[i].drive.inputs, one.others[i].drive.inputs))
            << "sorted drive " << i;
        EXPECT_TRUE(one.others[i].drive.clean);
        if (i > 0) {
            EXPECT_LE(*one.others[i - 1].drive.finish, *one.others[i].drive.finish);
        }
    }
    // The kept drive is the fastest clean one: nothing in the list beats it.
    if (!one.others.empty()) {
        EXPECT_LE(*one.driver.drive.finish, *one.others.front().drive.finish);
    }

    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    const auto replay = race::Replay::of_run(one.driver.drive.run, track, "gt_v10", "pilot", wire::build_id(),
                                             one.driver.drive.inputs);
    const auto redone = replay.try_simulate(params, track);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ(redone->finish_time, one.driver.drive.finish);
    EXPECT_EQ(wire::hash_car_state(redone->car), wire::hash_car_state(one.driver.drive.run.car));

    // The author and medal drives made from it: each medal clean and at
    // least its share of the author's time, each replaying to its finish.
    const auto drives = map_drives(one, track, params);
    ASSERT_TRUE(drives.has_value()) << drives.error().message;
    EXPECT_EQ(drives->author.finish, one.driver.drive.finish);
    ASSERT_EQ(drives->medals.size(), 3u);
    const std::uint64_t shares[][2] = {{11, 10}, {5, 4}, {3, 2}};
    const char* names[] = {"gold", "silver", "bronze"};
    for (std::size_t m = 0; m < 3; ++m) {
        const MedalDrive& medal = drives->medals[m];
        EXPECT_EQ(medal.name, names[m]);
        EXPECT_EQ(medal.at_least, one.driver.drive.finish->scaled(shares[m][0], shares[m][1]));
        if (!medal.drive) {
            // Left out only when even the lowest throttle is too fast.
            EXPECT_FALSE(medal.throttle_cap.has_value()) << medal.name;
            const Drive slowest = drive_track_with(Pilot(one.driver.skill), params, track, one.driver.line,
                                                   pool_time_limit_secs, pool_off_line, &race::tick, 0.30f);
            EXPECT_TRUE(!slowest.clean || *slowest.finish < medal.at_least) << medal.name;
            continue;
        }
        EXPECT_TRUE(medal.drive->clean) << medal.name;
        EXPECT_GE(*medal.drive->finish, medal.at_least) << medal.name;
        const auto medal_replay = race::Replay::of_run(medal.drive->run, track, "gt_v10", "pilot",
                                                       wire::build_id(), medal.drive->inputs);
        const auto medal_run = medal_replay.try_simulate(params, track);
        ASSERT_TRUE(medal_run.has_value()) << medal.name << ": " << medal_run.error().message;
        EXPECT_EQ(medal_run->finish_time, medal.drive->finish) << medal.name;
    }
}

TEST(PilotLearn, AMapWithoutACleanDriveHasNoAuthorDrive) {
    Learned none;
    none.driver.drive.clean = false;
    track::Track track;
    track.name = "nowhere";
    const auto drives = map_drives(none, track, sim::car::CarParams::gt_v10());
    ASSERT_FALSE(drives.has_value());
    EXPECT_EQ(drives.error().message,
              "no skill of the pilot finished nowhere cleanly: there is no author drive");
}

}  // namespace
}  // namespace game::pilot
