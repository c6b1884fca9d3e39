#include "game/sim/collision/subdivision.hpp"

namespace game::sim::collision {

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
