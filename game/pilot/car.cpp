// The pilot's car model from the car parameters.

#include "game/pilot/car.hpp"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/utf8.hpp"

namespace game::pilot {

Fixed pilot_grip_factor() {
    const char* text = std::getenv("PILOT_GRIP");
    if (text == nullptr) return Fixed(1.0);
    const std::string value(text);
    if (!common::is_utf8(value)) return Fixed(1.0);
    // Read in single precision, as the knob has always been read.
    char* end = nullptr;
    const float f = std::strtof(value.c_str(), &end);
    const bool whole = !value.empty() && end != nullptr && *end == '\0';
    if (!whole || !std::isfinite(f)) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            common::log::warn("game::pilot", "PILOT_GRIP={} is not a number: the pilot's grip is not scaled",
                              value);
        });
        return Fixed(1.0);
    }
    return Fixed::from_f32(f);
}

Car Car::of(const sim::car::CarParams& params) {
    // Wheels 0 and 1 are the front axle, 2 and 3 the rear.
    const auto& w = params.wheels;
    constexpr Fixed least_start{2147483648.0};
    Fixed lateral = least_start;
    for (const auto& wheel : w) lateral = lateral.min(wheel.grip_lat * wheel.grip_scale);
    Fixed front_long = least_start;
    Fixed rear_long = least_start;
    for (std::size_t k = 0; k < 2; ++k) front_long = front_long.min(w[k].grip_long * w[k].grip_scale);
    for (std::size_t k = 2; k < 4; ++k) rear_long = rear_long.min(w[k].grip_long * w[k].grip_scale);

    const Fixed front_z = (w[0].hardpoint.z + w[1].hardpoint.z) / Fixed(2.0);
    const Fixed rear_z = (w[2].hardpoint.z + w[3].hardpoint.z) / Fixed(2.0);
    const Fixed wheelbase = front_z - rear_z;
    const Fixed front_share = -rear_z / wheelbase;

    const Fixed mean_radius = (((w[0].radius + w[1].radius) + w[2].radius) + w[3].radius) / Fixed(4.0);
    Fixed half_width{0.0};
    for (const auto& wheel : w)
        half_width = half_width.max(wheel.hardpoint.x.abs() + wheel.width / Fixed(2.0));
    const Fixed front_slip = (w[0].slip_lat + w[1].slip_lat) / Fixed(2.0);
    const Fixed rear_slip = (w[2].slip_lat + w[3].slip_lat) / Fixed(2.0);

    Car car;
    car.max_steer = params.steering.max_angle;
    car.ackermann = params.steering.ackermann;
    car.lateral_grip = lateral * pilot_grip_factor();
    car.longitudinal_grip = front_share * front_long + (Fixed(1.0) - front_share) * rear_long;
    car.downforce =
        Fixed(0.6125) * (params.aero.downforce_front_cla + params.aero.downforce_rear_cla) / params.mass;
    car.brake_downforce = Fixed(0.6125) * params.aero.brake_downforce_cla / params.mass;
    car.drag = Fixed(0.6125) * params.aero.drag_cda / params.mass;
    car.brake_decel = params.brakes.max_torque_total / (mean_radius * params.mass);
    car.half_width = half_width;
    car.wheelbase = wheelbase;
    car.front_axle = front_z;
    car.understeer = Fixed(1.0) / front_slip - Fixed(1.0) / rear_slip;
    return car;
}

}  // namespace game::pilot
