#include "game/sim/car/state.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/debug_form.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::car {

namespace {

bool within(Vec3 v, Fixed bound) {
    return v.x.abs() < bound && v.y.abs() < bound && v.z.abs() < bound;
}

}  // namespace

std::optional<std::string> CarState::insanity() const {
    if (!within(position, Fixed(100000.0))) {
        return fmt::format("car left the world at tick {}: {}", tick, position.debug());
    }
    if (!within(velocity, Fixed(1000.0)) || !(velocity.length_squared() < Fixed(1000000.0))) {
        return fmt::format("car speed insane at tick {}: {}", tick, velocity.debug());
    }
    if (!within(angular_velocity, Fixed(150.0)) || !(angular_velocity.length_squared() < Fixed(22500.0))) {
        const Vec3 up = orientation.rotate({Fixed(0.0), Fixed(1.0), Fixed(0.0)});
        return fmt::format("car spin insane at tick {}: ang {} vel {} pos {} up {} impact {} wheels {}", tick,
                           angular_velocity.debug(), velocity.debug(), position.debug(), up.debug(),
                           debug_text(impact), debug_text_pretty(wheels));
    }
    for (std::size_t i = 0; i < wheels.size(); ++i) {
        const WheelState& w = wheels[i];
        if (w.travel.abs() < Fixed(1.0) && w.omega.abs() < Fixed(2000.0)) continue;
        return fmt::format("wheel {} came off its strut at tick {}: {}", i, tick, debug_text(w));
    }
    return std::nullopt;
}

Vec3 CarState::wheel_center(const CarParams& params, std::size_t wheel) const {
    if (wheel >= wheels.size()) {
        common::panic(
            fmt::format("wheel index {} is out of range for a car of {} wheels", wheel, wheels.size()));
    }
    const WheelParams& p = params.wheels[wheel];
    const WheelState& s = wheels[wheel];
    const Vec3 hang{Fixed(0.0), -(p.rest_length - s.travel), Fixed(0.0)};
    return position + orientation.rotate((p.hardpoint + hang) + s.offset);
}

Fixed CarState::speed() const {
    return velocity.length();
}

Fixed CarState::forward_speed() const {
    const Vec3 ground =
        ((wheels[0].ground_velocity + wheels[1].ground_velocity) + wheels[2].ground_velocity) +
        wheels[3].ground_velocity;
    const Vec3 relative = velocity + ground * Fixed(-0.25);
    const Vec3 nose = orientation.rotate({Fixed(0.0), Fixed(0.0), Fixed(1.0)});
    return nose.dot(relative);
}

Quat wheel_turn(Fixed steer, Fixed side, Fixed camber) {
    const dmath::SinCos a = dmath::sin_cos(-steer * Fixed(0.5));
    const dmath::SinCos b = dmath::sin_cos((-side * camber) * Fixed(0.5));
    return {a.sin * b.sin, a.sin * b.cos, a.cos * b.sin, a.cos * b.cos};
}

void debug_fields(DebugForm& f, const TireState& s) {
    f.record("TireState").field("kappa", s.kappa).field("alpha", s.alpha).end();
}

void debug_fields(DebugForm& f, const TyreCoat& s) {
    f.record("TyreCoat").field_text("surface", track::debug_name(s.surface)).field("amount", s.amount).end();
}

void debug_fields(DebugForm& f, const WheelState& s) {
    f.record("WheelState")
        .field("omega", s.omega)
        .field("travel", s.travel)
        .field("travel_velocity", s.travel_velocity)
        .field("offset", s.offset)
        .field("offset_velocity", s.offset_velocity)
        .field("hub_orientation", s.hub_orientation)
        .field("tilt_velocity", s.tilt_velocity)
        .field("tire", s.tire)
        .field("in_contact", s.in_contact)
        .field("contact_point", s.contact_point)
        .field("contact_normal", s.contact_normal)
        .field_text("surface", track::debug_name(s.surface))
        .field("load", s.load)
        .field("grip_load", s.grip_load)
        .field("steer_angle", s.steer_angle)
        .field("spin_angle", s.spin_angle)
        .field("slip_utilisation", s.slip_utilisation)
        .field("peak_slip", s.peak_slip)
        .field("fx", s.fx)
        .field("fy", s.fy)
        .field("road_speed", s.road_speed)
        .field("ground_velocity", s.ground_velocity)
        .field("water_depth", s.water_depth)
        .field("soft_lift", s.soft_lift)
        .field("coat", s.coat)
        .end();
}

void debug_fields(DebugForm& f, const EngineState& s) {
    f.record("EngineState")
        .field("omega", s.omega)
        .field("limiter_active", s.limiter_active)
        .field("effective_throttle", s.effective_throttle)
        .end();
}

void debug_fields(DebugForm& f, const DrivetrainState& s) {
    f.record("DrivetrainState")
        .field("gear", static_cast<int>(s.gear))
        .field("shift_timer", s.shift_timer)
        .field("clutch_locked", s.clutch_locked)
        .field("clutch_torque", s.clutch_torque)
        .field("refused_shifts", s.refused_shifts)
        .end();
}

void debug_fields(DebugForm& f, const BumperHit& s) {
    f.record("BumperHit")
        .field("point", s.point)
        .field("normal", s.normal)
        .field("closing", s.closing)
        .field("thrown", s.thrown)
        .end();
}

void debug_fields(DebugForm& f, const ImpactInfo& s) {
    f.record("ImpactInfo")
        .field("impulse", s.impulse)
        .field("body_impulse", s.body_impulse)
        .field("point", s.point)
        .field("normal", s.normal)
        .field_text("surface", track::debug_name(s.surface))
        .field("scraping", s.scraping)
        .field("bumper", s.bumper)
        .end();
}

void debug_fields(DebugForm& f, const CarState& s) {
    f.record("CarState")
        .field("position", s.position)
        .field("orientation", s.orientation)
        .field("velocity", s.velocity)
        .field("angular_velocity", s.angular_velocity)
        .field("wheels", s.wheels)
        .field("engine", s.engine)
        .field("drivetrain", s.drivetrain)
        .field("impact", s.impact)
        .field("tick", s.tick)
        .field("downforce", s.downforce)
        .field("ecu_throttle", s.ecu_throttle)
        .field("brake", s.brake)
        .field("body_water_depth", s.body_water_depth)
        .field("belt_taken", s.belt_taken)
        .end();
}

}  // namespace game::sim::car
