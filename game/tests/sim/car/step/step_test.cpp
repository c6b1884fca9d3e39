#include "game/sim/car/step/step.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/tick.hpp"
#include "game/tests/sim/car/step/course.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/wire/car_state_hash.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

TEST(GearChange, FollowsTheShiftRules) {
    const CarParams params = CarParams::gt_v10();
    const auto top = static_cast<std::int8_t>(params.drivetrain.gears.size());
    struct Case {
        const char* what;
        std::int8_t gear;
        double timer;
        bool up;
        bool down;
        std::int8_t gear_after;
        bool timer_started;
        std::uint32_t refused;
    };
    const std::vector<Case> cases = {
        {"up refused while the timer runs", 3, 0.1, true, false, 3, false, 1},
        {"up from neutral skips the timer", 0, 0.0, true, false, 1, false, 0},
        {"up from reverse skips the timer", -1, 0.0, true, false, 1, false, 0},
        {"up from first starts the timer", 1, 0.0, true, false, 2, true, 0},
        {"down from first skips neutral", 1, 0.0, false, true, -1, false, 0},
        {"down from neutral gives reverse", 0, 0.0, false, true, -1, false, 0},
        {"down in reverse changes nothing", -1, 0.0, false, true, -1, false, 0},
        {"down from third starts the timer", 3, 0.0, false, true, 2, true, 0},
        {"down refused while the timer runs", 3, 0.1, false, true, 3, false, 1},
        {"both at the top change down", top, 0.0, true, true, static_cast<std::int8_t>(top - 1), true, 0},
        {"up alone at the top does nothing", top, 0.0, true, false, top, false, 0},
        {"both below the top change up", 2, 0.0, true, true, 3, true, 0},
    };
    for (const Case& c : cases) {
        DrivetrainState d;
        d.gear = c.gear;
        d.shift_timer = Fixed(c.timer);
        d.clutch_locked = true;
        CarInput input;
        input.shift_up = c.up;
        input.shift_down = c.down;
        change_gear(d, params, input);
        EXPECT_EQ(d.gear, c.gear_after) << c.what;
        EXPECT_EQ(d.refused_shifts, c.refused) << c.what;
        const Fixed timer = c.timer_started ? params.drivetrain.shift_time : Fixed(c.timer);
        EXPECT_EQ(d.shift_timer, timer) << c.what;
        EXPECT_EQ(d.clutch_locked, c.gear_after == c.gear) << c.what;
    }
}

TEST(CarStep, ShortShiftTimeLetsTheNextShiftThroughOnTheNextTick) {
    CarParams params = CarParams::gt_v10();
    params.drivetrain.shift_time = Fixed(0.003);
    const collision::CollisionWorld world = testing::flat_world();
    CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
    state.drivetrain.gear = 1;
    const Surroundings around{world, {}, {}, 0};
    CarInput up;
    up.shift_up = true;
    step_among(params, state, up, around, Modifiers{}, nullptr);
    EXPECT_EQ(state.drivetrain.gear, 2);
    EXPECT_EQ(state.drivetrain.shift_timer, Fixed(0.0));
    step_among(params, state, up, around, Modifiers{}, nullptr);
    EXPECT_EQ(state.drivetrain.gear, 3);
}

TEST(CarStep, ACarLeftAtRestStaysAtRest) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::flat_world();
    CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
    const Surroundings around{world, {}, {}, 0};
    Vec3 settled{};
    for (std::uint64_t tick = 0; tick < 400; ++tick) {
        if (tick == 200) settled = state.position;
        step_among(params, state, CarInput{}, around, Modifiers{}, nullptr);
        ASSERT_FALSE(state.insanity()) << *state.insanity();
    }
    // Over the last second the car moves less than a millimetre: its mean speed is below 1 mm/s.
    EXPECT_LT((state.position - settled).length().to_f64(), 1e-3);
    // The row impulses restart at zero every tick, so the first substep sags a few micrometres and
    // the other three lift the body back: the vertical velocity left after the last substep is
    // that rebound (about 1.2 mm/s), not a drift. Sideways and along the car it is at rest.
    EXPECT_LT(state.velocity.x.abs().to_f64(), 1e-3);
    EXPECT_LT(state.velocity.z.abs().to_f64(), 1e-3);
    EXPECT_LT(state.velocity.y.abs().to_f64(), 2e-3);
    EXPECT_LT(state.angular_velocity.length().to_f64(), 1e-3);
    for (const WheelState& w : state.wheels) {
        EXPECT_TRUE(w.in_contact);
        EXPECT_LT(w.omega.abs().to_f64(), 1e-3);
    }
    EXPECT_EQ(state.tick, 400u);
}

TEST(CarStep, AThreadCannotStepTwoCarsAtOnce) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::flat_world();
    CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
    const Surroundings around{world, {}, {}, 0};
    Scratch scratch;
    // A step on a scratch of its own leaves the thread's scratch free.
    step_in_with(params, state, CarInput{}, around, Modifiers{}, nullptr, scratch);
    step_among(params, state, CarInput{}, around, Modifiers{}, nullptr);
    EXPECT_EQ(state.tick, 2u);
}

// The golden run: the per-tick car-state hashes of a scripted drive.
std::vector<std::uint64_t> golden_chain(std::size_t ticks) {
    const CarParams params = CarParams::gt_v10();
    static const collision::CollisionWorld world = testing::golden_course();
    const std::vector<wire::WireInput> script = testing::golden_script(ticks);
    CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
    const Surroundings around{world, {}, {}, 0};
    std::vector<std::uint64_t> chain;
    chain.reserve(ticks);
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        step_among(params, state, script[tick].decode(), around, Modifiers{}, nullptr);
        if (auto broken = state.insanity()) ADD_FAILURE() << "tick " << tick << ": " << *broken;
        chain.push_back(wire::hash_car_state(state));
    }
    return chain;
}

constexpr std::size_t golden_ticks = 6000;

std::string golden_path() {
    return testing::golden_file("car_step_chain.txt");
}

TEST(CarStepGolden, MatchesTheCommittedChain) {
    const bool regenerate = testing::regenerating_golden();
    const std::size_t ticks = regenerate ? golden_ticks : golden_ticks / testing::checked_share;
    const std::vector<std::uint64_t> chain = golden_chain(ticks);
    ASSERT_EQ(chain.size(), ticks);
    if (testing::written_or_checked(golden_path(), chain, golden_ticks))
        GTEST_SKIP() << "golden chain written";
}

// Debug and sanitizer builds run the variants over a shorter stretch.
#ifdef NDEBUG
constexpr std::size_t variant_ticks = golden_ticks;
#else
constexpr std::size_t variant_ticks = 600;
#endif

TEST(CarStepGolden, IsTheSameOnEveryPathAndThreadCount) {
    testing::expect_same_on_every_path(testing::read_chain(golden_path()), variant_ticks, golden_chain);
}

}  // namespace
}  // namespace game::sim::car::step
