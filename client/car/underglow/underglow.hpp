#pragma once
// Coloured light under a car whose style asks for it: eight point lights
// along the underside, four a side, optionally a ring of thin glowing tubes
// around the body's lower edge, and the glow's colour and strength animated
// every frame by its style. The lights are shielded from the wheels and skis
// so that the road under a tyre stays dark.
//
// The outline (the body's bottom and one common half width at twelve
// stations from tail to nose) is read from the sculpted body's points once
// when the car is built and dropped afterwards.

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/car/car_mesh/appearance.hpp"
#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/shapes.hpp"
#include "game/sim/car/params.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/light/base_light.hpp"

namespace client::car::underglow {

using Color = car_mesh::Color;
using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using LightOccluder = kelvane_impl::scene::light::LightOccluder;

enum class UnderglowStyle { Steady, Pulse, Rainbow, Speed };

// The style of its exact name; any other name stops the program with the
// list of the good ones.
UnderglowStyle style_named(std::string_view name);

// The body's underside at one length position: the lowest point there and
// the half width the glow keeps to.
struct Station {
    float along = 0.0f;  // z, m
    float low = 0.0f;    // y of the bottom, m
    float half = 0.0f;   // x either side, m
};
using Outline = std::array<Station, 12>;

// Twelve stations between `tail` and `nose` (the body box's ends) read from
// the body's points, all given the narrowest station's half width (a
// little narrower without tubes, so the lights sit well inside). An outline
// that does not run forward or pinches to nothing stops the program.
Outline outline(std::span<const glm::vec3> points, float tail, float nose, bool tubes);

// Where the eight lights stand (car space): 0 to 3 on the +x side at the
// midpoints of the outline's four quarters, 4 to 7 their mirrors.
std::array<glm::vec3, 8> light_positions(const Outline& stations);

// The straight runs of the tube ring, ends pushed out by the tube's radius;
// runs of no length are left out.
std::vector<std::pair<glm::vec3, glm::vec3>> tube_runs(const Outline& stations);
// An eight-sided prism of the tube's radius around each run, ends closed.
void tube_faces(car_mesh::MeshBuilder& builder, std::span<const std::pair<glm::vec3, glm::vec3>> runs);

// The glow of one frame: its colour and its strength 0..1.
struct Glow {
    Color color;
    float strength = 0.0f;
};
// `time` (s) the look clock, `speed` (m/s) the car's, `water_depth` (m) the
// body's below the surface: the glow fades out over the first 0.1 m.
Glow glow(UnderglowStyle style, Color color, float time, float speed, float water_depth);

inline constexpr float light_intensity = 4.2f;

struct Underglow {
    std::array<NodeHandle, 8> lights{};
    std::optional<car_mesh::MaterialResource> material;  // the tubes', when the style has them
    Color color{255, 255, 255, 255};
    UnderglowStyle style = UnderglowStyle::Steady;

    // The lights (and tubes) under `parent`, lit as at time 0 standing dry;
    // nothing when the appearance has no underglow colour.
    static std::optional<Underglow> build(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent,
                                          const car_mesh::CarAppearance& appearance,
                                          const game::sim::car::CarParams& params);

    // Every light gets its own copy of `occluders`.
    void block_with(kelvane_impl::scene::graph::Graph& graph, std::vector<LightOccluder> occluders) const;

    void update(kelvane_impl::scene::graph::Graph& graph, float time, float speed, float water_depth) const;
};

// What keeps the glow off the road under the wheels: per wheel a cylinder
// on its wheel pivot and a box on its ski pivot, in wheel order.
std::vector<LightOccluder> wheel_shields(const game::sim::car::CarParams& params,
                                         const std::array<NodeHandle, 4>& wheels,
                                         const std::array<NodeHandle, 4>& skis);

}  // namespace client::car::underglow
