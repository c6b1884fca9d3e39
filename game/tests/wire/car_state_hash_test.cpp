#include "game/wire/car_state_hash.hpp"

#include <gtest/gtest.h>

namespace game::wire {
namespace {

using sim::Fixed;
using sim::Vec3;
using namespace sim::car;

// The fixture of car_state_hash_reference.py: every float field takes the
// next value of 0.5, 1.625, -2.75, … in the order of the encoding.
struct Floats {
    int count = 0;
    Fixed next() {
        double value = 0.5 + 1.125 * count;
        if (count % 3 == 2) value = -value;
        ++count;
        return Fixed(value);
    }
    Vec3 vec() {
        const Fixed x = next();
        const Fixed y = next();
        return {x, y, next()};
    }
    sim::Quat quat() {
        const Fixed x = next();
        const Fixed y = next();
        const Fixed z = next();
        return {x, y, z, next()};
    }
};

CarState fixture(bool with_bumper) {
    Floats f;
    CarState s;
    s.position = f.vec();
    s.orientation = f.quat();
    s.velocity = f.vec();
    s.angular_velocity = f.vec();
    for (int i = 0; i < 4; ++i) {
        WheelState& w = s.wheels[i];
        w.omega = f.next();
        w.travel = f.next();
        w.travel_velocity = f.next();
        w.offset = f.vec();
        w.offset_velocity = f.vec();
        w.hub_orientation = f.quat();
        w.tilt_velocity = f.vec();
        w.tire.kappa = f.next();
        w.tire.alpha = f.next();
        w.in_contact = i % 2 == 0;
        w.contact_point = f.vec();
        w.contact_normal = f.vec();
        w.surface = static_cast<track::SurfaceKind>(i + 3);
        w.load = f.next();
        w.grip_load = f.next();
        w.steer_angle = f.next();
        w.spin_angle = f.next();
        w.slip_utilisation = f.next();
        w.peak_slip[0] = f.next();
        w.peak_slip[1] = f.next();
        w.fx = f.next();
        w.fy = f.next();
        w.road_speed = f.next();
        w.ground_velocity = f.vec();
        w.water_depth = f.next();
        w.soft_lift = f.next();
        w.coat.surface = static_cast<track::SurfaceKind>(14 - i);
        w.coat.amount = f.next();
    }
    s.engine.omega = f.next();
    s.engine.limiter_active = true;
    s.engine.effective_throttle = f.next();
    s.drivetrain.gear = -1;
    s.drivetrain.shift_timer = f.next();
    s.drivetrain.clutch_locked = true;
    s.drivetrain.clutch_torque = f.next();
    s.drivetrain.refused_shifts = 7;
    s.impact.impulse = f.next();
    s.impact.body_impulse = f.next();
    s.impact.point = f.vec();
    s.impact.normal = f.vec();
    s.impact.surface = track::SurfaceKind::Wall;
    s.impact.scraping = true;
    if (with_bumper) {
        BumperHit hit;
        hit.point = f.vec();
        hit.normal = f.vec();
        hit.closing = f.next();
        hit.thrown = f.next();
        s.impact.bumper = hit;
    }
    s.tick = 123456789012;
    s.downforce = f.next();
    s.ecu_throttle = f.next();
    s.brake = f.next();
    s.body_water_depth = f.next();
    s.belt_taken = f.vec();
    return s;
}

std::size_t encoded_size(const CarState& s) {
    Writer w = Writer::counting();
    encode(w, s);
    return w.size();
}

TEST(CarStateHash, MatchesTheIndependentPacking) {
    // Printed by car_state_hash_reference.py.
    EXPECT_EQ(encoded_size(fixture(false)), 1593u);
    EXPECT_EQ(hash_car_state(fixture(false)), 0x8d822a07bfc5216dull);
    EXPECT_EQ(encoded_size(fixture(true)), 1657u);
    EXPECT_EQ(hash_car_state(fixture(true)), 0xa2dbf45ceccffbcdull);
    EXPECT_EQ(encoded_size(CarState{}), 1593u);
}

TEST(CarStateHash, EveryBitCounts) {
    const CarState base = fixture(false);
    CarState zero_sign = base;
    zero_sign.belt_taken.z = Fixed(-0.0);
    CarState zero = base;
    zero.belt_taken.z = Fixed(0.0);
    EXPECT_NE(hash_car_state(zero_sign), hash_car_state(zero));

    CarState later = base;
    later.tick += 1;
    EXPECT_NE(hash_car_state(later), hash_car_state(base));
}

}  // namespace
}  // namespace game::wire
