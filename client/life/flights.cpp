// Flights: a cycle's visit, the pose along it, and the contrails a jet lays
// behind it as a flat ribbon of see-through vapour.
#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include <glm/geometric.hpp>

#include "client/life/hash_unit.hpp"
#include "client/life/live_mesh.hpp"
#include "client/life/traffic.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/numeric.hpp"

namespace client::life::traffic {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

struct Spread {
    float heading;  // degrees
    float sideways; // share of the travel
    float height;   // m
};

Spread spread_of(Craft craft) {
    switch (craft) {
    case Craft::Helicopter: return {180.0f, 0.08f, 40.0f};
    case Craft::Blimp: return {70.0f, 0.12f, 40.0f};
    case Craft::Plane: return {180.0f, 0.12f, 60.0f};
    case Craft::Jet: return {180.0f, 0.25f, 300.0f};
    }
    return {180.0f, 0.12f, 60.0f};
}

float clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// At least 1; not a number counts as 1.
float at_least_one(float v) { return v >= 1.0f ? v : 1.0f; }

std::uint8_t opacity_byte(float alpha) {
    // A path of no length gives a fade of not a number: no opacity.
    return common::saturating_cast<std::uint8_t>(std::round(255.0f * alpha));
}

struct Ring {
    float width = 0.0f;   // half-width of each engine's trail
    float engine = 0.0f;  // engine offset from the centre line
    std::uint8_t core = 0, centre = 0;
    glm::vec3 middle{0.0f}, side{0.0f};
};

}  // namespace

float Visit::path_length() const {
    return static_cast<float>(laps) * std::abs(turn) * two_pi * circle + travel;
}

Pose Visit::at(float flown) const {
    const float h = travel / 2.0f;
    const glm::vec3 d = direction;
    const float arc = static_cast<float>(laps) * std::abs(turn) * two_pi * circle;
    if (flown < h) return {middle + d * (flown - h), d, 0.0f};
    if (flown < h + arc) {
        const glm::vec3 n{d.z, 0.0f, -d.x};
        const float theta = (flown - h) / circle;
        return {middle + circle * (std::sin(theta) * d + turn * (1.0f - std::cos(theta)) * n),
                std::cos(theta) * d + turn * std::sin(theta) * n, turn};
    }
    return {middle + d * (flown - h - arc), d, 0.0f};
}

Visit Flight::visit(std::uint64_t cycle) const {
    const std::uint64_t k = seed ^ (cycle * 0x2545f4914f6cdd1dull);
    const Spread s = spread_of(craft);
    const float a = (heading + s.heading * (2.0f * hash_unit(k, 1) - 1.0f)) * std::numbers::pi_v<float> / 180.0f;
    const float sideways = (2.0f * hash_unit(k, 2) - 1.0f) * s.sideways * travel;
    const float lift = s.height * (2.0f * hash_unit(k, 3) - 1.0f);
    Visit v;
    v.direction = {std::cos(a), 0.0f, -std::sin(a)};
    v.middle = center + glm::vec3(-sideways * std::sin(a), lift, -sideways * std::cos(a));
    v.turn = 0.0f;
    if (circling > hash_unit(k, 4)) v.turn = hash_unit(k, 5) < 0.5f ? 1.0f : -1.0f;
    v.circle = circle;
    v.laps = laps;
    v.travel = travel;
    return v;
}

std::size_t TrailShape::rings(float flown, float a0, float a1, std::array<float, most_rings>& out) const {
    std::size_t n = 0;
    const auto keep = [&](float p) {
        if (p > a0 && p < a1) out[n++] = p;
    };
    for (int k = 0; k <= 6; ++k) keep(flown - gap - static_cast<float>(k) * form / 6.0f);
    const float rest = std::max(length - gap - form, 0.0f);
    for (int i = 1; i <= 28; ++i) keep(flown - gap - form - static_cast<float>(i) * rest / 28.0f);
    out[n++] = a0;
    out[n++] = a1;
    std::sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n),
              [](float x, float y) { return std::strong_order(x, y) < 0; });
    return static_cast<std::size_t>(std::unique(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)) -
                                    out.begin());
}

