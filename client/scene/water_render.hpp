#pragma once
// A track's water volumes drawn: one material per look the track uses
// (natural, pool) from the water shader, and one mesh per volume, a unit box
// or cylinder scaled to fill it. `WaterNodes` keeps the materials and the
// rings that the car's ticks raise where it touches the water, for the frame
// to hand to the shader.
//
//   auto water = water_render::build(track, bytes, name, light, fog, graph, root);
//   if (*water) (*water)->ring(x, z, now, 1.0f);

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "common/error.hpp"
#include "game/scenery/world.hpp"
#include "game/sim/environment/water.hpp"
#include "game/track/track.hpp"
#include "kelvane-core/color/color.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::scene {

struct FogProperties;

// The rings on a track's water: x and z of a ring's centre (map frame), its
// start on the clock that wraps at an hour, and its strength. At most 32.
// Only one writer at a time may hold the list; a second is a broken
// invariant.
class WaterRings {
public:
    static constexpr std::size_t most = 32;
    static constexpr float wrap = 3600.0f;
    static constexpr float life = 2.5f;

    // Drops the rings that have aged out, then the oldest while the list is
    // full, and adds one started now.
    void ring(float x, float z, float now, float strength);
    std::span<const glm::vec4> list() const { return rings_; }

private:
    std::vector<glm::vec4> rings_;
    bool borrowed_ = false;
};

// How old a ring started at `start` (wrapped) is at `now` (not wrapped):
// within [0, 3600), so that a ring made before the clock's wrap still ages.
float ring_age(float now, float start);

struct WaterNodes {
    std::vector<std::pair<game::scenery::WaterVolumeLook, kelvane_material::MaterialResource>> materials;
    WaterRings rings;
    std::array<bool, 4> wheels_in_water{};
    float last_hull_ring = -std::numeric_limits<float>::infinity();
    // The two captures last bound to the water materials. They are told
    // apart by the resources themselves: render targets all carry the nil
    // identifier, so their identifiers would never show a change.
    std::optional<std::array<kelvane_texture::texture_resource::TextureResource, 2>> bound_probes;

    void ring(float x, float z, float now, float strength) { rings.ring(x, z, now, strength); }
};

namespace water_render {

inline constexpr std::string_view log_target = "velarkin_client::water_render";
inline constexpr std::string_view look_target = "game::scenery::water_look";
inline constexpr std::string_view shader_path = "data/shaders/water_volume.ron";
// A water node farther than this from a volume's centre is not its own.
inline constexpr float node_reach = 0.05f;

std::string_view look_name(game::scenery::WaterVolumeLook look);

// The light all water materials share: the way towards the sun, the sun's
// colour made linear times its intensity, the ambient colour made linear.
struct Light {
    glm::vec3 sun_direction{0.0f, 1.0f, 0.0f};
    glm::vec3 sun_color{1.0f};
    glm::vec3 ambient{0.0f};
};
Light light_of(glm::vec3 sun_travel, kelvane_core::color::Color sun_color, float intensity,
               kelvane_core::color::Color ambient);

// Each volume's look, in track order: the look of the water node nearest
// its centre (the first among equally near), natural when none lies within
// `node_reach`, which is logged as an error.
std::vector<game::scenery::WaterVolumeLook> looks_of(std::span<const game::sim::WaterVolume> volumes,
                                                     std::span<const game::scenery::WaterNode> nodes,
                                                     std::string_view track);

// The water shader, read and parsed, as an embedded resource. A shader file
// that does not parse stops the program.
kelvane_material::shader::ShaderResource load_shader();

// One material per look that `looks` holds, natural before pool, all on
// the one shader.
std::vector<std::pair<game::scenery::WaterVolumeLook, kelvane_material::MaterialResource>> materials(
    std::span<const game::scenery::WaterVolumeLook> looks,
    const kelvane_material::shader::ShaderResource& shader, const Light& light, const FogProperties& fog);

// The transform that makes the unit box or cylinder fill the volume.
struct Placement {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};
Placement placement_of(const game::sim::WaterVolume& volume);

// "water 1: natural box at [..], 16.0 x 12.0 m, 0.6 m deep, surface at 0.30 m"
std::string describe(std::size_t index, game::scenery::WaterVolumeLook look,
                     const game::sim::WaterVolume& volume);

// The track's water: none when it has no volumes (and the shader is not
// read); else the materials made and the meshes "water_1" ... linked under
// `root`. A map file that is not binary glTF or whose water looks are
// wrong is refused.
common::Result<std::optional<WaterNodes>> build(const game::track::Track& track,
                                                std::span<const std::uint8_t> bytes, std::string_view name,
                                                const Light& light, const FogProperties& fog,
                                                kelvane_impl::scene::graph::Graph& graph,
                                                kelvane_impl::scene::graph::NodeHandle root);

}  // namespace water_render
}  // namespace client::scene
