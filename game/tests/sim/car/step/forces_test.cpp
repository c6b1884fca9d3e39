// The free forces of a substep, on a tick prepared by hand: the downforce
// fades as an airborne car rolls onto its roof, unless a wheel touches or a
// road lies under its roof.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/tick.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

// The downforce of the first substep of a car 40 m/s forward at `height`,
// rolled about its forward axis until its up has the given y (negative: on
// its side towards the roof), over the flat plain and, when `ceiling` is
// given, under a road facing down at that height.
Fixed downforce(const CarParams& params, double up_y, double height, std::optional<double> ceiling,
                bool wheel_touching) {
    std::vector<track::SurfacedTriangle> tris;
    testing::plain(tris, 200.0, 50.0);
    if (ceiling) {
        const double y = *ceiling;
        // Wound to face down.
        testing::quad(tris, v3(-50, y, -50), v3(50, y, -50), v3(50, y, 50), v3(-50, y, 50),
                      track::SurfaceKind::Asphalt);
    }
    const collision::CollisionWorld world = collision::CollisionWorld::build(std::move(tris)).value().world;
    CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
    const double angle = std::acos(up_y);
    state.orientation = {Fixed(0.0), Fixed(0.0), Fixed(std::sin(angle / 2)), Fixed(std::cos(angle / 2))};
    state.position = v3(0, height, 0);
    state.velocity = state.orientation.rotate(v3(0, 0, 40));
    for (WheelState& w : state.wheels) w.in_contact = false;
    state.wheels[2].in_contact = wheel_touching;
    const CarInput input;
    const Surroundings around{world, {}, {}, 0};
    const Modifiers modifiers;
    Scratch scratch;
    Tick t{params, state, input, around, modifiers, nullptr, scratch};
    prepare(t);
    t.knuckles = knuckles(t.bodies[0].orientation, t.turns);
    free_forces(t);
    return t.downforce;
}

TEST(RoofFade, DownforceFadesOnTheRoofUnlessTheRoadIsNear) {
    CarParams params = CarParams::gt_v10();
    params.aero.roof_down_fade = Fixed(0.5);
    params.aero.ground_effect_reach = Fixed(2.0);
    const double full = downforce(params, 1.0, 20.0, std::nullopt, false).to_f64();
    ASSERT_GT(full, 100.0);
    struct Case {
        const char* what;
        double up_y;
        double height;
        std::optional<double> ceiling;
        bool wheel_touching;
        double share;
    };
    const std::vector<Case> cases = {
        {"on its side", 0.0, 20.0, std::nullopt, false, 1.0},
        {"rolled half the fade", -0.25, 20.0, std::nullopt, false, 0.5},
        {"rolled past the fade", -0.6, 20.0, std::nullopt, false, 0.0},
        {"on its roof, a wheel still touching", -1.0, 20.0, std::nullopt, true, 1.0},
        {"on its roof under a road close by", -1.0, 20.0, 20.5, false, 1.0},
        {"on its roof under a road 1.5 m off", -1.0, 20.0, 21.5, false, 0.5},
        {"on its roof under a road beyond reach", -1.0, 20.0, 22.5, false, 0.0},
        {"on its roof over a road facing it", -1.0, 1.5, std::nullopt, false, 0.0},
    };
    // A touching wheel also adds its quarter of the ground effect.
    const double one_wheel = 1.0 + (params.aero.ground_downforce.to_f64() - 1.0) * 0.25;
    for (const Case& c : cases) {
        const double got = downforce(params, c.up_y, c.height, c.ceiling, c.wheel_touching).to_f64();
        const double want = full * c.share * (c.wheel_touching ? one_wheel : 1.0);
        EXPECT_NEAR(got, want, full * 1e-9) << c.what;
    }
}

}  // namespace
}  // namespace game::sim::car::step
