#pragma once
// A loaded track shown as a scene. `begin_load` asks the engine for the map
// file as a model; once it has loaded, `finish_load` copies the model's node
// tree into the scene and dresses it by the conventions written into node
// names: marker nodes hidden, movers and loose bodies collected, the sky dome
// made a sphere with its materials, the probes hung along the racing line,
// the sun, the fog and the sky set. It gives back `MapNodes`, what the frame
// moves afterwards. The steps the folders above the scene own (the bumpers,
// the pieces' tells, the ambient life) are handed in by the caller as
// `StepsFromAbove` and called where their order falls; what they build stays
// with the caller (`session::finish_map_load` is the load as the game runs it).
//
// A map comes from rooms and the website, so a fault of the map comes back
// as an error with the nodes added so far taken out of the scene again; a
// broken built-in file or a broken call still stops the program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/audio/ambience/map_sounds.hpp"
#include "client/audio/ambience/tables/scape.hpp"
#include "client/scene/batch/post_cut.hpp"
#include "client/scene/env_probes.hpp"
#include "client/scene/looks/applied.hpp"
#include "client/scene/ropes.hpp"
#include "client/scene/turntable.hpp"
#include "client/scene/water_render.hpp"
#include "common/error.hpp"
#include "game/scenery/sky.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/track/track.hpp"
#include "kelvane-core/color/color.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::scene {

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

// A lamp of a mover: lit while it moves, or while it rests.
struct MoverLamp {
    kelvane_impl::scene::graph::NodeHandle node;
    bool lit_while_moving = false;
};

// A wheel of a mover that turns once per cycle about its own vertical axis
// and stays where the map put it, whatever the mover does.
struct Spinner {
    kelvane_impl::scene::graph::NodeHandle node;
    glm::vec3 rest_position{0.0f};
    glm::quat rest_rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

// The drawn side of one track mover, in the track's mover order.
struct MoverNode {
    std::vector<MoverLamp> lamps;
    std::vector<Spinner> spinners;
    kelvane_impl::scene::graph::NodeHandle node;
    glm::quat rest_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 offset{0.0f};  // the node's rest position
};

// What a loose body's node last showed: state 0 or 1 when the node shows
// this pose with the hidden flag equal to the state, 2 while it moves or
// before it was placed.
struct RestPose {
    std::array<double, 4> rotation{0.0, 0.0, 0.0, 1.0};  // x, y, z, w
    std::array<double, 3> position{};
    std::uint8_t state = 2;
};

// Where each mover and loose body is in the drawn frame, for whatever rides
// on them (tyre marks, particles).
struct Carrier {
    std::uint32_t kind = 0;  // 0 nothing to carry, 1 present
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
};
struct Carriers {
    std::vector<Carrier> movers, bodies;
};

struct SunNode {
    kelvane_impl::scene::graph::NodeHandle node;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 direction{0.0f, -1.0f, 0.0f};             // the way the light travels
    std::optional<std::array<float, 3>> map_direction;  // as the file gives it
    float least_sun_degrees = 15.0f;
};

// A belt material of the map, scrolled at the conveyor speed of its index:
// 0 for "belt", 1 for "belt_slow".
struct BeltScreen {
    kelvane_material::MaterialResource material;
    std::uint8_t speed_index = 0;
};

// The map's life nodes that may sound, in the map's node order. The
// swarms are left out: they sound from where their members fly.
struct MapLife {
    std::vector<kelvane_impl::scene::graph::NodeHandle> spots;
};

// A loaded track's scene, kept while the track is shown.
struct MapNodes {
    kelvane_impl::scene::graph::NodeHandle root;
    std::vector<MoverNode> movers;                               // one per track mover, in its order
    std::vector<kelvane_impl::scene::graph::NodeHandle> bodies;  // one per loose body, in its order
    std::vector<turntable::Deck> decks;
    std::vector<BeltScreen> belt_screens;
    std::optional<SkyMaterials> sky;
    SkyDome sky_dome;
    SunNode sun;
    std::optional<game::scenery::MapFog> map_fog;
    float fog_ground = 0.0f;
    FogProperties fog;
    std::shared_ptr<env_probes::EnvProbes> probes;
    std::vector<kelvane_material::MaterialResource> clock_materials;
    // Taken from the screen materials at the close of the load, in name
    // order: the effect pads' screens (the speed bands' among them), the
    // speed bands' alone, the sign screen and the sea, which draws in the fog.
    std::vector<kelvane_material::MaterialResource> pad_screens;
    std::vector<kelvane_material::MaterialResource> led_screens;
    std::optional<kelvane_material::MaterialResource> sign_screen;
    std::optional<kelvane_material::MaterialResource> fog_material;
    std::vector<RestPose> rest_poses;  // one per loose body
    Carriers carriers;
    std::optional<WaterNodes> water;  // none when the track has no water volumes
    Ropes ropes;
    // The capture points of the probe pair last bound to the shiny track
    // materials; none until the first binding.
    std::optional<std::array<glm::vec3, 2>> probe_cache;
    // Where the track stands as the ambience hears it, and what sounds there.
    client::audio::ambience::tables::Scape scape;
    std::vector<client::audio::ambience::Marker> markers;  // in the order the map lists its world sounds
    std::optional<client::audio::ambience::StadiumOutline> stadium;
    MapLife life;
    // What the surface looks did to the track; zeros with pretty mode off.
    surface_look::Applied applied;

