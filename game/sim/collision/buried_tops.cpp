#include <cstdint>
#include <optional>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "game/sim/collision/cleaning.hpp"
#include "game/sim/collision/polygon.hpp"

namespace game::sim::collision {

namespace {

constexpr Fixed steep_limit(0.7);       // |normal.y| below this: a wall
constexpr Fixed top_band(0.003);        // m, corners this close to the top are top corners
constexpr Fixed side_offset(0.02);      // m, rays this far out on each side of the face
constexpr Fixed ray_lift(0.51);         // m, rays start this far above a sample
constexpr Fixed ray_length(0.516);      // m
constexpr Fixed ground_above(0.5);      // m, ground at most this far above the top counts
constexpr Fixed cut_below_ground(0.5);  // m

// The height of the ground a ray found, at the sample's own x and z, if the
// ray met ground near the top of the wall.
std::optional<Fixed> ground_height(const CollisionWorld& world, Vec3 sample, Vec3 origin) {
    const auto hit = world.raycast(origin, {Fixed(0.0), Fixed(-1.0), Fixed(0.0)}, ray_length);
    if (!hit) return std::nullopt;
    const Vec3 n = hit->normal;
    if (!(n.y > steep_limit)) return std::nullopt;
    const Vec3 p = hit->point;
    const Fixed g = p.y - ((sample.x - p.x) * n.x + (sample.z - p.z) * n.z) / n.y;
    if (!(sample.y + (-top_band) <= g && g <= sample.y + ground_above)) return std::nullopt;
    return g;
}

Covering judge(const CollisionWorld& world, const Triangle& t) {
    const Vec3 n = t.normal;
    if (n.y.abs() >= steep_limit) return Covering::keep();

    const Fixed top = t.a.y.max(t.b.y).max(t.c.y);
    const Fixed limit = top + (-top_band);
    std::vector<Vec3> tops;
    for (const Vec3& v : {t.a, t.b, t.c}) {
        if (v.y >= limit) tops.push_back(v);
    }
    std::vector<Vec3> samples;
    if (tops.size() == 1) {
        samples.push_back(tops[0]);
    } else {
        for (const Fixed f : {Fixed(0.25), Fixed(0.5), Fixed(0.75)})
            samples.push_back((tops[1] - tops[0]) * f + tops[0]);
    }

    Vec3 off{};
    const Fixed h = (n.x * n.x + n.z * n.z).sqrt();
    if (h > Fixed(5.960464477539063e-8)) {
        const Fixed inv = Fixed(1.0) / h;
        off = {(n.x * inv) * side_offset, Fixed(0.0), (n.z * inv) * side_offset};
    }

    Fixed ground(2147483648.0);
    for (const Vec3& p : samples) {
        const Vec3 outer{p.x + off.x, p.y + ray_lift, p.z + off.z};
        const Vec3 inner{p.x - off.x, p.y + ray_lift, p.z - off.z};
        for (const Vec3& origin : {outer, inner}) {
            const std::optional<Fixed> g = ground_height(world, p, origin);
            if (!g) return Covering::keep();
            ground = ground.min(*g);
        }
    }
    const Fixed cut = ground + (-cut_below_ground);
    const Polygon below = clipped(Polygon{t.a, t.b, t.c}, [&](Vec3 v) { return cut - v.y; });
    if (area_and_width(below).area > Fixed(0.0)) return Covering::replace(fanned({below}, t.surface));
    return Covering::drop();
}

}  // namespace

std::vector<Covering> buried_tops(const CollisionWorld& world) {
    std::vector<Covering> verdicts(world.triangles.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, world.triangles.size(), 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              verdicts[i] = judge(world, world.triangles[i]);
                          }
                      });
    return verdicts;
}

}  // namespace game::sim::collision
