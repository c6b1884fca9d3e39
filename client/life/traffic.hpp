#pragma once
// The ships, boats and aircraft that pass around a track, built in code as
// flat lists of coloured triangles, and the flights they fly: a flight's
// cycle becomes a visit, a straight pass that may circle in its middle, with
// a pose at any distance flown; jets lay flat vapour ribbons behind them.
//
// Models are in metres in their own frame: y up, z forward (nose, bow), x
// across. Aircraft are built about their middle; vessels stand with their
// waterline at y = 0 and their middle at z = 0.
//
//   Model m = traffic::vessel_model(Vessel::Tug, seed, lit);
//   for (const Facet& f : m.facets) push_facet(mesh.vertices, ...);
//   const Visit v = flight.visit(cycle);
//   const Pose p = v.at(flown);
//   traffic::contrails(mesh.late_vertices, v, origin, flown);

#include <array>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/life/unfilled_allocator.hpp"
#include "game/scenery/life.hpp"

namespace client::life {
struct LifeVertex;
// A frame's vertices, three a triangle (the vertex is live_mesh.hpp's).
using LifeVertices = std::vector<LifeVertex, UnfilledAllocator<LifeVertex>>;
}

namespace client::life::traffic {

using game::scenery::Craft;
using game::scenery::Vessel;

// How a triangle's surface is drawn.
namespace paint {
struct Plain {
    bool operator==(const Plain&) const = default;
};
// A lit lamp or window.
struct Lamp {
    bool operator==(const Lamp&) const = default;
};
// Shows the logo picture; one (u, v) per corner.
struct Logo {
    std::array<glm::vec2, 3> uv{};
    bool operator==(const Logo&) const = default;
};
// Contrail vapour; no model builder makes it.
struct Vapour {
    bool operator==(const Vapour&) const = default;
};
}  // namespace paint
using Paint = std::variant<paint::Plain, paint::Lamp, paint::Logo, paint::Vapour>;

// How a triangle moves relative to its model; the builders only store it.
namespace motion {
struct Rigid {
    bool operator==(const Rigid&) const = default;
};
// A flapping bird's wing: outer from the elbow out, side +1 or −1.
struct Wing {
    bool outer = false;
    float side = 1.0f;
    bool operator==(const Wing&) const = default;
};
// Sail cloth pushed out by the wind, one weight per corner.
struct Billow {
    std::array<float, 3> weights{};
    bool operator==(const Billow&) const = default;
};
// Propellers and rotors: turned about the axis through the pivot.
struct Spin {
    glm::vec3 pivot{0.0f};
    glm::vec3 axis{0.0f, 1.0f, 0.0f};
    float rate = 0.0f;  // rad/s
    bool operator==(const Spin&) const = default;
};
// A towed banner: each corner's distance behind the front edge, m.
struct Ripple {
    std::array<float, 3> behind{};
    bool operator==(const Ripple&) const = default;
};
}  // namespace motion
using Motion = std::variant<motion::Rigid, motion::Wing, motion::Billow, motion::Spin, motion::Ripple>;

using Rgba = std::array<std::uint8_t, 4>;

// #rrggbb as bytes, fully opaque.
constexpr Rgba rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
            static_cast<std::uint8_t>(hex), 255};
}

// The point on the other side: x negated.
constexpr glm::vec3 flip(glm::vec3 p) { return {-p.x, p.y, p.z}; }

// Colours more than one model uses.
namespace colours {
inline constexpr Rgba glass = rgb(0x1d2a38);     // canopies, cabin windows
inline constexpr Rgba fittings = rgb(0x1c1d1f);  // tyres, skids, masts, funnels
inline constexpr Rgba blades = rgb(0x2a2b2d);    // propellers and rotors
inline constexpr Rgba red_lamp = rgb(0xff2a1a);
}  // namespace colours

// One triangle, counter-clockwise seen from the side it faces.
struct Facet {
    Paint paint;
    Motion motion;
    std::array<glm::vec3, 3> corners{};
    Rgba colour{0, 0, 0, 255};
    bool operator==(const Facet&) const = default;
};

struct Model {
    std::vector<Facet> facets;

