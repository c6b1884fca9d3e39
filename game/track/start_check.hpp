#pragma once
// Whether a car can begin a run at a map's start: spawning looks for ground
// within reach below the start and turns the start's forward direction along
// that ground, and a map where either fails is refused as it loads, with the
// sentence spawning would stop with.

#include <optional>
#include <span>
#include <string>

#include "game/sim/collision/world.hpp"
#include "game/track/builder.hpp"
#include "game/track/surfaced_triangle.hpp"

namespace game::track {

// Against the gathered static triangles, before any world is built: only the
// triangles whose box meets the spawn ray are made into a small world.
std::optional<std::string> start_problem(std::span<const SurfacedTriangle> triangles,
                                         const StartMarker& start);

// Against the track's built static world, which spawning uses.
std::optional<std::string> start_problem(const sim::collision::CollisionWorld& world,
                                         const StartMarker& start);

}  // namespace game::track
