// The pilot drives test_loop from its committed racing line, without
// learning: the road read, then each tick the driver's controls through the
// wire and the race step, as the scenario runner does. The finish, its time
// and the car's state hash are pinned, at one and at four threads, and the
// run's replay re-simulates to them.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include "game/pilot/line.hpp"
#include "game/pilot/pilot.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/version.hpp"

namespace game::pilot {
namespace {

constexpr std::uint64_t most_ticks = 200 * 200;  // 200 s

struct PilotDrive {
    race::RunState run;
    std::vector<wire::WireInput> inputs;
    std::uint64_t hash = 0;
};

PilotDrive drive_test_loop() {
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    auto routes = routes_beside_map(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop");
    EXPECT_TRUE(routes.has_value());
    EXPECT_TRUE(routes->has_value()) << (routes->has_value() ? "" : routes->error().message);
    Line read_line = (**routes)[0].line;
    const auto read = Line::read_road(read_line, track, params);
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
    // The plain skill: every point planned, the line as laid.
    const Line line = *Line::skilled(read_line, track, params, Skill{});
    PilotDrive d{race::RunState::at_start(params, track), {}, 0};
    Pilot pilot;
    while (d.run.phase != race::Phase::Finished && d.run.ticks < most_ticks) {
        sim::Controls controls;
        pilot.drive(controls, line, params, d.run);
        const wire::WireInput input = controls.to_wire();
        d.inputs.push_back(input);
        race::tick(params, track, d.run, input.decode());
    }
    d.hash = wire::hash_car_state(d.run.car);
    return d;
}

std::string golden_path() {
    return std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/pilot_test_loop.txt";
}

std::string summary(const PilotDrive& d) {
    return "tick " + std::to_string(d.run.ticks) + " time " +
           std::to_string(d.run.finish_time ? d.run.finish_time->units : -1) + " hash " +
           std::to_string(d.hash) + "\n";
}

TEST(PilotTestLoop, DrivesToTheFinishFromItsCommittedLine) {
    const PilotDrive d = drive_test_loop();
    ASSERT_EQ(d.run.phase, race::Phase::Finished)
        << "stopped at tick " << d.run.ticks << " at " << d.run.car.position.debug();
    int passed = 0;
    for (const bool p : d.run.passed) passed += p ? 1 : 0;
    EXPECT_EQ(passed, 3);
    ASSERT_TRUE(d.run.finish_time.has_value());
    EXPECT_LT(d.run.finish_time->units, 140 * 10000);
    if (sim::car::step::testing::regenerating_golden()) {
        std::ofstream(golden_path()) << summary(d);
        GTEST_SKIP() << "golden pilot drive written";
    }
    std::ifstream in(golden_path());
    const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(summary(d), golden);

    // The same at four threads: nothing the pilot does depends on them.
    {
        tbb::task_arena arena(4);
        const PilotDrive again = arena.execute([] { return drive_test_loop(); });
        EXPECT_EQ(summary(again), golden);
    }

    // The recorded inputs re-simulate to the same finish.
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    const auto replay = race::Replay::of_run(d.run, track, "gt_v10", "pilot", wire::build_id(), d.inputs);
    const auto redone = replay.try_simulate(params, track);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ(redone->finish_time, d.run.finish_time);
    EXPECT_EQ(wire::hash_car_state(redone->car), d.hash);
}

}  // namespace
}  // namespace game::pilot
