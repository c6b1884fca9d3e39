// Learning test_loop: the whole pool of skills over its committed racing
// line at four threads, and a few of its skills (the kept one among them) at
// one thread and, over two equal routes, at four. The few learn the same at
// any thread count and the same as the whole pool did of them, byte for byte
// (the choice, the kept drive's inputs, the sorted clean drives); the kept
// drive replays to its finish, and of two equal routes the first is chosen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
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

Learned learn_at(int threads, const std::vector<RouteGuide>& routes,
                 std::span<const std::optional<Skill>> skills) {
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    tbb::task_arena arena(threads);
    const auto start = std::chrono::steady_clock::now();
    auto learned = arena.execute([&] { return learn_map(routes, track, params, skills); });
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("learning test_loop (%zu routes, %zu skills) at %d threads took %.2f s\n", routes.size(),
                skills.size(), threads, secs);
    EXPECT_TRUE(learned.has_value()) << (learned ? "" : learned.error().message);
    return learned ? std::move(*learned) : Learned{};
}

// Byte for byte: a wire input is its seven bytes.
bool same_inputs(const std::vector<wire::WireInput>& a, const std::vector<wire::WireInput>& b) {
    return a == b;
}

// Every fifteenth skill of the pool (the plain drive, and skills of other
// corners, braking and lanes), and the kept one, in the pool's order.
std::vector<std::optional<Skill>> a_few_with(const std::vector<std::optional<Skill>>& pool,
                                             const std::optional<Skill>& kept) {
    std::vector<std::optional<Skill>> few;
    for (std::size_t i = 0; i < pool.size(); ++i)
        if (i % 15 == 0 || pool[i] == kept) few.push_back(pool[i]);
    return few;
}

TEST(PilotLearn, TestLoopLearnsTheSameAtAnyThreadCountAndReplays) {
    const auto routes = test_loop_routes();
    ASSERT_EQ(routes.size(), 1u);
    const auto pool = pool_skills();
    const Learned whole = learn_at(4, routes, pool);
    ASSERT_TRUE(whole.driver.drive.clean);
    ASSERT_TRUE(whole.driver.drive.finish.has_value());
    EXPECT_LT(whole.driver.drive.finish->units, 140u * 10000u);
    EXPECT_EQ(whole.route, 0u);

    const auto few = a_few_with(pool, whole.driver.skill);
    ASSERT_GE(few.size(), 4u);
    const Learned one = learn_at(1, routes, few);
    // Two equal routes at four threads: the first of equals is chosen, and
    // what it learns is what one route learned at one thread.
    const std::vector<RouteGuide> twice{routes[0], RouteGuide{routes[0].line, "again"}};
    const Learned four = learn_at(4, twice, few);

    ASSERT_TRUE(one.driver.drive.finish.has_value());
    EXPECT_EQ(one.route, 0u);
    EXPECT_EQ(four.route, 0u);
    for (const Learned* other : {&four, &whole}) {
        const char* which = other == &four ? "two routes at four threads" : "the whole pool";
        EXPECT_EQ(other->driver.skill, one.driver.skill) << which;
        EXPECT_EQ(other->driver.drive.finish, one.driver.drive.finish) << which;
        EXPECT_TRUE(same_inputs(other->driver.drive.inputs, one.driver.drive.inputs)) << which;
        EXPECT_TRUE(other->driver.line == one.driver.line) << which;
    }
    ASSERT_EQ(four.others.size(), one.others.size());
    for (std::size_t i = 0; i < one.others.size(); ++i) {
        EXPECT_EQ(four.others[i].skill, one.others[i].skill) << "sorted drive " << i;
        EXPECT_EQ(four.others[i].drive.finish, one.others[i].drive.finish) << "sorted drive " << i;
        EXPECT_TRUE(same_inputs(four.others[i].drive.inputs, one.others[i].drive.inputs))
            << "sorted drive " << i;
        EXPECT_TRUE(one.others[i].drive.clean);
    }
    // The whole pool's clean drives of the few skills are those driven at one
    // thread, in the same order.
    std::vector<const Pooled*> whole_of_few;
    for (const Pooled& p : whole.others)
        if (std::find(few.begin(), few.end(), p.skill) != few.end()) whole_of_few.push_back(&p);
    ASSERT_EQ(whole_of_few.size(), one.others.size());
    for (std::size_t i = 0; i < one.others.size(); ++i) {
        EXPECT_EQ(whole_of_few[i]->skill, one.others[i].skill) << "sorted drive " << i;
        EXPECT_EQ(whole_of_few[i]->drive.finish, one.others[i].drive.finish) << "sorted drive " << i;
        EXPECT_TRUE(same_inputs(whole_of_few[i]->drive.inputs, one.others[i].drive.inputs))
            << "sorted drive " << i;
    }
    for (std::size_t i = 0; i < whole.others.size(); ++i) {
        EXPECT_TRUE(whole.others[i].drive.clean);
        if (i > 0) {
            EXPECT_LE(*whole.others[i - 1].drive.finish, *whole.others[i].drive.finish);
        }
    }
    // The kept drive is the fastest clean one: nothing in the list beats it.
    if (!whole.others.empty()) {
        EXPECT_LE(*whole.driver.drive.finish, *whole.others.front().drive.finish);
    }

    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    const auto replay = race::Replay::of_run(whole.driver.drive.run, track, "gt_v10", "pilot",
                                             wire::build_id(), whole.driver.drive.inputs);
    const auto redone = replay.try_simulate(params, track);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ(redone->finish_time, whole.driver.drive.finish);
    EXPECT_EQ(wire::hash_car_state(redone->car), wire::hash_car_state(whole.driver.drive.run.car));

    // The author and medal drives made from it: each medal clean and at
    // least its share of the author's time, each replaying to its finish.
    const auto drives = map_drives(whole, track, params);
    ASSERT_TRUE(drives.has_value()) << drives.error().message;
    EXPECT_EQ(drives->author.finish, whole.driver.drive.finish);
    ASSERT_EQ(drives->medals.size(), 3u);
    const std::uint64_t shares[][2] = {{11, 10}, {5, 4}, {3, 2}};
    const char* names[] = {"gold", "silver", "bronze"};
    for (std::size_t m = 0; m < 3; ++m) {
        const MedalDrive& medal = drives->medals[m];
        EXPECT_EQ(medal.name, names[m]);
        EXPECT_EQ(medal.at_least, whole.driver.drive.finish->scaled(shares[m][0], shares[m][1]));
        if (!medal.drive) {
            // Left out only when even the lowest throttle is too fast.
            EXPECT_FALSE(medal.throttle_cap.has_value()) << medal.name;
            const Drive slowest =
                drive_track_with(Pilot(whole.driver.skill), params, track, whole.driver.line,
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
