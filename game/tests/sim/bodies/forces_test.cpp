#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sim/bodies/forces.hpp"
#include "game/tests/sim/bodies/body_scene.hpp"

namespace game::sim::bodies {
namespace {

using testing::BodyScene;
using testing::v;

TEST(BodyForces, RollingResistanceOnlyAfterAContact) {
    struct Case {
        std::string name;
        bool touched_before;
        double spin;
        double spin_after;
    };
    // Rubber's rolling share over 9.81 m/s² and a 0.5 m radius, per substep.
    BodyScene probe;
    const double rolling =
        probe.params.materials[static_cast<std::size_t>(Material::Rubber)].rolling.to_f64();
    const double step = ((rolling * 9.81) / 0.5) * 0.00125;
    const std::vector<Case> cases{
        {"no contact last substep", false, 3.0, 3.0},
        {"slower than one step: stops", true, step * 0.5, 0.0},
        {"faster: slows by one step", true, 3.0, 3.0 - step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyScene scene;
        const auto ball = scene.add_ball(Fixed(0.5), Fixed(10), v(0, 3, 0));
        scene.solver.bodies[ball].angular_velocity = v(0, 0, c.spin);
        if (c.touched_before) scene.solver.slots[ball].contacts.emplace_back();
        gravity_and_rolling(scene.dynamics(), ball);
        const solver::Body& b = scene.solver.bodies[ball];
        EXPECT_EQ(b.velocity.y, Fixed(-0.0122625));
        EXPECT_NEAR(b.angular_velocity.z.to_f64(), c.spin_after, 1e-12);
        EXPECT_EQ(b.angular_velocity.x, Fixed(0));
    }
}

TEST(BodyForces, PushesActOnlyOnActiveBodies) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        BodyScene scene;
        const auto box = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 3, 0));
        scene.solver.slots[box].held = held;
        // 800 N along the body's x at its centre, and one on a body with no slot.
        scene.solver.pushes = {{0, v(0, 0, 0), v(800, 0, 0)}, {7, v(0, 0, 0), v(800, 0, 0)}};
        Dynamics d = scene.dynamics();
        apply_pushes(d);
        EXPECT_NEAR(scene.solver.bodies[box].velocity.x.to_f64(), held ? 0.0 : 0.1, 1e-15);
    }
}

TEST(BodyForces, SubmergedBallFloatsAndIsDamped) {
    BodyScene scene;
    const auto ball = scene.add_ball(Fixed(0.5), Fixed(10), v(0, -2, 0));
    const double pi = 3.141592653589793;
    const Fixed volume = (Fixed(1.5) - Fixed(1.0)) * ((Fixed(1.0) * Fixed(pi)) * Fixed(1.0)) / Fixed(3.0);
    scene.pieces.features.floats[0] = Float{{}, volume, Fixed(0), Fixed(1)};
    WaterVolume pool;
    pool.center = v(0, 0, 0);
    pool.axis_a = v(1, 0, 0);
    pool.axis_b = v(0, 0, 1);
    pool.half_a = Fixed(10);
    pool.half_height = Fixed(5);
    pool.half_b = Fixed(10);
    pool.min = v(-10, -5, -10);
    pool.max = v(10, 5, 10);
    const std::vector<WaterVolume> water{pool};
    Dynamics d{scene.pieces, &scene.floor, water, {}, scene.params, scene.solver};
    apply_zones_wind_and_water(d);
    // Fully under: the whole ball's volume lifts, at its centre (no turn),
    // and the heave damping divides by 1 + 8 × 0.00125.
    const Fixed lift = (volume * Fixed(9810.0)) * Fixed(1.0);
    const Fixed rise = (Fixed(0.1) * Fixed(0.00125)) * lift;
    const solver::Body& b = scene.solver.bodies[ball];
    EXPECT_EQ(b.velocity.y, rise * (Fixed(1.0) / (Fixed(1.0) + (Fixed(8.0) * Fixed(1.0)) * Fixed(0.00125))));
    EXPECT_EQ(b.angular_velocity, Vec3{});
}

}  // namespace
}  // namespace game::sim::bodies
