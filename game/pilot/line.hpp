#pragma once
// A racing line: the path the scripted driver follows round a track, and
// everything the pilot learns about it. A line read from `racing_line.json`
// holds only geometry (points, ups, sides, segment lengths, the file's speed
// caps and flown marks); the road reading fills the road fields, the laying
// places the points for one skill and the speed plan writes the plan vectors.
// A `Line` is plain owned data with no link to a track or a file, so a copy
// is independent and may be driven on another thread.
//
// Everything is computed in `Fixed` with the simulation's own routines, in
// index order with stated tie-breaks, so a line is read, laid and planned to
// the same bits on every machine.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/pilot/car.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"
#include "game/track/surface_kind.hpp"

namespace game::track {
struct Track;
}

namespace game::pilot {

using sim::Fixed;
using sim::Vec3;

// Sideways room along a point's side vector, in metres: lo ≤ 0 ≤ hi.
struct Room {
    Fixed lo;
    Fixed hi;
    friend bool operator==(const Room&, const Room&) = default;
};

// A gate a flight is tested against: kind 0 a checkpoint's, 1 the finish's.
struct GateBox {
    track::Obb box;
    std::uint8_t kind = 0;
    friend bool operator==(const GateBox&, const GateBox&) = default;
};

// A driver's skill: how fast it takes bends (`corners`), how hard it brakes
// (`braking`), how much of the racing line it uses and which lane it keeps,
// and how late it reacts.
struct Skill {
    Fixed corners{1.0};
    Fixed braking{1.0};
    Fixed racing_line{1.0};
    Fixed lane{0.0};
    float reaction_secs = 0.0f;
    friend bool operator==(const Skill&, const Skill&) = default;
};

// The shape of the line at one point.
struct Bend {
    Fixed side_curvature;    // 1/m, positive turning towards the side (left)
    Fixed side_gravity;      // m/s²: the banking
    Fixed normal_curvature;  // 1/m, positive in a dip
    Fixed normal_gravity;    // m/s²
    Vec3 tangent;
};

// Where a ballistic flight along the line comes down.
struct Flight {
    enum class Outcome : std::uint8_t { Landed, OffRoad, NoLanding, Blocked, Caught };
    Outcome outcome = Outcome::NoLanding;
    Fixed time;          // s, when landed
    std::size_t at = 0;  // the landing point, when landed
};

struct Line {
    // Geometry, as read.
    std::vector<Vec3> points;
    std::vector<Vec3> ups;
    std::vector<Vec3> sides;  // unit, to the left of travel; zero where undefined
    std::vector<Fixed> segments;
    bool closed = false;
    std::vector<std::optional<Fixed>> caps;
    std::vector<bool> flown;

    // Road, filled by the road reading and the laying.
    bool road_read = false;
    std::optional<Car> car;
    std::vector<Vec3> drawn_points;
    std::vector<Vec3> drawn_ups;
    std::vector<Room> room;
    std::vector<Room> road_room;
    std::vector<Fixed> racing_offsets;
    std::vector<Fixed> gap_pulls;
    std::vector<Fixed> offsets;
    std::optional<std::vector<std::pair<std::size_t, track::SurfaceKind>>> mover_points;
    std::vector<std::optional<Fixed>> grips;
    std::vector<Fixed> slip_factors;
    std::vector<std::optional<GateBox>> boxes;
    std::vector<std::optional<std::uint8_t>> pads;
    std::vector<std::uint8_t> launch_marks;
    std::array<Fixed, 4> launch_speeds{Fixed(22.0), Fixed(29.0), Fixed(30.0), Fixed(36.0)};
    std::array<Fixed, 4> launch_rises{Fixed(0.1), Fixed(0.1), Fixed(0.2), Fixed(0.2)};
    Fixed spring_bump{9.0};

    // The skill the line was laid and planned with.
    std::vector<bool> planned;
    std::vector<Fixed> corner_gains;
    Fixed braking{1.0};
    Fixed racing_line{1.0};
    Fixed lane{0.0};

