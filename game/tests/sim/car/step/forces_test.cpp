// The free forces of a substep, on a tick prepared by hand: the downforce
// fading as an airborne car rolls onto its roof, and tyres planing on water.

#include <cmath>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/tick.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

// A car airborne over the flat plain, with a road facing down above it or a
// pool of water under it when asked, and the forces of one substep.
struct Airborne {
    CarParams params = CarParams::gt_v10();
    std::optional<double> ceiling;    // height of a road facing down
    std::optional<double> water_top;  // height of a 20 m deep pool's surface
    double up_y = 1.0;                // rolled about the forward axis until up has this y
    double height = 20.0;
    double speed = 40.0;          // m/s forward
    bool wheel_touching = false;  // wheel 2 in contact at the end of the last tick
    // Every wheel on sand at the end of the last tick, sliding with the car
    // (its spin stopped): the dig-in of soft ground.
    bool on_sand = false;
    Vec3 slide;  // the car's velocity in car axes, when on sand

    struct After {
        Fixed downforce;
        std::array<solver::Body, 5> before;
        std::array<solver::Body, 5> after;
    };

    collision::CollisionWorld world() const {
        std::vector<track::SurfacedTriangle> tris;
        testing::plain(tris, 200.0, 50.0);
        if (ceiling) {
            const double y = *ceiling;
            testing::quad(tris, v3(-50, y, -50), v3(50, y, -50), v3(50, y, 50), v3(-50, y, 50),
                          track::SurfaceKind::Asphalt);
        }
        collision::CollisionWorld w = collision::CollisionWorld::build(std::move(tris)).value().world;
        if (water_top) {
            const track::Obb pool{v3(0, *water_top - 10.0, 0),
                                  v3(1, 0, 0),
                                  v3(0, 1, 0),
                                  v3(0, 0, 1),
                                  Fixed(100.0),
                                  Fixed(10.0),
                                  Fixed(100.0)};
            w.water.push_back(WaterVolume::from_obb(pool, false).value());
        }
        return w;
    }

    After run() const {
        const collision::CollisionWorld w = world();
        CarState state = CarState::spawn_on_ground(params, w, v3(0, 0, 0), v3(0, 0, 1));
        const double angle = std::acos(up_y);
        state.orientation = {Fixed(0.0), Fixed(0.0), Fixed(std::sin(angle / 2)), Fixed(std::cos(angle / 2))};
        state.position = v3(0, height, 0);
        state.velocity = state.orientation.rotate(v3(0, 0, speed));
        for (WheelState& ws : state.wheels) ws.in_contact = false;
        state.wheels[2].in_contact = wheel_touching;
        if (on_sand) {
            state.velocity = slide;
            for (WheelState& ws : state.wheels) {
                ws.in_contact = true;
                ws.surface = track::SurfaceKind::Sand;
                ws.contact_normal = v3(0, 1, 0);
                ws.grip_load = Fixed(3000.0);
                ws.omega = Fixed(0.0);
            }
        }
        const CarInput input;
        const Surroundings around{w, {}, {}, 0};
        const Modifiers modifiers;
        Scratch scratch;
        Tick t{params, state, input, around, modifiers, nullptr, scratch};
        prepare(t);
        const std::array<solver::Body, 5> before = t.bodies;
        t.knuckles = knuckles(t.bodies[0].orientation, t.turns);
        free_forces(t);
        return {t.downforce, before, t.bodies};
    }
};

TEST(RoofFade, DownforceFadesOnTheRoofUnlessTheRoadIsNear) {
    Airborne upright;
    upright.params.aero.roof_down_fade = Fixed(0.5);
    upright.params.aero.ground_effect_reach = Fixed(2.0);
    const double full = upright.run().downforce.to_f64();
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
    const double one_wheel = 1.0 + (upright.params.aero.ground_downforce.to_f64() - 1.0) * 0.25;
    for (const Case& c : cases) {
        Airborne a = upright;
        a.up_y = c.up_y;
        a.height = c.height;
        a.ceiling = c.ceiling;
        a.wheel_touching = c.wheel_touching;
        const double want = full * c.share * (c.wheel_touching ? one_wheel : 1.0);
        EXPECT_NEAR(a.run().downforce.to_f64(), want, full * 1e-9) << c.what;
    }
}