void contrails(LifeVertices& out, const Visit& visit, glm::vec3 origin, float flown) {
    const settings::look_tune::LookTune look = settings::look_tune::look();
    const TrailShape shape{look.contrail_gap, at_least_one(look.contrail_form), at_least_one(look.contrail_length)};
    const float cover = clamp01(look.contrail_cover);
    const float merge = at_least_one(look.contrail_merge);
    const float width = look.contrail_width, spread = look.contrail_spread;

    const float path = visit.path_length();
    const float a0 = std::max(flown - shape.length, 0.0f);
    const float a1 = std::min(flown - shape.gap, path);
    if (!(a0 < a1)) return;

    // At most 37 rings: both lists live on the stack.
    std::array<float, TrailShape::most_rings> at{};
    const std::size_t count = shape.rings(flown, a0, a1, at);
    std::array<Ring, TrailShape::most_rings> rings{};
    const float fade_span = 0.08f * path;
    for (std::size_t i = 0; i < count; ++i) {
        const float p = at[i];
        const float behind = flown - p;
        Ring& r = rings[i];
        r.width = (std::sqrt(clamp01(behind / shape.length)) * (spread - width) + width) / 2.0f;
        r.engine = 10.0f * (1.0f - std::min(behind / merge, 1.0f));
        const float x = clamp01(p / fade_span) * clamp01((path - p) / fade_span);
        const float age = std::pow(clamp01(1.0f - behind / shape.length), 1.4f);
        const float forming = smooth(clamp01((behind - shape.gap) / shape.form));
        const float alpha = smooth(x) * age * cover * forming;
        const float g = std::max(1.0f - r.engine / std::max(r.width, 0.001f), 0.0f);
        r.core = opacity_byte(alpha);
        r.centre = opacity_byte(std::min(2.0f * g, 1.0f) * alpha);
        const Pose pose = visit.at(p);
        r.middle = pose.position + origin + glm::vec3(0.0f, -2.0f, 0.0f);
        r.side = {-pose.heading.z, 0.0f, pose.heading.x};
    }
    // The five cross points of a ring, from the + edge to the − edge.
    const auto cross = [](const Ring& r, int k) {
        const std::array<float, 5> out_by{r.engine + r.width, r.engine, 0.0f, -r.engine, -r.engine - r.width};
        return r.middle + r.side * out_by[static_cast<std::size_t>(k)];
    };
    const auto opacity = [](const Ring& r, int k) {
        const std::array<std::uint8_t, 5> of{0, r.core, r.centre, r.core, 0};
        return of[static_cast<std::size_t>(k)];
    };
    constexpr float apart = 0.001f;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const Ring& far = rings[i];
        const Ring& near = rings[i + 1];
        for (int k = 0; k < 4; ++k) {
            const glm::vec3 q1 = cross(far, k), q2 = cross(far, k + 1);
            const glm::vec3 r1 = cross(near, k), r2 = cross(near, k + 1);
            if (glm::length(q2 - q1) < apart && glm::length(r2 - r1) < apart) continue;
            const std::size_t first = out.size();
            push_facet(out, {q1, q2, r2}, 0xffffff, 255, paint::Vapour{});
            push_facet(out, {q1, r2, r1}, 0xffffff, 255, paint::Vapour{});
            const std::array<std::uint8_t, 6> alphas{opacity(far, k),      opacity(far, k + 1), opacity(near, k + 1),
                                                     opacity(far, k),      opacity(near, k + 1), opacity(near, k)};
            for (std::size_t v = 0; v < 6; ++v) out[first + v].colour[3] = alphas[v];
        }
    }
}

}  // namespace client::life::traffic
