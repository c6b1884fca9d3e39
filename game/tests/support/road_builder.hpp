#pragma once
// Small roads built in code for the pilot's tests: an asphalt road along a
// centreline, optionally with kerbs and grass beside it and holes in it,
// checkpoint gates and a finish across it, effect pads and water on it,
// loose box bodies standing on or beside it and decks carried by movers;
// and the racing line along the same centreline.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/pilot/line.hpp"
#include "game/sim/effects/effect_kind.hpp"
#include "game/sim/movers/mover.hpp"
#include "game/track/track.hpp"

namespace game::tests {

// One loose box body in a piece of its own, square to the map's axes.
struct RoadBody {
    std::string kind;                           // the piece's `piece_kind`
    sim::Vec3 position;                         // its centre
    std::array<double, 3> half{0.4, 0.4, 0.4};  // half its size along x, y, z
    double mass = 20.0;                         // kg
    // Joints of its piece, each the extras of a `phys_joint_` node at the
    // body's centre as JSON text; `joint_a` is the body.
    std::vector<std::string> joints{};
};

// A deck carried by a mover: a flat square top of its own surface, level at
// its centre's height, its centre the mover's pivot. It turns about `axis`
// (a turntable) or slides along it, as `motion` says.
struct RoadDeck {
    sim::Vec3 centre;
    std::array<double, 2> half{3.0, 3.0};  // half its size along x and z
    track::SurfaceKind surface = track::SurfaceKind::Metal;
    sim::movers::Motion motion = sim::movers::Spin{};
    sim::Vec3 axis{sim::Fixed(0.0), sim::Fixed(1.0), sim::Fixed(0.0)};  // unit
    std::uint64_t period = 1600;                                        // ticks per cycle: 8 s
};

struct RoadSpec {
    std::vector<sim::Vec3> centre;  // y up; at least two points
    bool closed = false;
    double half_width = 5.0;  // asphalt either side of the centreline
    double kerb = 0.0;        // kerb strips beyond the asphalt, each side
    double grass = 0.0;       // grass beyond the kerbs
    // The road's own surface from centre point i on, until the next entry
    // (in rising order); before the first, and without any, asphalt.
    std::vector<std::pair<std::size_t, track::SurfaceKind>> stretches;
    // The base colour (linear RGBA) a surface's material is drawn in (the
    // bodies' is wood's); a surface not listed takes the reader's plain white.
    std::vector<std::pair<track::SurfaceKind, std::array<float, 4>>> colours;
    std::vector<std::size_t> gates;     // checkpoint gates across these centre points
    std::optional<std::size_t> finish;  // the finish across this point; none: the last
    std::vector<std::pair<std::size_t, sim::EffectKind>> pads;  // effect pads on these points
    std::vector<RoadBody> bodies;
    std::vector<std::size_t> holes;  // no road from centre point i to i + 1, for each i given
    std::vector<track::Obb> water;   // square water volumes, turned only about the vertical
    std::vector<RoadDeck> decks;     // the track's movers, in this order
    std::string name = "road";
    // The scene's extras (a JSON object's text): the world round the map,
    // its time of day, sky and fog. None: the scene says nothing of them.
    std::optional<std::string> scene_extras{};
};

// The track of the road: its start on the first point facing along the line.
track::Track road_track(const RoadSpec& spec);

// The same road as a map file (on `GlbBuilder`): each strip of surface a
// mesh of its material, the start, gates, finish, pads and water as the
// markers a map names them by, each body in a piece of its own and each deck
// a mover node. Read back with `Track::from_glb` it holds what `road_track`
// builds, in the single precision a map keeps. Decks spin or shuttle.
std::vector<std::uint8_t> road_map(const RoadSpec& spec);

// The racing line along the centreline, as its file would give it.
pilot::Line road_line(const RoadSpec& spec);

// The text of `racing_line.json` for the centreline.
std::string road_line_json(const RoadSpec& spec);

// Centrelines: a straight along +z from the origin, and an oval (two
// straights joined by half circles), up +z on its +x side first.
std::vector<sim::Vec3> straight_centre(std::size_t points, double spacing);
std::vector<sim::Vec3> oval_centre(double straight, double radius, double spacing);

// A closed oval of 120 m straights and 40 m turns, 12 m of asphalt wide
// with kerbs and grass, a gate on each straight and the finish just behind
// the start: the pilot's drives, and the committed `oval` test map with its
// racing line (tools/maps/make_fixtures.cpp writes both).
RoadSpec oval_road();

}  // namespace game::tests