// The lift a tyre's planing gives its wheel in one substep: the rise of its
// vertical velocity over that of the same wheel with no planing lift.
double planing_rise(double depth_in_radii, double speed) {
    Airborne a;
    a.speed = speed;
    const Airborne::After dry = a.run();
    // The pool's surface that far above the bottom of wheel 0.
    const double radius = a.params.wheels[0].radius.to_f64();
    const double bottom = dry.before[1].position.y.to_f64() - radius;
    a.water_top = bottom + depth_in_radii * radius;
    const double with_lift = a.run().after[1].velocity.y.to_f64();
    a.params.water.tyre_planing_lift = Fixed(0.0);
    const double without = a.run().after[1].velocity.y.to_f64();
    return with_lift - without;
}

TEST(TyrePlaning, LiftPeaksHalfSunkAndFadesInBelowThirtyMetresASecond) {
    const double full = planing_rise(1.0, 50.0);
    ASSERT_GT(full, 1e-4);
    struct Case {
        const char* what;
        double depth;  // in wheel radii
        double speed;  // m/s
        double share;  // of the lift half sunk at 50 m/s, but for the drag's change of speed
    };
    const std::vector<Case> cases = {
        {"a quarter sunk", 0.25, 50.0, 0.25}, {"one and a half radii deep", 1.5, 50.0, 0.5},
        {"wholly sunk", 2.0, 50.0, 0.0},      {"deeper than the wheel", 3.0, 50.0, 0.0},
        {"at 30 m/s", 1.0, 30.0, 0.0},
    };
    for (const Case& c : cases) {
        // The drag slows a deeper wheel a little more, so the lift, which
        // goes with the square of the speed, agrees to a few per cent.
        EXPECT_NEAR(planing_rise(c.depth, c.speed), full * c.share, full * 0.05) << c.what;
    }
    // Between 30 and 42 m/s the lift comes in linearly with the speed.
    const double at_36 = planing_rise(1.0, 36.0);
    const double at_42 = planing_rise(1.0, 42.0);
    EXPECT_NEAR(at_36 / at_42, 0.5 * (36.0 * 36.0) / (42.0 * 42.0), 0.02);
}

// Sliding on sand: the dig-in slows each wheel along and across itself by at
// most the speed it has that way, so a strong dig-in stops a slide and
// never throws the wheel back.
TEST(DigIn, SlowsASlideWithoutReversingIt) {
    struct Case {
        const char* what;
        double along;   // m/s, the car's slide along itself
        double across;  // m/s
        double dig_in;  // both shares of the sand
        bool stops;     // the slide ends within the substep
    };
    const std::vector<Case> cases = {
        {"slow slide across, strong dig-in", 0.0, 0.3, 50.0, true},
        {"slow slide along, strong dig-in", 0.3, 0.0, 50.0, true},
        {"slide both ways, strong dig-in", -0.4, 0.3, 50.0, true},
        {"fast slide both ways, mild dig-in", 6.0, -4.0, 0.3, false},
    };
    for (const Case& c : cases) {
        Airborne a;
        a.on_sand = true;
        a.height = 0.6;
        a.slide = v3(c.across, 0, c.along);
        SurfaceProps& sand = a.params.surfaces[static_cast<std::size_t>(track::SurfaceKind::Sand)];
        sand.side_dig_in = Fixed(c.dig_in);
        sand.front_dig_in = Fixed(c.dig_in);
        const Airborne::After dug = a.run();
        sand.side_dig_in = Fixed(0.0);
        sand.front_dig_in = Fixed(0.0);
        const Airborne::After free = a.run();
        for (std::size_t w = 1; w < 5; ++w) {
            // The car is unturned: x is across, z along.
            const double across = dug.after[w].velocity.x.to_f64();
            const double along = dug.after[w].velocity.z.to_f64();
            const double free_across = free.after[w].velocity.x.to_f64();
            const double free_along = free.after[w].velocity.z.to_f64();
            if (c.stops) {
                // Stopped along the wheel's own axes, which the toe turns a hair off the car's.
                EXPECT_NEAR(across, 0.0, 1e-9) << c.what << ", wheel " << w - 1;
                EXPECT_NEAR(along, 0.0, 1e-9) << c.what << ", wheel " << w - 1;
                continue;
            }
            EXPECT_LT(std::abs(across), std::abs(free_across)) << c.what;
            EXPECT_LT(std::abs(along), std::abs(free_along)) << c.what;
            EXPECT_GT(across * free_across, 0.0) << c.what;
            EXPECT_GT(along * free_along, 0.0) << c.what;
        }
        // Only the wheels dig in.
        EXPECT_EQ(dug.after[0].velocity, free.after[0].velocity) << c.what;
    }
}

}  // namespace
}  // namespace game::sim::car::step
