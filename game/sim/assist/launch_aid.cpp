#include "game/sim/assist/launch_aid.hpp"

#include "common/panic.hpp"

namespace game::sim::assist {

namespace {

constexpr Fixed rad_s_per_rpm{0.10471975511965977};  // 2π / 60

// The rpm of the curve's greatest torque; the first such point on a tie.
Fixed peak_torque_rpm(const std::vector<car::TorquePoint>& curve) {
    if (curve.empty()) common::panic("index 0 is out of range for a torque curve of 0 points");
    const car::TorquePoint* peak = &curve.front();
    for (const car::TorquePoint& point : curve) {
        if (point.torque.cmp(peak->torque) == std::weak_ordering::greater) peak = &point;
    }
    return peak->rpm;
}

}  // namespace

Fixed launch_target(const car::CarParams& params, Fixed throttle, Fixed wheel_side) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    const Fixed peak = peak_torque_rpm(params.engine.torque_curve);
    const Fixed t = throttle.clamp(zero, one);
    const Fixed idle = params.engine.idle_rpm;

    const Fixed base = (idle + (peak - idle) * t) * rad_s_per_rpm;
    const Fixed aim = base.min((idle + (Fixed(8200.0) - idle) * t) * rad_s_per_rpm);
    const Fixed caught_up = (wheel_side / aim).clamp(zero, one);
    return base + (aim - base) * caught_up;
}

Fixed pedal_for_capacity(Fixed full_capacity, Fixed wanted) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    const Fixed two(2.0);
    Fixed low = zero;
    Fixed high = one;
    for (int round = 0; round < 20; ++round) {
        const Fixed pedal = (low + high) / two;
        const Fixed engaged = (one - pedal).clamp(zero, one);
        const Fixed capacity = ((Fixed(3.0) - two * engaged) * (engaged * engaged)) * full_capacity;
        if (wanted < capacity) {
            low = pedal;
        } else {
            high = pedal;
        }
    }
    return (low + high) / two;
}

}  // namespace game::sim::assist
