#pragma once
// How far a map may reach. Real tracks stay within a few hundred metres of
// their origin and their loose bodies are a few metres across; these bounds
// stand far beyond that and exist for maps from anyone: geometry thousands of
// kilometres out would be cut into billions of short triangles, and a body the
// size of a town cannot be given faces in double precision. Every coordinate
// is checked after its node's transform, before any heavy work, and a map past
// a bound is refused with a problem naming the node.

#include <optional>
#include <string>
#include <string_view>

#include "game/sim/num/vec3.hpp"

namespace game::track {

// The farthest any static, mover or body coordinate may lie from the track's
// origin, on each axis.
inline constexpr double farthest_coordinate = 10000.0;  // m

// The largest any entry of a body's `body_size` may be.
inline constexpr double largest_body_size = 250.0;  // m

// Nothing while `p` lies within `farthest_coordinate` on every axis; else the
// problem, naming `what` ("a vertex", "the body"), without the node's name.
std::optional<std::string> beyond_map(const sim::Vec3& p, std::string_view what);

}  // namespace game::track
