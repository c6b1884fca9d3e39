// Effect pads on flat ground: the car is moved by hand between calls, so
// each case shows one rule of touching, firing and becoming ready again.

#include "game/race/effect_zones.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/support/flat_ground.hpp"
#include "game/tests/support/numbers.hpp"

namespace {

using game::race::WheelContacts;
using game::race::ZoneState;
using game::sim::EffectKind;
using game::sim::Effects;
using game::sim::Fixed;
using game::sim::Vec3;
using game::sim::car::CarParams;
using game::sim::car::CarState;
using game::track::EffectZone;
using game::track::Obb;
namespace collision = game::sim::collision;

using game::tests::v;

using game::tests::flat_ground;

// A pad lying on the ground from z0 to z1, 6 m wide and 1 m high.
EffectZone pad(EffectKind kind, double z0, double z1) {
    EffectZone zone;
    zone.kind = kind;
    zone.box = Obb{.center = v(0, 0, 0.5 * (z0 + z1)),
                   .axis0 = v(1, 0, 0),
                   .axis1 = v(0, 1, 0),
                   .axis2 = v(0, 0, 1),
                   .half0 = Fixed(3.0),
                   .half1 = Fixed(0.5),
                   .half2 = Fixed(0.5 * (z1 - z0))};
    return zone;
}

// A car driving along +z on flat ground, moved by hand one tick at a time.
struct Drive {
    CarParams params = CarParams::gt_v10();
    collision::CollisionWorld world = flat_ground();
    std::vector<EffectZone> zones;
    std::vector<ZoneState> states;
    Effects effects;
    CarState car;

    Drive(std::vector<EffectZone> pads, double start_z, double speed)
        : zones(std::move(pads)), states(zones.size()) {
        car = CarState::spawn_on_ground(params, world, v(0, 1, start_z), v(0, 0, 1));
        car.velocity = v(0, 0, speed);
        // Standing on the ground, each wheel touches it below its centre.
        for (std::size_t w = 0; w < car.wheels.size(); ++w) {
            car.wheels[w].in_contact = true;
            const Vec3 centre = car.wheel_center(params, w);
            car.wheels[w].contact_point = {centre.x, Fixed(0.0), centre.z};
        }
    }

