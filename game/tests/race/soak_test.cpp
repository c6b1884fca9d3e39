// Random driving, seeded and the same on every run, on every track the tests
// have: whatever the controls, the race step never meets a value that stops
// the program. A run the step reports broken starts over, as the game does.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "common/panic.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/course_track.hpp"
#include "game/tests/race/golden_race.hpp"

namespace game::race {
namespace {

using sim::car::CarParams;

// 100 000 ticks per track in optimised builds; Debug and sanitizer builds,
// some eighty times slower, run 1 500 so that each track stays within a few
// seconds there.
#ifdef NDEBUG
constexpr std::uint64_t soak_ticks = 100000;
#else
constexpr std::uint64_t soak_ticks = 1500;
#endif

// Held for 1 to 64 ticks: random steering and pedals, mostly no clutch, now
// and then a shift, a respawn or a return to the start; never a restart.
wire::WireInput random_input(std::mt19937_64& random) {
    const std::uint64_t r = random();
    const std::uint64_t flags_roll = random() % 1000;
    int flags = 0;
    if (flags_roll < 40) flags |= 2;                      // shift up
    if (flags_roll >= 40 && flags_roll < 60) flags |= 4;  // shift down
    if (flags_roll >= 60 && flags_roll < 66) flags |= 8;  // respawn
    if (flags_roll == 66) flags |= 32;                    // back to the start
    const int clutch = (r >> 40) % 8 == 0 ? static_cast<int>((r >> 48) & 0xff) : 0;
    const int handbrake = (r >> 56) % 8 == 0 ? 255 : 0;
    return golden::wire_input(static_cast<std::int16_t>(r & 0xffff), static_cast<int>((r >> 16) & 0xff),
                              (r >> 24) % 4 == 0 ? static_cast<int>((r >> 32) & 0xff) : 0, clutch, handbrake,
                              flags);
}

struct Soak {
    std::uint64_t restarts = 0;
    std::uint64_t respawns = 0;
    std::uint64_t racing_ticks = 0;
};

Soak soak(const track::Track& track, std::uint64_t seed) {
    const CarParams params = CarParams::gt_v10();
    std::mt19937_64 random(seed);
    Soak s;
    RunState run = RunState::at_start(params, track);
    wire::WireInput held;
    std::uint64_t hold = 0;
    for (std::uint64_t t = 0; t < soak_ticks; ++t) {
        if (hold == 0) {
            held = random_input(random);
            hold = 1 + random() % 64;
        }
        --hold;
        wire::WireInput input = held;
        if (hold > 0) input.bytes[6] &= 1;  // flags on the first tick of a hold only
        if (run.phase == Phase::Racing) ++s.racing_ticks;
        if (tick(params, track, run, input.decode())) {
            ++s.restarts;
            s.respawns += run.respawns;
            run = RunState::at_start(params, track);
        }
    }
    s.respawns += run.respawns;
    return s;
}

void expect_no_stop(const track::Track& track) {
    common::PanicCatcher catcher;
    Soak s;
    try {
        s = soak(track, 0x5eed0001);
    } catch (const common::PanicCaught& caught) {
        FAIL() << caught.what();
    }
    // The random driver got going, and over the long soak it also asked for
    // respawns.
    EXPECT_GT(s.racing_ticks, soak_ticks / 2);
    if (soak_ticks >= 100000) {
        EXPECT_GT(s.respawns, 0u);
    }
}

TEST(RaceSoak, RandomDrivingOnTestLoopNeverStopsTheProgram) {
    expect_no_stop(golden::test_loop());
}

TEST(RaceSoak, RandomDrivingOnTheCourseNeverStopsTheProgram) {
    expect_no_stop(course::course_track());
}

}  // namespace
}  // namespace game::race
