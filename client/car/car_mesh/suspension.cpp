#include "client/car/car_mesh/suspension.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/car/car_mesh/sculpted.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/car/step/links.hpp"

namespace client::car::car_mesh {

namespace {

float f32(game::sim::Fixed v) {
    return static_cast<float>(v.to_f64());
}

glm::vec3 f32(const game::sim::Vec3& v) {
    return {f32(v.x), f32(v.y), f32(v.z)};
}

// The body's half width at a point's height and length, less 3 cm.
float side_reach(glm::vec3 p) {
    float widest = 0.0f;
    bool found = false;
    for (const auto& [a, b, c] : body_slices().at(p.z)) {
        const glm::vec3 e1 = b - a, e2 = c - a;
        const glm::vec3 n = glm::cross(e1, e2);
        if (!(std::abs(n.x) > 1e-9f && std::abs(n.x) / glm::length(n) > 0.2f)) continue;
        const float dy = p.y - a.y, dz = p.z - a.z;
        const float d = e2.y * e1.z - e2.z * e1.y;
        const float u = (e1.z * dy - dz * e1.y) / d;
        const float v = (e2.y * dz - dy * e2.z) / d;
        const float w = 1.0f - v - u;
        if (u >= 0.0f && v >= 0.0f && w >= 0.0f) {
            const float x = std::abs(b.x * v + a.x * w + c.x * u);
            widest = found ? std::max(widest, x) : x;
            found = true;
        }
    }
    return found ? widest - 0.03f : -0.03f;
}

}  // namespace

common::Result<void> spring_room_check(float room) {
    constexpr float coils = 0.114f;  // m, the spring with its coils touching
    if (!(room > coils)) {
        return common::fail(
            fmt::format("the spring binds before full bump: {} m of room for {} m of coils", room, coils));
    }
    return {};
}

common::Result<glm::vec3> try_buried(glm::vec3 p) {
    const float reach = side_reach(p);
    const float s = std::signbit(p.x) ? -1.0f : 1.0f;
    const float a = std::abs(p.x);
    const auto n = common::saturating_cast<std::uint32_t>(std::ceil(a / 0.005f));
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float x = s * std::max(a - 0.005f * static_cast<float>(i), 0.0f);
        const std::optional<float> top = drawn_body_top(x, p.z);
        if (!top) continue;
        if (!drawn_body_top(x + 0.03f * s, p.z)) continue;
        if (!(std::abs(x) <= reach)) continue;
        const float y = std::isnan(p.y) ? *top - 0.03f : std::min(p.y, *top - 0.03f);
        return glm::vec3{x, y, p.z};
    }
    return common::fail(fmt::format("the drawn body has no top over its middle at length {} m", p.z));
}

glm::vec3 buried(glm::vec3 p) {
    auto out = try_buried(p);
    if (!out) common::panic(out.error().message);
    return *out;
}

common::Result<std::array<SuspensionGeometry, 4>> try_suspension_geometry(
    const game::sim::car::CarParams& params) {
    std::array<SuspensionGeometry, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto mounts = game::sim::car::step::links::mounts(params, i);
        const auto& wheel = params.wheels[i];
        std::array<glm::vec3, 6> m{};
        for (std::size_t k = 0; k < 6; ++k) m[k] = f32(mounts[k]);
        SuspensionGeometry& g = out[i];
        g.lower_front_pivot = m[0];
        g.lower_rear_pivot = m[1];
        g.upper_front_pivot = m[2];
        g.upper_rear_pivot = m[3];
        for (auto [from, to] : {std::pair{4, &g.damper_top},
                                {0, &g.lower_front_anchor},
                                {1, &g.lower_rear_anchor},
                                {2, &g.upper_front_anchor},
                                {3, &g.upper_rear_anchor}}) {
            auto point = try_buried(m[static_cast<std::size_t>(from)]);
            if (!point) return std::unexpected(point.error());
            *to = *point;
        }
        g.shaft_inner = m[5];

        const glm::vec3 hardpoint = f32(wheel.hardpoint);
        g.inward = std::isnan(hardpoint.x) ? hardpoint.x : (std::signbit(-hardpoint.x) ? -1.0f : 1.0f);
        g.half_width = f32(wheel.width) * 0.5f;
        const float y0 = hardpoint.y - f32(wheel.rest_length);
        const float joint_x = hardpoint.x + g.inward * (g.half_width + 0.05f);
        const glm::vec3 mid = (m[0] + m[1]) * 0.5f;
        const auto lower_mount = [&](float travel) {
            const glm::vec3 b{joint_x, y0 + travel - 0.13f, hardpoint.z};
            return b + (mid - b) / 3.0f;
        };
        const glm::vec3 at_rest = lower_mount(0.0f);
        const float rest = glm::distance(g.damper_top, at_rest);
        const float bump = glm::distance(g.damper_top, lower_mount(f32(wheel.max_compression)));
        const float droop = glm::distance(g.damper_top, lower_mount(-f32(wheel.max_droop)));

        g.damper_half_length = bump - 0.02f;
        if (!(2.0f * g.damper_half_length >= droop + 0.02f)) {
            return common::fail(
                fmt::format("a damper {} m long each way cannot span a coilover from {} m at full bump to {} "
                            "m at full droop",
                            g.damper_half_length, bump, droop));
        }
        const float lean = std::max(std::abs(g.damper_top.x - at_rest.x) / rest, 0.1f);
        g.upper_seat_offset = 0.03f / lean + 0.01f;
        const float room = bump - 0.3f * g.damper_half_length - g.upper_seat_offset;
        if (auto fits = spring_room_check(room); !fits) return std::unexpected(fits.error());
        g.spring_rest_length = rest - 0.3f * g.damper_half_length - g.upper_seat_offset;
    }
    return out;
}

std::array<SuspensionGeometry, 4> suspension_geometry(const game::sim::car::CarParams& params) {
    auto out = try_suspension_geometry(params);
    if (!out) common::panic(out.error().message);
    return *out;
}

std::string describe(const std::array<SuspensionGeometry, 4>& wheels) {
    static constexpr std::array<const char*, 4> names = {"fl", "fr", "rl", "rr"};
    std::string out;
    const auto point = [&](const char* wheel, const char* field, glm::vec3 p) {
        out += fmt::format("{} {} {} {} {}\n", wheel, field, p.x, p.y, p.z);
    };
    const auto number = [&](const char* wheel, const char* field, float v) {
        out += fmt::format("{} {} {}\n", wheel, field, v);
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const SuspensionGeometry& g = wheels[i];
        const char* w = names[i];
        point(w, "lower_front_pivot", g.lower_front_pivot);
        point(w, "lower_rear_pivot", g.lower_rear_pivot);
        point(w, "upper_front_pivot", g.upper_front_pivot);
        point(w, "upper_rear_pivot", g.upper_rear_pivot);
        point(w, "lower_front_anchor", g.lower_front_anchor);
        point(w, "lower_rear_anchor", g.lower_rear_anchor);
        point(w, "upper_front_anchor", g.upper_front_anchor);
        point(w, "upper_rear_anchor", g.upper_rear_anchor);
        point(w, "damper_top", g.damper_top);
        point(w, "shaft_inner", g.shaft_inner);
        number(w, "damper_half_length", g.damper_half_length);
        number(w, "spring_rest_length", g.spring_rest_length);
        number(w, "upper_seat_offset", g.upper_seat_offset);
        number(w, "half_width", g.half_width);
        number(w, "inward", g.inward);
    }
    return out;
}

}  // namespace client::car::car_mesh
