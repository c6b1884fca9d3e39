#include "game/wire/car_state_hash.hpp"

#include "common/panic.hpp"

namespace game::wire {

namespace {

using sim::Fixed;
using sim::Quat;
using sim::Vec3;
using namespace sim::car;

void put(Writer& w, Fixed x) {
    w.f64(x.to_f64());
}

void put(Writer& w, Vec3 v) {
    put(w, v.x);
    put(w, v.y);
    put(w, v.z);
}

void put(Writer& w, Quat q) {
    put(w, q.x);
    put(w, q.y);
    put(w, q.z);
    put(w, q.w);
}

void put(Writer& w, track::SurfaceKind kind) {
    w.variant(static_cast<std::uint32_t>(kind));
}

void put(Writer& w, const WheelState& s) {
    put(w, s.omega);
    put(w, s.travel);
    put(w, s.travel_velocity);
    put(w, s.offset);
    put(w, s.offset_velocity);
    put(w, s.hub_orientation);
    put(w, s.tilt_velocity);
    put(w, s.tire.kappa);
    put(w, s.tire.alpha);
    w.boolean(s.in_contact);
    put(w, s.contact_point);
    put(w, s.contact_normal);
    put(w, s.surface);
    put(w, s.load);
    put(w, s.grip_load);
    put(w, s.steer_angle);
    put(w, s.spin_angle);
    put(w, s.slip_utilisation);
    put(w, s.peak_slip[0]);
    put(w, s.peak_slip[1]);
    put(w, s.fx);
    put(w, s.fy);
    put(w, s.road_speed);
    put(w, s.ground_velocity);
    put(w, s.water_depth);
    put(w, s.soft_lift);
    put(w, s.coat.surface);
    put(w, s.coat.amount);
}

void put(Writer& w, const ImpactInfo& s) {
    put(w, s.impulse);
    put(w, s.body_impulse);
    put(w, s.point);
    put(w, s.normal);
    put(w, s.surface);
    w.boolean(s.scraping);
    w.option(s.bumper, [](Writer& out, const BumperHit& hit) {
        put(out, hit.point);
        put(out, hit.normal);
        put(out, hit.closing);
        put(out, hit.thrown);
    });
}

}  // namespace

void encode(Writer& w, const CarState& s) {
    put(w, s.position);
    put(w, s.orientation);
    put(w, s.velocity);
    put(w, s.angular_velocity);
    for (const WheelState& wheel : s.wheels) put(w, wheel);
    put(w, s.engine.omega);
    w.boolean(s.engine.limiter_active);
    put(w, s.engine.effective_throttle);
    w.i8(s.drivetrain.gear);
    put(w, s.drivetrain.shift_timer);
    w.boolean(s.drivetrain.clutch_locked);
    put(w, s.drivetrain.clutch_torque);
    w.u32(s.drivetrain.refused_shifts);
    put(w, s.impact);
    w.u64(s.tick);
    put(w, s.downforce);
    put(w, s.ecu_throttle);
    put(w, s.brake);
    put(w, s.body_water_depth);
    put(w, s.belt_taken);
}

std::uint64_t hash_car_state(const CarState& state) {
    Writer w(1657);
    encode(w, state);
    if (w.size() != 1593 && w.size() != 1657) common::panic("car state serializes");
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const std::uint8_t byte : w.written()) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace game::wire
