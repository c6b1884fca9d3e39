#include "client/scene/batch/padded.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/geometric.hpp>

#include "common/panic.hpp"

namespace client::scene::padded {

namespace {

constexpr std::uint32_t columns = 48;

// The nearest whole number, halves away from zero, saturating at the ends
// of u32 (a NaN as 0).
std::uint32_t whole(float value) {
    const float r = std::round(value);
    if (!(r > 0.0f)) return 0;
    if (r >= 4294967295.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::uint32_t add(std::uint32_t a, std::uint32_t b) {
    if (a > std::numeric_limits<std::uint32_t>::max() - b)
        common::panic("a padded cylinder's index overflows");
    return a + b;
}

void push(Stripe& stripe, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const auto& k = stripe.corners;
    const glm::vec3 facing = glm::cross(k[b].position - k[a].position, k[c].position - k[a].position);
    if (glm::dot(facing, k[a].normal + k[b].normal + k[c].normal) < 0.0f)
        stripe.triangles.push_back({{a, c, b}});
    else
        stripe.triangles.push_back({{a, b, c}});
}

}  // namespace

Cylinder cylinder(float radius, float half_length, const Knobs& knobs) {
    Cylinder out;
    const float length = 2.0f * half_length;
    const std::uint32_t n = std::max<std::uint32_t>(whole(length / std::max(knobs.band, 0.1f)), 3);
    const float h = length / static_cast<float>(n);
    const float d = std::min(0.5f, std::max(0.0f, knobs.seam_dip)) * radius;
    constexpr float pi = std::numbers::pi_v<float>;
    out.bands = n;
    for (std::uint32_t band = 0; band < n; ++band) {
        Stripe& stripe = band % 2 == 0 ? out.a : out.b;
        const float z0 = static_cast<float>(band) * length / static_cast<float>(n) - half_length;
        const auto base = static_cast<std::uint32_t>(stripe.corners.size());
        for (std::uint32_t i = 0; i <= 8; ++i) {
            const float s = std::sin(static_cast<float>(i) * pi / 8.0f);
            const float c = std::cos(static_cast<float>(i) * pi / 8.0f);
            const float r = radius - (1.0f - s) * d;
            const float y = z0 + (static_cast<float>(i) / 8.0f) * h;
            const float k = c * d * pi / h;
            for (std::uint32_t j = 0; j <= columns; ++j) {
                const float theta = 2.0f * pi * static_cast<float>(j) / static_cast<float>(columns);
                const float ct = std::cos(theta), st = std::sin(theta);
                const float norm = std::sqrt(st * st + ct * ct + k * k);
                stripe.corners.push_back(
                    Corner{{r * ct, y, r * st}, glm::vec3(ct, -k, st) / norm, {-st, 0.0f, ct}});
            }
        }
        for (std::uint32_t i = 0; i < 8; ++i)
            for (std::uint32_t j = 0; j < columns; ++j) {
                const std::uint32_t p = add(base, add(49 * i, j));
                push(stripe, p, add(p, 1), add(p, 49));
                push(stripe, add(p, 1), add(p, 50), add(p, 49));
            }
    }

    const std::uint32_t m = std::max<std::uint32_t>(whole(knobs.wedges), 2);
    const std::uint32_t w = 2 * (m / 2);
    const std::uint32_t t = columns / std::min(w, columns);
    out.wedges = w;
    out.wedge_steps = t;
    for (const float side : {-1.0f, 1.0f}) {
        for (std::uint32_t wedge = 0; wedge < w; ++wedge) {
            Stripe& stripe = wedge % 2 == 0 ? out.b : out.a;
            const auto centre = static_cast<std::uint32_t>(stripe.corners.size());
            stripe.corners.push_back(
                Corner{{0.0f, side * half_length, 0.0f}, {0.0f, side, 0.0f}, {1.0f, 0.0f, 0.0f}});
            for (std::uint32_t q = 0; q <= t; ++q) {
                const float theta =
                    2.0f * pi * static_cast<float>(q + wedge * t) / static_cast<float>(columns);
                stripe.corners.push_back(Corner{
                    {(radius - d) * std::cos(theta), side * half_length, (radius - d) * std::sin(theta)},
                    {0.0f, side, 0.0f},
                    {1.0f, 0.0f, 0.0f}});
            }
            for (std::uint32_t q = 0; q < t; ++q)
                push(stripe, centre, add(centre, q + 1), add(centre, q + 2));
        }
    }
    return out;
}

std::array<std::array<std::uint8_t, 4>, 2> stripe_colours(std::array<std::uint8_t, 4> colour) {
    const auto [lo, hi] = std::minmax({colour[0], colour[1], colour[2]});
    std::array<std::uint8_t, 4> a = colour;
    if (static_cast<float>(hi - lo) / 255.0f < 0.12f) a = {28, 92, 214, 255};
    const float r = static_cast<float>(a[0]) / 255.0f, g = static_cast<float>(a[1]) / 255.0f,
                b = static_cast<float>(a[2]) / 255.0f;
    std::array<std::uint8_t, 4> second{244, 244, 240, 255};
    if (0.2126f * r + 0.7152f * g + 0.0722f * b > 0.55f)
        second = {214, 38, 38, 255};
    else if (a[2] > a[0] && a[2] > a[1])
        second = {255, 206, 28, 255};
    return {a, second};
}

}  // namespace client::scene::padded
