// A tyre's spring as its contact carries it: three zones of stiffness, the
// force continuous across them and growing with the depth.

#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/tick.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

struct Spring {
    bool touching = false;
    double force = 0.0;      // N, −stiffness × separation
    double stiffness = 0.0;  // N/m
};

// The spring of wheel 0's contact with the flat plain when the car, upright
// and still, is lowered by `lower` metres from where it was spawned.
Spring spring_at(const CarParams& params, const collision::CollisionWorld& world, double lower) {
    CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
    state.position = state.position - v3(0, lower, 0);
    const CarInput input;
    const Surroundings around{world, {}, {}, 0};
    const Modifiers modifiers;
    Scratch scratch;
    Tick t{params, state, input, around, modifiers, nullptr, scratch};
    prepare(t);
    t.knuckles = knuckles(t.bodies[0].orientation, t.turns);
    gather_tyre_contacts(t);
    const ContactList& contacts = scratch.tyre_contacts[0];
    if (contacts.empty()) return {};
    const solver::Contact& c = contacts.front();
    return {true, (-(c.stiffness * c.separation0)).to_f64(), c.stiffness.to_f64()};
}

TEST(TyreSpring, ForceGrowsWithoutAJumpThroughItsThreeZones) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::flat_world();
    const double step = 0.0005;  // m
    const double stiffest = 20.0 * params.wheels[0].tyre_rate.to_f64();
    std::vector<double> stiffnesses;
    Spring before = spring_at(params, world, -0.05);
    EXPECT_FALSE(before.touching && before.force > 0.0);
    for (int i = -99; i <= 300; ++i) {
        const Spring now = spring_at(params, world, i * step);
        if (before.touching && now.touching) {
            EXPECT_GE(now.force, before.force) << "lowered " << i * step;
            EXPECT_LE(now.force - before.force, stiffest * step * 1.001) << "lowered " << i * step;
        }
        if (now.touching && (stiffnesses.empty() || stiffnesses.back() != now.stiffness)) {
            stiffnesses.push_back(now.stiffness);
        }
        before = now;
    }
    // Pressed ever deeper the tyre passes through its three zones, each stiffer.
    ASSERT_EQ(stiffnesses.size(), 3u);
    EXPECT_LT(stiffnesses[0], stiffnesses[1]);
    EXPECT_LT(stiffnesses[1], stiffnesses[2]);
    EXPECT_EQ(stiffnesses[2], stiffest);
}

}  // namespace
}  // namespace game::sim::car::step
