// Counts the program's heap allocations while a warm thread steps a car: the
// step's lists live in the thread's scratch and keep their capacity.

#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

TEST(CarStep, AllocatesNothingOnceWarm) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::golden_course();
    const std::vector<wire::WireInput> script = testing::golden_script(2000);
    CarState state = CarState::spawn_on_ground(params, world, testing::v3(0, 0, 0), testing::v3(0, 0, 1));
    const Surroundings around{world, {}, {}, 0};
    force_hull_search(HullSearch::sequential);
    for (std::size_t tick = 0; tick < 1000; ++tick) {
        step_among(params, state, script[tick].decode(), around, Modifiers{}, nullptr);
    }
    const std::uint64_t before = ::common::testing::allocations_made_on_this_thread();
    for (std::size_t tick = 1000; tick < 2000; ++tick) {
        step_among(params, state, script[tick].decode(), around, Modifiers{}, nullptr);
    }
    const std::uint64_t made = ::common::testing::allocations_made_on_this_thread() - before;
    force_hull_search(HullSearch::automatic);
    EXPECT_EQ(made, 0u);
}

}  // namespace
}  // namespace game::sim::car::step
