#include "game/sim/collision/subdivision.hpp"

#include <algorithm>
#include <cmath>

namespace game::sim::collision {

double fewest_pieces(const track::SurfacedTriangle& t) {
    const double ax = t.a.x.to_f64(), ay = t.a.y.to_f64(), az = t.a.z.to_f64();
    const double ux = t.b.x.to_f64() - ax, uy = t.b.y.to_f64() - ay, uz = t.b.z.to_f64() - az;
    const double vx = t.c.x.to_f64() - ax, vy = t.c.y.to_f64() - ay, vz = t.c.z.to_f64() - az;
    const double wx = vx - ux, wy = vy - uy, wz = vz - uz;
    const double longest = std::sqrt(
        std::max({ux * ux + uy * uy + uz * uz, vx * vx + vy * vy + vz * vz, wx * wx + wy * wy + wz * wz}));
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double area = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    // Rounded down and a little short of the true bounds, so that rounding
    // never refuses a list that fits.
    const double piece_area =
        0.4330127018922193 * longest_edge * longest_edge;  // sqrt(3) / 4 of a side squared
    const double by_area = std::floor(area / (piece_area * 1.000001));
    const double by_length = std::floor(longest / (longest_edge * 1.000001));
    const double fewest = std::max({1.0, by_area, by_length});
    return std::isnan(fewest) ? 1.0 : fewest;
}

common::Result<void> within_cut_limit(std::span<const track::SurfacedTriangle> triangles,
                                      std::uint64_t limit) {
    double total = 0.0;
    for (const track::SurfacedTriangle& t : triangles) {
        if (static_cast<std::size_t>(t.surface) >= track::surface_kind_count) continue;
        total += fewest_pieces(t);
        if (total >= static_cast<double>(limit)) {
            return common::fail(fmt::format(
                "a collision world holds fewer than {} triangles, and cutting this one's long triangles to "
                "edges of at most 24 m would make at least that many",
                limit));
        }
    }
    return {};
}

common::Result<std::vector<track::SurfacedTriangle>> subdivided(
    std::vector<track::SurfacedTriangle> triangles, std::uint64_t limit) {
    std::vector<track::SurfacedTriangle> out;
    out.reserve(triangles.size());
    const auto count =
        subdivide(std::move(triangles), limit, [&](const track::SurfacedTriangle& t) { out.push_back(t); });
    if (!count) return std::unexpected(count.error());
    return out;
}

}  // namespace game::sim::collision
