#include "game/sim/car/engine_torque.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::car {

namespace {

constexpr Fixed rpm_per_rad_s{9.549296585513721};    // 60 / 2π
constexpr Fixed rad_s_per_rpm{0.10471975511965977};  // 2π / 60
constexpr Fixed substep{0.00125};                    // s

}  // namespace

Fixed curve_torque(const std::vector<TorquePoint>& curve, Fixed rpm) {
    if (curve.empty()) common::panic("index 0 is out of range for a torque curve of 0 points");
    const TorquePoint& first = curve.front();
    const TorquePoint& last = curve.back();
    if (rpm.cmp(first.rpm) != std::weak_ordering::greater) return first.torque;
    if (rpm >= last.rpm) return last.torque;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const TorquePoint& lower = curve[i];
        const TorquePoint& upper = curve[i + 1];
        if (!(lower.rpm <= rpm && rpm < upper.rpm)) continue;
        const Fixed along = (rpm - lower.rpm) / (upper.rpm - lower.rpm);
        return lower.torque + (upper.torque - lower.torque) * along;
    }
    // Only a curve whose rpm does not ascend gets here; spawning refuses one.
    common::panic(fmt::format("the torque curve has no segment around {} rpm", rpm.display()));
}

Fixed engine_torque(const EngineParams& engine, EngineState& state, Fixed throttle, Fixed multiplier) {
    const Fixed zero(0.0);
    const Fixed one(1.0);

    const Fixed pedal = throttle.clamp(zero, one);
    const Fixed rpm = state.omega * rpm_per_rad_s;

    const Fixed curve = curve_torque(engine.torque_curve, rpm);                    // N·m
    const Fixed friction = engine.friction_a + engine.friction_b * rpm.max(zero);  // N·m

    // The torque that would bring the engine up to idle within one substep;
    // a stronger engine needs less of its throttle for it.
    Fixed idle_need = ((engine.idle_rpm * rad_s_per_rpm - state.omega) * engine.inertia) / substep;
    if (idle_need > zero) idle_need = idle_need / multiplier;

    Fixed idle_throttle = one;
    Fixed hold_share = zero;
    const Fixed reach = curve + friction;
    if (reach > zero) {
        idle_throttle = ((idle_need + friction) / reach).clamp(zero, one);
        hold_share = (friction / reach).clamp(zero, one);
    }

    // Near the limiter the throttle fades down to what just holds the engine
    // against its own friction.
    const Fixed fade = ((engine.limiter_rpm - rpm) / engine.limiter_soft_rpm).clamp(zero, one);
    const Fixed allowed = hold_share + (one - hold_share) * fade;

    const Fixed wanted = pedal.max(idle_throttle);
    state.limiter_active = wanted > allowed;
    state.effective_throttle = wanted.min(allowed);

    const Fixed effective = state.effective_throttle;
    Fixed torque = curve * effective - friction * (one - effective);
    if (torque > zero) torque = torque * multiplier;
    return torque;
}

}  // namespace game::sim::car
