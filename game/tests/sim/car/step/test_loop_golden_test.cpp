// The golden run on a real map: test_loop, driven from its start by a
// committed script of wire inputs through the puddle, round the first turn,
// to a stop, in reverse, at full lock, along the barrier and with the
// handbrake, with the windmill turning among the movers.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/track/track.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/wire_input.hpp"

namespace game::sim::car::step {
namespace {

constexpr std::size_t loop_ticks = 6000;

const track::Track& test_loop() {
    static const track::Track track = [] {
        auto loaded = track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
        if (!loaded) throw std::runtime_error(loaded.error().message);
        return std::move(*loaded);
    }();
    return track;
}

// The script file's lines "tick steer throttle brake handbrake shift" turned
// into one input per tick; a line that does not read stops the test.
std::vector<wire::WireInput> loop_script(std::size_t ticks) {
    std::ifstream in(testing::golden_file("car_step_test_loop_script.txt"));
    EXPECT_TRUE(in) << "no script";
    std::vector<wire::WireInput> script(ticks);
    wire::WireInput held;
    std::size_t next = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::size_t tick = 0;
        int steer = 0, throttle = 0, brake = 0, handbrake = 0;
        std::string shift;
        if (!(fields >> tick >> steer >> throttle >> brake >> handbrake >> shift) || tick < next ||
            steer < -32767 || steer > 32767 || throttle < 0 || throttle > 255 || brake < 0 || brake > 255 ||
            handbrake < 0 || handbrake > 255 || (shift != "-" && shift != "up" && shift != "down")) {
            ADD_FAILURE() << "script line does not read: " << line;
            return {};
        }
        for (; next < tick && next < ticks; ++next) script[next] = held;
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(steer));
        held.bytes = {static_cast<std::uint8_t>(s & 0xff),
                      static_cast<std::uint8_t>(s >> 8),
                      static_cast<std::uint8_t>(throttle),
                      static_cast<std::uint8_t>(brake),
                      0,
                      static_cast<std::uint8_t>(handbrake),
                      0};
        if (tick < ticks) {
            script[tick] = held;
            script[tick].bytes[6] = shift == "up" ? 2 : shift == "down" ? 4 : 0;
            next = tick + 1;
        }
    }
    for (; next < ticks; ++next) script[next] = held;
    return script;
}

// What the drive went through, so that the script keeps covering it.
struct Seen {
    bool wheels_in_water = false;
    bool wheel_on_the_barrier = false;
    bool backwards_in_reverse = false;
    bool fifth_gear_reached = false;
};

std::vector<std::uint64_t> loop_chain(std::size_t ticks, Seen* seen = nullptr) {
    const CarParams params = CarParams::gt_v10();
    const track::Track& track = test_loop();
    const std::vector<wire::WireInput> script = loop_script(ticks);
    if (script.size() != ticks) return {};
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
    const std::string path = testing::golden_file("car_step_test_loop_chain.txt");
    if (regenerate) {
        testing::write_chain(path, chain);
        GTEST_SKIP() << "golden chain written";
    }
    const std::vector<std::uint64_t> golden = testing::read_chain(path);
    ASSERT_EQ(golden.size(), loop_ticks) << "no golden chain at " << path;
    EXPECT_EQ(testing::first_difference(chain, golden), ticks) << "the chain parts at this tick";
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
