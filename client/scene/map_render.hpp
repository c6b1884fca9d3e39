#pragma once
// A loaded track shown as a scene. `begin_load` asks the engine for the map
// file as a model; once it has loaded, `finish_load` copies the model's node
// tree into the scene and dresses it by the conventions written into node
// names: marker nodes hidden, movers and loose bodies collected, the sky dome
// made a sphere with its materials, the probes hung along the racing line,
// the sun, the fog and the sky set. It gives back `MapNodes`, what the frame
// moves afterwards.
//
// A map comes from rooms and the website, so a fault of the map comes back
// as an error with the nodes added so far taken out of the scene again; a
// broken built-in file or a broken call still stops the program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/scene/env_probes.hpp"
#include "common/error.hpp"
#include "game/scenery/sky.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-resource/manager.hpp"

namespace client {

// The fog values every fog-drawing shader takes, colours linear.
struct FogProperties {
    std::array<float, 3> color{};
    float density = 0.0f;
    float rate = 0.0f;
    float ground = 0.0f;
    float height = 0.0f;
    std::array<float, 3> air_color{};
    float air_rate = 0.0f;
    float air_height = 0.0f;

    static FogProperties of(const kelvane_impl::scene::SceneRenderingOptions& options);
    void set_on(kelvane_material::Material& material) const;
    friend bool operator==(const FogProperties&, const FogProperties&) = default;
};

struct FogView {
    bool has_map_fog = false;
    double start = 0.0, end = 0.0, density = 0.0;
    float ground = 0.0f;
    bool on = true;
};

struct SkyMaterials {
    kelvane_material::MaterialResource dome;
    kelvane_material::MaterialResource clouds;
    kelvane_texture::texture_resource::TextureResource cloud_cache;
    float cloud_speed = 0.005f;
    std::array<float, 2> cloud_heading{0.707f, 0.707f};
};

struct SkyDome {
    bool present = false;
    kelvane_impl::scene::graph::NodeHandle node;
    glm::vec3 rest_position{0.0f};
    glm::vec3 centre{0.0f};
    float radius = 0.0f;
};

struct MoverNode {
    std::vector<kelvane_impl::scene::graph::NodeHandle> lamps;
    std::vector<kelvane_impl::scene::graph::NodeHandle> wheels;
    kelvane_impl::scene::graph::NodeHandle node;
    glm::quat rest_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 rest_position{0.0f};
};

struct SunNode {
    kelvane_impl::scene::graph::NodeHandle node;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 direction{0.0f, -1.0f, 0.0f};             // the way the light travels
    std::optional<std::array<float, 3>> map_direction;  // as the file gives it
    float least_sun_degrees = 15.0f;
};

// A loaded track's scene, kept while the track is shown.
struct MapNodes {
    kelvane_impl::scene::graph::NodeHandle root;
    std::vector<std::pair<std::string, MoverNode>> movers;
    std::vector<std::pair<std::string, kelvane_impl::scene::graph::NodeHandle>> bodies;
    std::optional<SkyMaterials> sky;
    SkyDome sky_dome;
    SunNode sun;
    std::optional<game::scenery::MapFog> map_fog;
    float fog_ground = 0.0f;
    FogProperties fog;
    std::shared_ptr<env_probes::EnvProbes> probes;
    std::vector<kelvane_material::MaterialResource> clock_materials;
    bool probe_cache = false;
};

namespace map_render {

inline constexpr std::string_view log_target = "velarkin_client::map_render";

kelvane_impl::resource::model::ModelResource begin_load(const kelvane_resource::ResourceManager& manager,
                                                        const std::filesystem::path& path);

common::Result<MapNodes> finish_load(kelvane_impl::scene::Scene& scene,
                                     const kelvane_impl::resource::model::ModelResource& model,
                                     const game::track::Track& track, const std::filesystem::path& path,
                                     std::string_view name, std::span<const std::uint8_t> bytes, bool pretty,
                                     bool follow_capture, bool clouds, bool miles);

// A fresh material of "data/shaders/<name>.ron", shader and material each an
// embedded resource of their own.
kelvane_material::MaterialResource shader_material(std::string_view name);

// The sun's direction of travel for the map's own (or none), raised to the
// least elevation when lower.
glm::vec3 sun_direction(const std::optional<game::track::Sun>& sun, float least_sun_degrees);

// The rotation that turns +Y onto −direction: a light's up axis at the sun.
glm::quat sun_rotation(glm::vec3 direction);

// Writes the fog densities, rates and heights for a view; colours untouched.
void place_fog(kelvane_impl::scene::SceneRenderingOptions& options, const FogView& view);

// Copies the scene's fog onto a material that has loaded; others are passed over.
void fog_forward(const kelvane_material::MaterialResource& material,
                 const kelvane_impl::scene::SceneRenderingOptions& options);

// The mesh's own copy of each surface's data it shares; the copies made by
// this call, in surface order.
std::vector<kelvane_impl::scene::mesh::surface::SurfaceResource> own_geometry(
    kelvane_impl::scene::mesh::Mesh& mesh,
    std::unordered_map<std::uint64_t, kelvane_impl::scene::mesh::surface::SurfaceResource>& copies);

}  // namespace map_render
}  // namespace client
