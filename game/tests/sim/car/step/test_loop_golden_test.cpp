// The golden run on a real map: test_loop, driven from its start by a
// committed script of wire inputs through the puddle, round the first turn,
// to a stop, in reverse, at full lock, along the barrier and with the
// handbrake, with the windmill turning among the movers.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "game/track/track.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/wire_input.hpp"

namespace game::sim::car::step {
namespace {

constexpr std::size_t loop_ticks = 6000;

// What the drive went through, so that the script keeps covering it.
struct Seen {
    bool wheels_in_water = false;
    bool wheel_on_the_barrier = false;
    bool backwards_in_reverse = false;
    bool fifth_gear_reached = false;
};

std::vector<std::uint64_t> loop_chain(std::size_t ticks, Seen* seen = nullptr) {
    const CarParams params = CarParams::gt_v10();
    const track::Track& track = testing::test_loop();
    const auto read = testing::test_loop_script(ticks);
    if (!read) {
        ADD_FAILURE() << read.error().message;
        return {};
    }
    const std::vector<wire::WireInput>& script = *read;
    CarState state =
        CarState::spawn_on_ground(params, track.collision, track.start.position, track.start.forward);
    std::vector<std::uint64_t> chain;
    chain.reserve(ticks);
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        const Surroundings around{track.collision, track.movers, track.air_zones, tick};
        step_among(params, state, script[tick].decode(), around, Modifiers{}, nullptr);
        if (auto broken = state.insanity()) {
            ADD_FAILURE() << "tick " << tick << ": " << *broken;
            break;
        }
        chain.push_back(wire::hash_car_state(state));
        if (seen == nullptr) continue;
        for (const WheelState& w : state.wheels) {
            seen->wheels_in_water |= w.water_depth > Fixed(0.2);
            seen->wheel_on_the_barrier |= w.in_contact && w.surface == track::SurfaceKind::Wall;
        }
        const Vec3 forward = state.orientation.rotate({Fixed(0.0), Fixed(0.0), Fixed(1.0)});
        seen->backwards_in_reverse |=
            state.drivetrain.gear == -1 && state.velocity.dot(forward) < Fixed(-5.0);
        seen->fifth_gear_reached |= state.drivetrain.gear >= 5;
    }
    return chain;
}

TEST(CarStepGoldenTestLoop, MatchesTheCommittedChain) {
    const bool regenerate = testing::regenerating_golden();
    const std::size_t ticks = regenerate ? loop_ticks : loop_ticks / testing::checked_share;
    Seen seen;
    const std::vector<std::uint64_t> chain = loop_chain(ticks, &seen);
    ASSERT_EQ(chain.size(), ticks);
    if (ticks == loop_ticks) {
        EXPECT_TRUE(seen.wheels_in_water);
        EXPECT_TRUE(seen.wheel_on_the_barrier);
        EXPECT_TRUE(seen.backwards_in_reverse);
        EXPECT_TRUE(seen.fifth_gear_reached);
    }
    if (testing::written_or_checked(testing::golden_file("car_step_test_loop_chain.txt"), chain, loop_ticks))
        GTEST_SKIP() << "golden chain written";
}

// Debug and sanitizer builds run the variants over a shorter stretch.
#ifdef NDEBUG
constexpr std::size_t loop_variant_ticks = loop_ticks;
#else
constexpr std::size_t loop_variant_ticks = 600;
#endif

TEST(CarStepGoldenTestLoop, IsTheSameOnEveryPathAndThreadCount) {
    testing::expect_same_on_every_path(
        testing::read_chain(testing::golden_file("car_step_test_loop_chain.txt")), loop_variant_ticks,
        [](std::size_t ticks) { return loop_chain(ticks); });
}

}  // namespace
}  // namespace game::sim::car::step
