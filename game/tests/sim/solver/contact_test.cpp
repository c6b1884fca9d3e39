#include "game/sim/solver/contact.hpp"

#include <array>

#include <gtest/gtest.h>

#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::solver {
namespace {

using testing::panic_text;

using game::tests::v;

// A body that only moves, never turns: its contacts act on its centre alone.
Body sliding_block(double inv_mass, Vec3 velocity) {
    Body b;
    b.inv_mass = Fixed(inv_mass);
    b.velocity = velocity;
    return b;
}

// A rigid ground contact under the block, friction along x and z.
Contact ground_contact(double separation) {
    Contact c;
    c.normal = v(0, 1, 0);
    c.tangents = {v(1, 0, 0), v(0, 0, 1)};
    c.friction = {Fixed(0.8), Fixed(0.8)};
    c.separation0 = Fixed(separation);
    c.sliding_grip = Fixed(1.0);
    c.slide_full = Fixed(2.0);
    return c;
}

TEST(Contact, SpeculativeContactClosesItsGapWithinTheSubstep) {
    Body a = sliding_block(1.0, v(0, -1, 0));
    Contact c = ground_contact(0.001);
    c.prepare(a, {}, Softness::rigid());
    c.solve(a, {}, true, Fixed(3.0));
    // 0.001 m closes at 0.8 m/s in 1.25 ms: the normal row lets 0.8 m/s through.
    EXPECT_DOUBLE_EQ(c.impulse[0].to_f64(), 0.2);
    EXPECT_DOUBLE_EQ(a.velocity.y.to_f64(), -0.8);
}

TEST(Contact, SeparatedSpringLetsGoOfEverythingItHeld) {
    Body a = sliding_block(0.5, v(0, 0, 0));
    Contact c = ground_contact(0.01);
    c.stiffness = Fixed(1000.0);
    c.damping = Fixed(10.0);
    c.impulse = {Fixed(4.0), Fixed(2.0), Fixed(-6.0)};
    c.prepare(a, {}, Softness::rigid());
    EXPECT_EQ(a.velocity, v(1, 2, -3));  // the warm start
    c.solve(a, {}, true, Fixed(3.0));
    EXPECT_EQ(c.impulse, (std::array<Fixed, 3>{}));
    EXPECT_EQ(a.velocity, v(0, 0, 0));
}

TEST(Contact, FrictionLimitedToItsCone) {
    // Resting with a 1 m/s slide along x and z: the normal impulse holds
    // gravity's substep share, friction stops what the cone allows.
    struct Case {
        std::array<double, 2> friction;
        bool linear_first;
        std::array<double, 2> expected;
    };
    const Case cases[] = {
        {{0.8, 0.0}, false, {-0.8, 0.0}},                               // second direction switched off
        {{0.8, 0.8}, true, {-0.8, -0.8}},                               // per direction
        {{0.8, 0.8}, false, {-0.565685424949238, -0.565685424949238}},  // elliptic: 0.8 along the slide
    };
    for (const Case& k : cases) {
        Body a = sliding_block(1.0, v(1, -0.5, 1));
        Contact c = ground_contact(0.0);
        c.friction = {Fixed(k.friction[0]), Fixed(k.friction[1])};
        c.linear_first_tangent = k.linear_first;
        c.prepare(a, {}, Softness::rigid());
        c.solve(a, {}, false, Fixed(3.0));
        EXPECT_EQ(c.impulse[0], Fixed(0.5));
        EXPECT_DOUBLE_EQ(c.impulse[1].to_f64(), k.expected[0]);
        EXPECT_DOUBLE_EQ(c.impulse[2].to_f64(), k.expected[1]);
    }
}

TEST(Contact, SlideShareFallsFromFullGripToSlidingGrip) {
    Contact c = ground_contact(0.0);
    c.sliding_grip = Fixed(0.4);
    c.slide_full = Fixed(3.0);
    c.slide_start = {Fixed(0.5), Fixed(0.0)};
    c.reference_speed = Fixed(2.0);  // below 3: slip is measured against 3 m/s
    // Normalised slip along t1 is v / (0.5 · 3) = v / 1.5.
    struct Case {
        double slide;
        double share;
    };
    const Case cases[] = {{0.0, 1.0}, {1.5, 1.0}, {3.0, 0.7}, {4.5, 0.4}, {30.0, 0.4}};
    for (const Case& k : cases) {
        EXPECT_DOUBLE_EQ(c.slide_share(v(k.slide, 0, 0)).to_f64(), k.share) << k.slide;
    }
    c.sliding_grip = Fixed(1.0);
    EXPECT_EQ(c.slide_share(v(30, 0, 0)), Fixed(1.0));
    c.sliding_grip = Fixed(0.4);
    c.slide_full = Fixed(1.0);
    EXPECT_EQ(panic_text([&] { c.slide_share(v(30, 0, 0)); }), "division by zero: 19.0000 / 0");
}

TEST(Contact, BounceSendsTheBodyBackAtItsTarget) {
    Body a = sliding_block(1.0, v(0, -2, 0));
    Contact c = ground_contact(0.0);
    c.restitution = Restitution{Fixed(0.5), Fixed(1.0), Fixed(0.0)};
    c.prepare(a, {}, Softness::rigid());
    ASSERT_EQ(c.restitution->target, Fixed(1.0));
    c.solve(a, {}, false, Fixed(3.0));
    c.bounce(a, {}, c.restitution->target);
    EXPECT_EQ(a.velocity.y, Fixed(1.0));

    // Slower than the threshold: no bounce target.
    Body slow = sliding_block(1.0, v(0, -0.5, 0));
    Contact d = ground_contact(0.0);
    d.restitution = Restitution{Fixed(0.5), Fixed(1.0), Fixed(0.0)};
    d.prepare(slow, {}, Softness::rigid());
    EXPECT_EQ(d.restitution->target, Fixed(0.0));
}

TEST(Contact, AgainstABodyMomentumIsKept) {
    Body a = sliding_block(1.0, v(0.5, -1, 0));
    std::array<Body, 2> others{sliding_block(1.0, v(0, 0, 0)), sliding_block(1.0, v(0, 1, 0))};
    Contact c = ground_contact(0.0);
    c.other = 1;
    c.prepare(a, others, Softness::rigid());
    c.solve(a, others, false, Fixed(3.0));
    EXPECT_EQ(a.velocity + others[1].velocity, v(0.5, 0, 0));
    EXPECT_EQ(a.velocity.y, others[1].velocity.y);  // they close no more
    EXPECT_EQ(others[0].velocity, v(0, 0, 0));
}

TEST(Contact, NothingToPushStops) {
    Body wall;  // immovable
    Contact c = ground_contact(0.0);
    EXPECT_EQ(panic_text([&] { c.prepare(wall, {}, Softness::rigid()); }), "division by zero: 1.0000 / 0");
    c.other = 3;
    Body a = sliding_block(1.0, v(0, 0, 0));
    EXPECT_EQ(panic_text([&] { c.prepare(a, {}, Softness::rigid()); }),
              "a contact names body 3, but there are 0");
}

}  // namespace
}  // namespace game::sim::solver
