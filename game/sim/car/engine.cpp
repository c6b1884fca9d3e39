#include "game/sim/car/engine.hpp"

namespace game::sim::car::engine {

namespace {

Fixed curve_torque(const std::vector<TorquePoint>& curve, Fixed rpm) {
    if (curve.empty()) return Fixed(0.0);
    if (rpm <= curve.front().rpm) return curve.front().torque;
    if (rpm >= curve.back().rpm) return curve.back().torque;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        const TorquePoint& a = curve[i];
        const TorquePoint& b = curve[i + 1];
        if (a.rpm <= rpm && rpm < b.rpm) {
            const Fixed t = (rpm - a.rpm) / (b.rpm - a.rpm);
            return a.torque + (b.torque - a.torque) * t;
        }
    }
    return curve.back().torque;
}

}  // namespace

Fixed engine_torque(const EngineParams& p, EngineState& state, Fixed throttle, Fixed multiplier) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    throttle = throttle.clamp(zero, one);
    const Fixed rpm = state.omega * Fixed(9.549296585513721);
    const Fixed curve = curve_torque(p.torque_curve, rpm);
    const Fixed friction = p.friction_a + p.friction_b * rpm.max(zero);
    Fixed idle_need = ((p.idle_rpm * Fixed(0.10471975511965977) - state.omega) * p.inertia) / Fixed(0.00125);
    if (idle_need > zero) idle_need = idle_need / multiplier;
    Fixed idle_throttle = one;
    Fixed hold = zero;
    const Fixed total = curve + friction;
    if (total > zero) {
        idle_throttle = ((idle_need + friction) / total).clamp(zero, one);
        hold = (friction / total).clamp(zero, one);
    }
    const Fixed fade = ((p.limiter_rpm - rpm) / p.limiter_soft_rpm).clamp(zero, one);
    const Fixed allowed = hold + (one - hold) * fade;
    const Fixed wanted = throttle.max(idle_throttle);
    state.limiter_active = wanted > allowed;
    state.effective_throttle = wanted.min(allowed);
    const Fixed e = state.effective_throttle;
    Fixed torque = curve * e - friction * (one - e);
    if (torque > zero) torque = torque * multiplier;
    return torque;
}

}  // namespace game::sim::car::engine
