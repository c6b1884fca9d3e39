#pragma once
// Small roads built in code for the pilot's tests: an asphalt road along a
// centreline, optionally with kerbs and grass beside it and holes in it,
// checkpoint gates and a finish across it, effect pads and water on it and
// loose box bodies standing on or beside it; and the racing line along the
// same centreline.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "game/pilot/line.hpp"
#include "game/sim/effects/effect_kind.hpp"
#include "game/track/track.hpp"

namespace game::tests {

// One loose box body in a piece of its own, square to the map's axes.
struct RoadBody {
    std::string kind;                           // the piece's `piece_kind`
    sim::Vec3 position;                         // its centre
    std::array<double, 3> half{0.4, 0.4, 0.4};  // half its size along x, y, z
    double mass = 20.0;                         // kg
};

struct RoadSpec {
    std::vector<sim::Vec3> centre;  // y up; at least two points
    bool closed = false;
    double half_width = 5.0;            // asphalt either side of the centreline
    double kerb = 0.0;                  // kerb strips beyond the asphalt, each side
    double grass = 0.0;                 // grass beyond the kerbs
    std::vector<std::size_t> gates;     // checkpoint gates across these centre points
    std::optional<std::size_t> finish;  // the finish across this point; none: the last
    std::vector<std::pair<std::size_t, sim::EffectKind>> pads;  // effect pads on these points
    std::vector<RoadBody> bodies;
    std::vector<std::size_t> holes;  // no road from centre point i to i + 1, for each i given
    std::vector<track::Obb> water;   // square water volumes, turned only about the vertical
    std::string name = "road";
};

// The track of the road: its start on the first point facing along the line.
track::Track road_track(const RoadSpec& spec);

// The racing line along the centreline, as its file would give it.
pilot::Line road_line(const RoadSpec& spec);

// The text of `racing_line.json` for the centreline.
std::string road_line_json(const RoadSpec& spec);

// Centrelines: a straight along +z from the origin, and an oval (two
// straights joined by half circles), up +z on its +x side first.
std::vector<sim::Vec3> straight_centre(std::size_t points, double spacing);
std::vector<sim::Vec3> oval_centre(double straight, double radius, double spacing);

}  // namespace game::tests