    // An axis-aligned box of 12 facets: +z, −z, +x, −x, +y, −y faces.
    void cuboid_part(glm::vec3 centre, glm::vec3 size, Rgba colour, Paint paint = paint::Plain{},
                     Motion motion = motion::Rigid{});
    // The quad (a, b, c, d) as (a, b, c) and (a, c, d).
    void quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, Rgba colour, Paint paint = paint::Plain{},
              Motion motion = motion::Rigid{});
    void triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c, Rgba colour, Paint paint = paint::Plain{},
                  Motion motion = motion::Rigid{});

    bool operator==(const Model&) const = default;
};

// A body of revolution about the z axis from (z, radius) points, tail to
// nose: ring point (r cos θ, centre_y + stretch · r sin θ, z) with
// θ = j · 2π / segments. A zero radius closes that end with a cone; a
// non-zero end radius leaves it open. `colour_of` gives each segment's
// colour by its index j.
struct Lathe {
    std::span<const glm::vec2> profile;  // (z, r)
    int segments = 8;
    float stretch = 1.0f;
    float centre_y = 0.0f;
};
void lathe(Model& model, const Lathe& body, Rgba colour);
void lathe(Model& model, const Lathe& body, std::span<const Rgba> colour_of_segment);

// Aircraft. Plane liveries are 0..3.
Model plane(std::uint32_t livery, bool biplane);
Model jet();
Model blimp();
// The towed logo banner, built apart; joined to a plane's facets by its user.
Model banner();
Model helicopter(std::uint32_t index);

// Vessels.
Model vessel_model(Vessel kind, std::uint64_t seed, bool lamps);
// Hull from six stations, stern to bow: 53 facets.
void hull(Model& model, Rgba topside, Rgba bottom, Rgba deck, float length, float beam, float freeboard,
          float depth, float sheer);
// A sail bellied out sideways by `puff` metres: 3 facets.
void triangle_sail(Model& model, glm::vec3 a, glm::vec3 b, glm::vec3 c, Rgba colour, float puff);

// Flights.

// Where an aircraft is along a visit: bank is the visit's turn while
// circling, else 0.
struct Pose {
    glm::vec3 position{0.0f};
    glm::vec3 heading{0.0f, 0.0f, 1.0f};
    float bank = 0.0f;
};

// One pass of an aircraft's route.
struct Visit {
    glm::vec3 middle{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit, y = 0
    float turn = 0.0f;                      // −1, 0 or +1
    float circle = 0.0f;                    // m
    std::uint32_t laps = 0;
    float travel = 0.0f;  // m, the straight pass

    // laps · |turn| · 2π · circle + travel.
    float path_length() const;
    Pose at(float flown) const;
    bool operator==(const Visit&) const = default;
};

// A flight swarm: its aircraft and how often and where they pass.
struct Flight {
    std::vector<Model> models;
    Model banner;
    std::uint64_t seed = 0;
    float heading = 0.0f;  // degrees
    float travel = 0.0f;   // m
    float speed = 0.0f;    // m/s
    float every = 0.0f;    // s
    float phase = 0.0f;    // share of `every`
    float circle = 0.0f;   // m
    std::uint32_t laps = 0;
    float circling = 0.0f;  // chance a visit circles
    glm::vec3 center{0.0f};
    std::uint32_t count = 0;
    Craft craft = Craft::Plane;

    Visit visit(std::uint64_t cycle) const;
};

// The shape of a trail in distances behind the aircraft, from the look knobs.
struct TrailShape {
    static constexpr std::size_t most_rings = 37;
    float gap = 40.0f;
    float form = 160.0f;
    float length = 2600.0f;

    // The ring distances along the path for a jet that has flown `flown`,
    // the trail covering a0..a1, ascending without repeats; their count.
    std::size_t rings(float flown, float a0, float a1, std::array<float, most_rings>& out) const;
};

// The vapour behind a jet that has flown `flown` along the visit, as
// see-through `Vapour` triangles two metres under its flight line, every
// position moved by `origin`.
void contrails(LifeVertices& out, const Visit& visit, glm::vec3 origin, float flown);

}  // namespace client::life::traffic