    // Moves the car (and its wheels' contact points) dz along z, then runs
    // the pads' work of the tick.
    void tick(double dz) {
        const WheelContacts before = game::race::wheel_contacts(car);
        const Vec3 previous = car.position;
        car.position += v(0, 0, dz);
        for (auto& wheel : car.wheels) wheel.contact_point += v(0, 0, dz);
        game::race::update_effect_zones(
            zones, before, params, world,
            {.car = car, .previous_position = previous, .effects = effects, .states = states});
    }
};

TEST(EffectZones, ATurboFiresOncePerEntryIntoItsPad) {
    // The pad starts 2 m ahead of the car's centre: the front wheels reach it
    // first, the car's own position on the 16th step of 0.125 m.
    Drive drive({pad(EffectKind::Turbo, 2.0, 6.0)}, 0.0, 20.0);
    ASSERT_GT(drive.car.wheels[0].contact_point.z.to_f64(), 0.5);
    const CarState start = drive.car;

    std::vector<ZoneState> seen;
    std::vector<std::uint32_t> turbo;
    for (int i = 0; i < 120; ++i) {
        drive.tick(0.125);
        if (drive.effects.turbo_left > 0) drive.effects.after_step();
        seen.push_back(drive.states[0]);
        turbo.push_back(drive.effects.turbo_left);
    }
    // Touched as the front wheels run in, while the car still heads into the
    // box; fired when its position enters; held fired while it is on it.
    EXPECT_EQ(seen[0], ZoneState::Idle);
    EXPECT_EQ(seen[14], ZoneState::Touched);
    EXPECT_EQ(turbo[14], 0u);
    EXPECT_EQ(seen[15], ZoneState::Fired);
    EXPECT_GT(turbo[15], 0u);
    EXPECT_EQ(drive.effects.triggered, 1u << 0);
    // The turbo only ran down from then on: it was never given again.
    for (std::size_t i = 16; i < turbo.size(); ++i) {
        if (turbo[i - 1] > 0) {
            EXPECT_EQ(turbo[i], turbo[i - 1] - 1) << "tick " << i;
        }
    }
    // Once the car is clear, the pad is ready again and a second run fires it.
    EXPECT_EQ(seen.back(), ZoneState::Idle);
    drive.car = start;
    drive.effects = Effects{};
    for (int i = 0; i < 16; ++i) drive.tick(0.125);
    EXPECT_EQ(drive.states[0], ZoneState::Fired);
    EXPECT_GT(drive.effects.turbo_left, 0u);
}

TEST(EffectZones, StandingOrLandingOnAPadFiresAtOnce) {
    // A standing car whose wheels are on the pad: touched and fired in one
    // tick, although its position never enters the box along a path.
    Drive standing({pad(EffectKind::Overdrive, 0.5, 6.0)}, 0.0, 0.0);
    standing.tick(0.0);
    EXPECT_EQ(standing.states[0], ZoneState::Fired);
    EXPECT_GT(standing.effects.overdrive_left, 0u);

    // A wheel landing from the air inside the box touches it.
    Drive landing({pad(EffectKind::Overdrive, 0.5, 6.0)}, 0.0, 0.0);
    for (auto& wheel : landing.car.wheels) wheel.in_contact = false;
    const WheelContacts before = game::race::wheel_contacts(landing.car);
    landing.car.wheels[0].in_contact = true;
    EXPECT_TRUE(game::race::zone_touched(landing.zones[0], before, game::race::wheel_contacts(landing.car),
                                         landing.params, landing.world, landing.car));
    landing.car.wheels[0].in_contact = false;
    EXPECT_FALSE(game::race::zone_touched(landing.zones[0], before, game::race::wheel_contacts(landing.car),
                                          landing.params, landing.world, landing.car))
        << "neither wheels nor body touch";
}

TEST(EffectZones, TheBodyLyingOnAPadTouchesIt) {
    // Lifted wheels, body lowered until its hull is within the margin of the
    // ground: the hull test finds the pad below.
    Drive drive({pad(EffectKind::Turbo, -3.0, 3.0), pad(EffectKind::Turbo, 20.0, 30.0)}, 0.0, 0.0);
    for (auto& wheel : drive.car.wheels) wheel.in_contact = false;
    drive.car.orientation = game::sim::Quat::identity();
    drive.car.position.y = Fixed(0.01) - drive.params.hull.from.y;
    EXPECT_TRUE(game::race::body_on_pad(drive.zones[0], drive.params, drive.world, drive.car));
    EXPECT_FALSE(game::race::body_on_pad(drive.zones[1], drive.params, drive.world, drive.car)) << "far pad";
    drive.car.position.y = Fixed(0.5) - drive.params.hull.from.y;
    EXPECT_FALSE(game::race::body_on_pad(drive.zones[0], drive.params, drive.world, drive.car))
        << "in the air";
}

TEST(EffectZones, AResetPadClearsEffectsBeforeAnotherPadOfTheSameTick) {
    Drive drive({pad(EffectKind::Turbo, 0.5, 6.0), pad(EffectKind::Reset, 0.5, 6.0)}, 0.0, 0.0);
    drive.effects.rocket_left = drive.effects.rocket_total = 300;
    drive.effects.triggered = 1u << static_cast<unsigned>(EffectKind::RocketBooster);
    drive.tick(0.0);
    EXPECT_EQ(drive.states, (std::vector<ZoneState>{ZoneState::Fired, ZoneState::Fired}));
    EXPECT_EQ(drive.effects.rocket_left, 0u);
    EXPECT_GT(drive.effects.turbo_left, 0u);
    EXPECT_EQ(drive.effects.triggered, (1u << 0) | (1u << 2) | (1u << 3));
}

TEST(EffectZones, NoPadsChangeNothing) {
    Drive drive({}, 0.0, 20.0);
    const CarState car = drive.car;
    drive.tick(0.1);
    EXPECT_EQ(drive.effects, Effects{});
    EXPECT_EQ(drive.car.velocity, car.velocity);
}

}  // namespace