    // Once per drawn frame: every loose body of the shown run drawn `alpha`
    // of the way from its pose before the last tick (`before`, one per body
    // in body order, empty for a run other than the player's) to its pose
    // now. A body that rested over the whole tick and already shows its pose
    // is not touched. The ropes and chains follow.
    void place_bodies(kelvane_impl::scene::graph::Graph& graph,
                      std::span<const game::sim::Shared<game::sim::bodies::PieceRun>> pieces,
                      std::span<const game::sim::bodies::BodyPose> before, float alpha);
};

namespace map_render {

inline constexpr std::string_view log_target = "velarkin_client::map_render";

// The shader a sky dome node's lowered name asks for after "shader_no_shadow_",
// "shader_dynamic_" or "shader_bake_"; empty when it names none and the dome
// keeps the model's own material. A dome with a shader draws the clouds.
std::string dome_shader_name(std::string_view lowered);

kelvane_impl::resource::model::ModelResource begin_load(const kelvane_resource::ResourceManager& manager,
                                                        const std::filesystem::path& path);

// The sky's light the screens, belts, bumpers and turntable decks take once
// a load, so their glass shows the sky above the track and their dark faces
// its sun and ambient light. Colours as the sky's shading gives them; the
// ambient light in linear light, three times the scene's ambient colour.
struct ScreenLight {
    glm::vec3 sky_zenith{0.0f};
    glm::vec3 sky_horizon{0.0f};    // the horizon as the fog tints it
    glm::vec3 sun_direction{0.0f};  // towards the sun, unit length
    glm::vec3 sun_color{0.0f};
    glm::vec3 ambient_color{0.0f};

    // From the sky's shading, the map's sun vector (the way its light
    // travels) and the scene's ambient colour.
    static ScreenLight of(const game::scenery::SkyShading& shading, const std::array<float, 3>& sun_vector,
                          kelvane_core::color::Color ambient);

    // Sets the five values ("skyZenith", "skyHorizon", "sunDirection",
    // "sunColor", "ambientColor") on a material that has loaded; one that
    // has not is passed over.
    void give(const kelvane_material::MaterialResource& material) const;
};

// The light the load gives the ambient life's sky-lit materials.
struct LifeLight {
    glm::vec3 sun_direction{0.0f, 1.0f, 0.0f};  // toward the sun, unit
    glm::vec3 sun_color{1.0f};
    kelvane_core::color::Color ambient{};  // the scene's ambient light, sRGB
};

// The load's steps that folders above the scene own, handed in by the
// load's caller and called where the load's order puts them. What they
// build is theirs to keep: `MapNodes` holds none of it. A step left empty is
// passed over.
struct StepsFromAbove {
    // 12: the bumper posts, whose triangles the batching cuts out.
    std::vector<map_batch::BumperPost> posts;
    // 12, once the meshes are batched: the bumpers drawn from each post's
    // cut (one per post, in their order), then the pieces' tells (step 19),
    // under the map root.
    std::function<void(kelvane_impl::scene::graph::Graph&, kelvane_impl::scene::graph::NodeHandle root,
                       std::span<const map_batch::PostCut> cuts)>
        batched;
    // 17: the sky's light, once, on what the steps above made (the bumpers).
    std::function<void(const ScreenLight&)> lit;
    // 18: the ambient life under the map root, with the map's sky and air.
    std::function<common::Result<void>(kelvane_impl::scene::graph::Graph&,
                                       kelvane_impl::scene::graph::NodeHandle root, const game::scenery::Sky&,
                                       const game::scenery::Air&, const LifeLight&)>
        life;
};

// Copies the loaded model into `scene` and dresses it, step by step; the
// steps of `above` run at their places.
common::Result<MapNodes> finish_load(kelvane_impl::scene::Scene& scene,
                                     const kelvane_impl::resource::model::ModelResource& model,
                                     const game::track::Track& track, const std::filesystem::path& path,
                                     std::string_view name, std::span<const std::uint8_t> bytes, bool pretty,
                                     bool follow_capture, bool clouds, bool miles,
                                     const StepsFromAbove& above);

// Takes a track's nodes out of `graph`: the model's tree and what the load
// built beside it at the top of the graph (the sun, the reflection probes).
// Nodes already gone, or never made, are passed over.
void remove_map_nodes(kelvane_impl::scene::graph::Graph& graph, const MapNodes& nodes);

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

// The belt materials among the load's screen materials: "belt", then
// "belt_slow", each that is there.
std::vector<BeltScreen> belt_screens(
    const std::map<std::string, kelvane_material::MaterialResource>& materials);

// The screen lists the frame animates, from the load's screen materials
// by shader name: every "pad_screen_…" in name order, those of them that
// are "pad_screen_speed_…", and the "sign_screen".
struct ScreenLists {
    std::vector<kelvane_material::MaterialResource> pad_screens;
    std::vector<kelvane_material::MaterialResource> led_screens;
    std::optional<kelvane_material::MaterialResource> sign_screen;
};
ScreenLists screen_lists(const std::map<std::string, kelvane_material::MaterialResource>& materials);

// The load's screen material names in name order, as the log lists them:
// "belt, pad_screen_turbo, sign_screen".
std::string screen_names(const std::map<std::string, kelvane_material::MaterialResource>& materials);

// Gives the sky's light (`ScreenLight::give`) to the effect pads' screens,
// the belts, the sign screen and the turntable decks, in that order. A
// material that has not loaded is passed over.
void light_screens(const MapNodes& nodes, const ScreenLight& light);

// Sets each belt material's "speed" to the speed of its index, the car's
// surface-motion values read in order (conveyor speed, slow conveyor speed,
// ...). A material that has not loaded is passed over.
void run_belts(std::span<const BeltScreen> belts, const std::array<double, 6>& speeds);

}  // namespace map_render
}  // namespace client::scene
