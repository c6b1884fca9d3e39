#include "client/paint/decals/shapes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace client::paint::decals {

namespace shape_outlines {

using glm::vec2;

constexpr std::array<vec2, 4> HEART_POINT{{{0, -1}, {0.95f, 0.12f}, {0, 0.62f}, {-0.95f, 0.12f}}};
constexpr std::array<vec2, 3> TRIANGLE{{{0, 1}, {-1, -0.8f}, {1, -0.8f}}};
constexpr std::array<vec2, 4> DIAMOND{{{0, 1}, {-1, 0}, {0, -1}, {1, 0}}};
constexpr std::array<vec2, 6> HEXAGON{
    {{1, 0}, {0.5f, 0.866025f}, {-0.5f, 0.866025f}, {-1, 0}, {-0.5f, -0.866025f}, {0.5f, -0.866025f}}};
constexpr std::array<vec2, 10> STAR{{{0, 1},
                                     {-0.24687f, 0.339787f},
                                     {-0.951057f, 0.309017f},
                                     {-0.399444f, -0.129787f},
                                     {-0.587785f, -0.809017f},
                                     {0, -0.42f},
                                     {0.587785f, -0.809017f},
                                     {0.399444f, -0.129787f},
                                     {0.951057f, 0.309017f},
                                     {0.24687f, 0.339787f}}};
constexpr std::array<vec2, 6> CHEVRON{{{0, 1}, {1, 0}, {1, -0.6f}, {0, 0.4f}, {-1, -0.6f}, {-1, 0}}};
constexpr std::array<vec2, 7> ARROW{
    {{0, 1}, {0.9f, 0.1f}, {0.35f, 0.1f}, {0.35f, -1}, {-0.35f, -1}, {-0.35f, 0.1f}, {-0.9f, 0.1f}}};
constexpr std::array<vec2, 7> LIGHTNING{
    {{0.25f, 1}, {-0.55f, -0.05f}, {-0.05f, -0.05f}, {-0.3f, -1}, {0.6f, 0.15f}, {0.1f, 0.15f}, {0.45f, 1}}};

float length(float a, float b) {
    return std::sqrt(a * a + b * b);
}

float box(vec2 p, float hx, float hy) {
    const float qx = std::abs(p.x) - hx, qy = std::abs(p.y) - hy;
    return length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f);
}

// The smaller of two distances; a NaN gives way to the other.
float least(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

}  // namespace shape_outlines

float polygon(std::span<const glm::vec2> points, glm::vec2 p) {
    float nearest = std::numeric_limits<float>::infinity();
    bool inside = false;
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const glm::vec2 a = points[i], b = points[(i + 1) % n];
        const glm::vec2 e = b - a, w = p - a;
        const float ee = e.x * e.x + e.y * e.y;
        const float t = ee > 0.0f ? std::clamp((w.x * e.x + w.y * e.y) / ee, 0.0f, 1.0f) : 0.0f;
        nearest = std::min(nearest, shape_outlines::length(w.x - e.x * t, w.y - e.y * t));
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x))
            inside = !inside;
    }
    return inside ? -nearest : nearest;
}

float shape_distance(std::string_view shape, glm::vec2 p) {
    using namespace shape_outlines;
    if (shape == "circle") return length(p.x, p.y) - 1.0f;
    if (shape == "ring") return std::abs(length(p.x, p.y) - 0.8f) - 0.2f;
    if (shape == "square" || shape == "stripe") return box(p, 1.0f, 1.0f);
    if (shape == "cross") return least(box(p, 1.0f, 0.3f), box(p, 0.3f, 1.0f));
    if (shape == "heart")
        return least(length(std::abs(p.x) - 0.45f, p.y - 0.35f) - 0.52f, polygon(HEART_POINT, p));
    if (shape == "triangle") return polygon(TRIANGLE, p);
    if (shape == "diamond") return polygon(DIAMOND, p);
    if (shape == "hexagon") return polygon(HEXAGON, p);
    if (shape == "star") return polygon(STAR, p);
    if (shape == "chevron") return polygon(CHEVRON, p);
    if (shape == "arrow") return polygon(ARROW, p);
    if (shape == "lightning") return polygon(LIGHTNING, p);
    common::panic(fmt::format("the decal shape '{}' has no outline", shape));
}

namespace distance_to {

std::vector<float> line(std::span<const float> values) {
    const std::size_t n = values.size();
    std::vector<float> out(n, FAR_DISTANCE);
    std::vector<std::size_t> sites;
    std::vector<float> bounds;  // bounds[k]: the left boundary of sites[k]
    auto meet = [&](std::size_t q, std::size_t v) {
        const float fq = float(q), fv = float(v);
        return ((values[q] + fq * fq) - (values[v] + fv * fv)) / (2.0f * fq - 2.0f * fv);
    };
    for (std::size_t q = 0; q < n; ++q) {
        if (!(values[q] < FAR_DISTANCE)) continue;
        if (sites.empty()) {
            sites.push_back(q);
            bounds.push_back(-std::numeric_limits<float>::infinity());
            continue;
        }
        float s = meet(q, sites.back());
        while (sites.size() > 1 && s <= bounds.back()) {
            sites.pop_back();
            bounds.pop_back();
            s = meet(q, sites.back());
        }
        sites.push_back(q);
        bounds.push_back(s);
    }
    if (sites.empty()) return out;
    std::size_t k = 0;
    for (std::size_t q = 0; q < n; ++q) {
        while (k + 1 < sites.size() && bounds[k + 1] < float(q)) ++k;
        const float d = float(q) - float(sites[k]);
        out[q] = d * d + values[sites[k]];
    }
    return out;
}

}  // namespace distance_to

namespace sample {

float alpha(const Pixels& picture, std::uint32_t x, std::uint32_t y) {
    return float(picture.rgba.at((std::size_t(y) * picture.width + x) * 4 + 3)) / 255.0f;
}

glm::vec2 channel(const Pixels& picture, std::uint32_t k, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (std::size_t(y) * picture.width + x) * 4;
    const float a = float(picture.rgba.at(at + 3)) / 255.0f;
    return {float(picture.rgba.at(at + k)) / 255.0f * a, a};
}

}  // namespace sample

}  // namespace client::paint::decals
