#include "game/track/start_check.hpp"

#include <vector>

#include <fmt/format.h>

#include "common/log_name.hpp"

#include "game/sim/car/state.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/collision/triangle.hpp"

namespace game::track {

namespace {

std::optional<std::string> named(const StartMarker& start, std::optional<std::string> problem) {
    if (!problem) return std::nullopt;
    return fmt::format("'{}': {}", common::log::name(start.node_name), *problem);
}

}  // namespace

std::optional<std::string> start_problem(std::span<const SurfacedTriangle> triangles,
                                         const StartMarker& start) {
    using sim::Fixed;
    // The spawn ray runs from 2 m above the start to 50 m below it; a margin
    // keeps triangles it only grazes.
    const sim::Vec3 p = start.start.position;
    const Fixed margin(0.01);
    const sim::Vec3 low{p.x - margin, p.y - Fixed(50.0) - margin, p.z - margin};
    const sim::Vec3 high{p.x + margin, p.y + Fixed(2.0) + margin, p.z + margin};
    std::vector<sim::collision::Triangle> near;
    for (const SurfacedTriangle& t : triangles) {
        if (static_cast<std::size_t>(t.surface) >= surface_kind_count) continue;
        const sim::collision::Box box = sim::collision::Box::around(t.a, t.b, t.c);
        if (box.max.x < low.x || box.min.x > high.x || box.max.y < low.y || box.min.y > high.y ||
            box.max.z < low.z || box.min.z > high.z) {
            continue;
        }
        if (auto record = sim::collision::make_triangle(t.a, t.b, t.c, t.surface)) near.push_back(*record);
    }
    const sim::collision::CollisionWorld world = sim::collision::CollisionWorld::hierarchy(std::move(near));
    return start_problem(world, start);
}

std::optional<std::string> start_problem(const sim::collision::CollisionWorld& world,
                                         const StartMarker& start) {
    return named(start, sim::car::CarState::spawn_problem(world, start.start.position, start.start.forward));
}

}  // namespace game::track
