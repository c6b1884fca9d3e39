// The golden drive that scrapes: the weaving driver in the lane of humps and
// a ridge, with hull contacts on the humps and link contacts on the ridge.
// Its chain checks the bits of the hull and link contact work, which the
// other golden drives never reach.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/tests/sim/car/step/scrape_course.hpp"
#include "game/wire/car_state_hash.hpp"

namespace game::sim::car::step {
namespace {

constexpr std::size_t scrape_ticks = 6000;

// The seconds of the drive in which the car's hulls and links touched.
struct Touches {
    std::set<std::size_t> hull_seconds;
    std::set<std::size_t> link_seconds;
};

std::vector<std::uint64_t> scrape_chain(std::size_t ticks, Touches* touches = nullptr) {
    static const collision::CollisionWorld world = testing::scrape_course();
    const CarParams params = CarParams::gt_v10();
    CarState state = CarState::spawn_on_ground(params, world, testing::v3(0, 0, 0), testing::v3(0, 0, 1));
    Scratch scratch;
    std::vector<std::uint64_t> chain;
    chain.reserve(ticks);
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        const Surroundings around{world, {}, {}, tick};
        step_in_with(params, state, testing::scrape_driver(state, tick), around, Modifiers{}, nullptr,
                     scratch);
        if (auto broken = state.insanity()) {
            ADD_FAILURE() << "tick " << tick << ": " << *broken;
            break;
        }
        chain.push_back(wire::hash_car_state(state));
        if (touches == nullptr) continue;
        if (!scratch.hull_contacts.empty()) touches->hull_seconds.insert(tick / 200);
        if (!scratch.link_contacts.empty()) touches->link_seconds.insert(tick / 200);
    }
    return chain;
}

// Debug and sanitizer builds check the chain as far as the first humps
// (the car reaches the first after about four seconds): the drive's contacts
// make its ticks slow there.
#ifdef NDEBUG
constexpr std::size_t scrape_checked_ticks = scrape_ticks;
#else
constexpr std::size_t scrape_checked_ticks = 900;
#endif

TEST(CarStepGoldenScrapes, MatchesTheCommittedChain) {
    const bool regenerate = testing::regenerating_golden();
    const std::size_t ticks = regenerate ? scrape_ticks : scrape_checked_ticks;
    Touches touches;
    const std::vector<std::uint64_t> chain = scrape_chain(ticks, &touches);
    ASSERT_EQ(chain.size(), ticks);
    if (ticks == scrape_ticks) {
        // Most seconds of the drive touch with the hull and with the links.
        EXPECT_GE(touches.hull_seconds.size() * 10, ticks / 200 * 6);
        EXPECT_GE(touches.link_seconds.size() * 10, ticks / 200 * 6);
    }
    if (testing::written_or_checked(testing::golden_file("car_step_scrapes_chain.txt"), chain, scrape_ticks))
        GTEST_SKIP() << "golden chain written";
}

// Long enough for many scrapes; debug and sanitizer builds run a short
// stretch only, the full chain above covering the rest.
#ifdef NDEBUG
constexpr std::size_t scrape_variant_ticks = 2400;
#else
constexpr std::size_t scrape_variant_ticks = 250;
#endif

TEST(CarStepGoldenScrapes, IsTheSameOnEveryPathAndThreadCount) {
    testing::expect_same_on_every_path(
        testing::read_chain(testing::golden_file("car_step_scrapes_chain.txt")), scrape_variant_ticks,
        [](std::size_t ticks) { return scrape_chain(ticks); });
}

}  // namespace
}  // namespace game::sim::car::step