    // The speed plan.
    std::vector<Fixed> side_bends;
    std::vector<std::pair<Fixed, Fixed>> loads;
    std::vector<Fixed> limits;
    std::vector<Fixed> crest_speeds;
    std::vector<Fixed> braked;
    std::vector<Fixed> targets;

    std::size_t size() const { return points.size(); }
    std::size_t previous(std::size_t i) const;
    std::size_t next(std::size_t i) const;  // the last point itself on an open line

    // Reading. Every refusal is a sentence naming the file (`name`).
    static common::Result<Line> from_bytes(std::span<const std::uint8_t> bytes, std::string_view name);
    static common::Result<Line> from_json(const nlohmann::json& value, bool closed, std::string_view name);
    // Recomputes `segments` from `points`; refuses two points in one place.
    common::Result<void> measure();
    Vec3 tangent(std::size_t i) const;

    // Queries (read only; any number of threads may ask one line at once).
    std::optional<Bend> bend(std::size_t i) const;
    std::optional<Fixed> turns_within(std::size_t i) const;
    Fixed bend_near(std::size_t i) const;
    std::size_t nearest_after(Vec3 p, std::size_t i, std::size_t window) const;
    std::optional<std::size_t> landing_end(std::size_t i) const;
    Flight flight(Vec3 start, std::size_t i, bool gaps_allowed, Fixed horizontal, Fixed vertical, Fixed down,
                  Fixed dx, Fixed dz) const;
    bool clears_braking(std::size_t i, const sim::car::CarState& car, Fixed k1, Fixed k2) const;

    // The road under the line: read once, then the line is laid and planned.
    // A second reading is refused.
    static common::Result<void> read_road(Line& line, const track::Track& track,
                                          const sim::car::CarParams& params);
    // Lays the line for the skill values it holds, then plans it.
    static common::Result<void> lay(Line& line, const track::Track& track, const sim::car::CarParams& params);
    // The speed plan for the car model.
    static void plan(Line& line, const Car& car);
    // A copy of a read line for one skill: every point planned with its
    // corner gain and braking share, laid again when its racing line or lane
    // differ. The line given is not changed.
    static common::Result<Line> skilled(const Line& line, const track::Track& track,
                                        const sim::car::CarParams& params, const Skill& skill);

    friend bool operator==(const Line&, const Line&) = default;
};

// One named route of a racing line file; the empty name for a one-line file.
struct RouteGuide {
    Line line;
    std::string name;
};

// The parsed JSON of a racing line file, or a refusal naming it.
common::Result<nlohmann::json> line_json(std::span<const std::uint8_t> bytes, std::string_view name);

// The most a racing line file may hold.
inline constexpr std::uint64_t max_line_file_size = std::uint64_t{64} << 20;

// The routes of `racing_line.json` in a map's folder: none when the file
// cannot be read (nor when it is not a regular file or holds more than
// `max_line_file_size`), a refusal when it breaks a rule, else the routes in file
// order.
std::optional<common::Result<std::vector<RouteGuide>>> routes_beside_map(const std::filesystem::path& folder);

// The ups of a line whose file gives none: a frame carried along the line.
std::vector<Vec3> carried_ups(std::span<const Vec3> points, bool closed);

// The inverse radius of the circle through a, b, c seen along `up`, positive
// turning towards up × travel.
Fixed sideways_bend(Vec3 a, Vec3 b, Vec3 c, Vec3 up);

// The racing line under construction while the road is read: views of its
// per-point sequences, of which only the offsets change.
struct RacingLine {
    std::span<Fixed> offsets;
    std::span<const Vec3> bases;
    std::span<const Vec3> ups;
    std::span<const Vec3> acrosses;
    std::span<const Room> bounds;

    Vec3 point(std::size_t x) const { return bases[x] + acrosses[x] * offsets[x]; }
    Fixed bend(std::size_t i, std::size_t j, std::size_t k) const;
    void adjust(std::size_t i, std::size_t j, std::size_t k, Fixed target, Fixed margin);
};

// Unit vector by division; zero when the length is at most 2⁻²⁴.
Vec3 unit(Vec3 v);

// A time in seconds as 5 ms ticks, rounded, never below 0.
std::uint64_t ticks_of(double secs);

}  // namespace game::pilot
