#include "client/car/shift_lights/shift_lights.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "game/sim/car/engine_torque.hpp"

namespace client::car::shift_lights {

using game::sim::car::CarParams;

namespace shift_lights_detail {

float f32(game::sim::Fixed value) {
    return static_cast<float>(value.to_f64());
}

// The torque curve's pull at `rpm`, read the way the engine reads it.
float pull(const CarParams& params, float rpm) {
    return f32(game::sim::car::curve_torque(params.engine.torque_curve, game::sim::Fixed::from_f32(rpm)));
}

glm::vec4 linear_rgb(car_mesh::Color c) {
    return {std::clamp(car_mesh::linear_of(c.r), 0.0f, 1.0f),
            std::clamp(car_mesh::linear_of(c.g), 0.0f, 1.0f),
            std::clamp(car_mesh::linear_of(c.b), 0.0f, 1.0f), 0.0f};
}

}  // namespace shift_lights_detail

ShiftGuide shift_guide(const CarParams& params) {
    using shift_lights_detail::f32;
    using shift_lights_detail::pull;
    std::vector<float> r;
    r.reserve(params.drivetrain.gears.size());
    for (const auto ratio : params.drivetrain.gears) r.push_back(f32(ratio));
    const float idle = f32(params.engine.idle_rpm);
    const float limiter = f32(params.engine.limiter_rpm);
    const float room = (limiter - idle) / 25.0f;
    const auto steps = room > 0.0f ? static_cast<std::uint32_t>(room) : 0u;
    const auto candidate = [&](std::uint32_t k) { return idle + 25.0f * static_cast<float>(k); };

    ShiftGuide guide;
    guide.limiter_rpm = limiter;
    const std::size_t n = r.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        float at = limiter - 300.0f;
        for (std::uint32_t k = 0; k < steps; ++k) {
            const float x = candidate(k);
            if (pull(params, x * r[i + 1] / r[i]) * r[i + 1] > pull(params, x) * r[i]) {
                at = std::min(x, limiter - 300.0f);
                break;
            }
        }
        guide.shift_points.push_back(at);
    }
    if (n > 0) guide.lamp_starts.push_back(0.0f);
    for (std::size_t g = 1; g < n; ++g) {
        const float top = g < guide.shift_points.size() ? guide.shift_points[g] : limiter;
        float c = limiter;
        for (std::uint32_t k = 0; k < steps; ++k) {
            const float x = candidate(k);
            if (pull(params, x) * r[g] >= pull(params, x * r[g - 1] / r[g]) * r[g - 1]) {
                c = x;
                break;
            }
        }
        guide.lamp_starts.push_back(
            std::max(idle, std::min(top - 1000.0f, std::min(r[g] * limiter / r[g - 1], c))));
    }
    return guide;
}

StripState strip_state(std::span<const float> shift_points, std::span<const float> lamp_starts,
                       float limiter_rpm, std::int8_t gear, bool limiter_active, float rpm, float time) {
    enum class Mode { Step, AllRed, Blink };
    Mode mode = Mode::Step;
    float top = limiter_rpm;
    const std::size_t g =
        gear > 0 ? static_cast<std::size_t>(gear - 1) : std::numeric_limits<std::size_t>::max();
    if (limiter_active) {
        mode = Mode::Blink;
    } else if (gear <= 0) {
        if (rpm >= limiter_rpm - 50.0f) mode = Mode::Blink;
    } else if (g < shift_points.size()) {
        const float s = shift_points[g];
        if (rpm >= std::min(limiter_rpm - 50.0f, s + 300.0f))
            mode = Mode::Blink;
        else if (rpm >= s - 500.0f)
            mode = Mode::AllRed;
        top = s;
    } else if (rpm >= limiter_rpm - 50.0f) {
        mode = Mode::Blink;
    }

    switch (mode) {
        case Mode::AllRed:
            return {0.0f, 1.0f};
        case Mode::Blink: {
            const float t = time * 8.0f;
            return {0.0f, t - std::trunc(t) < 0.5f ? 1.0f : 0.0f};
        }
        case Mode::Step:
            break;
    }
    std::array<float, 5> thresholds{top - 3000.0f, top - 2400.0f, top - 1800.0f, top - 1200.0f, top - 850.0f};
    if (gear > 0 && g < lamp_starts.size() && lamp_starts[g] > 0.0f) {
        const float b = lamp_starts[g];
        const float span = top - 500.0f - b;
        thresholds = {b + span * 0.0f, b + span * 0.3f, b + span * 0.55f, b + span * 0.8f, b + span * 0.93f};
    }
    float lit = 0.0f;
    for (const float t : thresholds)
        if (t <= rpm) lit += 1.0f;
    return {lit, 0.0f};
}

float body_tail(const CarParams& params) {
    double tail = params.hull.from.z.to_f64();
    for (const auto& hull : params.extra_hulls) tail = std::min(tail, hull.from.z.to_f64());
    return static_cast<float>(tail);
}

common::Result<void> lamp_room(const CarParams& params) {
    using shift_lights_detail::f32;
    // The body box may reach behind the main hull (a tail hull); its planes
    // are read no farther back than the main hull goes.
    const float z = std::max(body_tail(params), f32(params.hull.from.z));
    float floor = std::numeric_limits<float>::lowest();
    for (const auto& face : params.hull.faces) {
        const float ny = f32(face.normal.y);
        if (!(ny < -0.3f)) continue;
        const float height = (f32(face.offset) - f32(face.normal.z) * z) / ny;
        if (!std::isnan(height)) floor = std::max(floor, height);
    }
    if (strip_low < floor + 0.012f)
        return std::unexpected(common::Error(
            fmt::format("the shift lights reach down to {} m, under the tail's floor at {} m and its gap",
                        strip_low, floor)));
    if (!params.hull.faces.empty()) {
        float half = std::numeric_limits<float>::max();
        for (const auto& face : params.hull.faces) {
            const float nx = f32(face.normal.x);
            if (!(nx > 0.3f)) continue;
            const float x = (f32(face.offset) - f32(face.normal.y) * brake_low - f32(face.normal.z) * z) / nx;
            if (!std::isnan(x)) half = std::min(half, x);
        }
        if (!(half > brake_outer))
            return std::unexpected(common::Error(fmt::format(
                "the brake lights reach {} m either side of a tail {} m across", brake_outer, 2.0f * half)));
    }
    return {};
}

void lamp_boxes(car_mesh::MeshBuilder& housing, car_mesh::MeshBuilder& lenses, float tail) {
    const float back = tail - 0.015f, front = tail + 0.02f;
    car_mesh::box_faces(housing, {-0.19f, brake_low, back}, {0.19f, brake_high, front});
    car_mesh::box_faces_parted(housing, lenses, {-strip_x, strip_low, back}, {strip_x, strip_high, front});
    car_mesh::box_faces_parted(housing, lenses, {brake_inner, brake_low, back},
                               {brake_outer, brake_high, front});
    car_mesh::box_faces_parted(housing, lenses, {-brake_outer, brake_low, back},
                               {-brake_inner, brake_high, front});
}

kelvane_material::Material lamps_material(const car_mesh::CarLook& look,
                                          const car_mesh::CarAppearance& appearance) {
    using shift_lights_detail::linear_rgb;
    auto m = look.material(5, car_mesh::Color::opaque(255, 255, 255), 0.2f, 0.8f);
    m.set_property("lampsRect", glm::vec4(-strip_x, strip_low, strip_x, strip_high));
    m.set_property("lampCount", 11.0f);
    m.set_property("lampsGreenPairs", 3.0f);
    m.set_property("lampsGreen", glm::vec3(linear_rgb(appearance.tach_colors[0])));
    m.set_property("lampsYellow", glm::vec3(linear_rgb(appearance.tach_colors[1])));
    m.set_property("lampsRed", glm::vec3(linear_rgb(appearance.tach_colors[2])));
    m.set_property("brakeColor", glm::vec3(1.0f, 0.05f, 0.03f));
    m.set_property("lampsLit", 0.0f);
    m.set_property("lampsAllRed", 0.0f);
    m.set_property("brakeRect", glm::vec4(brake_inner, brake_low, brake_outer, brake_high));
    m.set_property("brakeLit", 0.0f);
    return m;
}

}  // namespace client::car::shift_lights
