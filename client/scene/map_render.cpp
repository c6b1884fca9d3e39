#include "client/scene/map_render.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <random>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "client/scene/assets.hpp"
#include "client/scene/batch/join_screens.hpp"
#include "client/scene/batch/map_batch.hpp"
#include "client/scene/linear_light.hpp"
#include "client/scene/looks/helpers.hpp"
#include "client/scene/looks/track_looks.hpp"
#include "client/scene/movers.hpp"
#include "client/scene/node_walk.hpp"
#include "client/scene/screens.hpp"
#include "client/scene/textures/cloud_noise.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/scenery/fog_shape.hpp"
#include "game/scenery/life.hpp"
#include "game/scenery/scene_settings.hpp"
#include "game/scenery/sky.hpp"
#include "game/scenery/tables.hpp"
#include "game/scenery/world.hpp"
#include "kelvane-impl/scene/graph/copy.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace client::scene {

namespace ks = kelvane_impl::scene;
using kelvane_core::color::Color;
using ks::graph::NodeHandle;

namespace {

float srgb_decode(std::uint8_t byte) {
    const float x = static_cast<float>(byte) / 255.0f;
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// The exact sRGB curve, for a colour the map gives from 0 to 1.
float srgb_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(std::round(value * 255.0f), 0.0f, 255.0f));
}

std::uint8_t srgb_encode(float x) {
    const float e = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
    return to_byte(std::clamp(e, 0.0f, 1.0f));
}

glm::vec3 vec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

// The way the light travels on a track that names no sun of its own.
constexpr std::array<float, 3> DEFAULT_SUN{-0.42399913f, -0.84799826f, -0.31799936f};

// Changes a material that has loaded; a resource that has not is passed over.
template <class F>
void with_material(const kelvane_material::MaterialResource& resource, F&& change) {
    auto guard = resource.untyped.lock();
    if (!guard->state.is_ok()) return;
    if (auto* material = dynamic_cast<kelvane_material::Material*>(guard->state.data())) change(*material);
}

constexpr std::array<std::string_view, 16> marker_words{
    "start",         "checkpoint",    "finish",        "effect_",   "hdri_",     "ambience_",
    "area_",         "invisible_col", "spawn",         "bomb_",     "kill_zone", "water_volume",
    "conveyor_zone", "bumper_zone",   "phys_trigger_", "phys_zone_"};

struct LoadState {
    std::string name;
    glm::vec3 towards_sun{0.0f};
    std::uint64_t meshes = 0;
    std::uint64_t hidden = 0;
    MapNodes nodes;
    movers::NamedMovers named_movers;
    movers::NamedBodies named_bodies;
    screens::Load screens;
};

common::Result<void> build_dome(ks::graph::Graph& graph, NodeHandle handle, LoadState& load) {
    auto& mesh = *graph[handle].cast_mut<ks::mesh::Mesh>();
    const std::string node_name(mesh.base.name().text());
    mesh.base.cast_shadows.set_value_and_mark(false);
    mesh.set_render_path(ks::mesh::RenderPath::Forward);
    const auto box = mesh.local_bounding_box();
    const glm::vec3 extent = box.max - box.min;
    float wide = std::isnan(extent.x)   ? extent.z
                 : std::isnan(extent.z) ? extent.x
                                        : std::max(extent.x, extent.z);
    const float radius = wide * 0.5f;
    if (!(radius > 1.0f))
        return common::fail(fmt::format("track '{}': the sky dome '{}' is only {} m across", load.name,
                                        node_name, radius * 2.0f));
    const glm::vec3 centre((box.min.x + box.max.x) * 0.5f, box.max.y - radius,
                           (box.min.z + box.max.z) * 0.5f);

    kelvane_material::MaterialResource material;
    const std::string shader = map_render::dome_shader_name(common::ascii_lower(node_name));
    if (!shader.empty()) {
        SkyMaterials sky;
        sky.dome = map_render::shader_material(shader);
        sky.clouds = map_render::shader_material("sky_clouds");
        sky.cloud_cache = kelvane_texture::texture_resource::new_render_target(4096, 1024);
        {
            auto guard = sky.cloud_cache.untyped.lock();
            auto* texture =
                guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
            if (texture == nullptr) common::panic("a render target is made loaded");
            texture->set_s_wrap_mode(kelvane_texture::TextureWrapMode::Repeat);
            texture->set_t_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
        }
        with_material(sky.dome, [&](kelvane_material::Material& m) {
            m.bind("cloudCache", kelvane_material::MaterialResourceBinding(sky.cloud_cache));
            m.set_property("sunDirection", load.towards_sun);
        });
        with_material(sky.clouds, [&](kelvane_material::Material& m) {
            m.set_property("sunDirection", load.towards_sun);
        });
        material = sky.dome;
        load.nodes.sky = std::move(sky);
    } else {
        if (mesh.surfaces().empty())
            return common::fail(
                fmt::format("track '{}': the sky dome '{}' has no surface", load.name, node_name));
        material = *mesh.surfaces().front().material;
    }
    auto sphere = ks::mesh::surface::SurfaceResource::new_embedded(
        std::make_unique<ks::mesh::surface::SurfaceData>(ks::mesh::surface::SurfaceData::make_sphere(
            32, 32, radius, glm::translate(glm::mat4(1.0f), centre))));
    std::vector<ks::mesh::surface::Surface> surfaces;
    surfaces.push_back(ks::mesh::surface::SurfaceBuilder(std::move(sphere)).with_material(material).build());
    mesh.set_surfaces(std::move(surfaces));

    glm::vec4 world = mesh.base.global_transform * glm::vec4(centre, 1.0f);
    if (world.w != 0.0f) world /= world.w;
    load.nodes.sky_dome =
        SkyDome{true, handle, *mesh.base.local_transform().local_position(), glm::vec3(world), radius};
    return {};
}

common::Result<void> node_pass(ks::graph::Graph& graph, LoadState& load) {
    std::vector<NodeHandle> stack{load.nodes.root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        auto* node = graph.try_get_mut(handle);
        if (node == nullptr) continue;
        for (const NodeHandle child : node->base().children) stack.push_back(child);
        const std::string written(node->base().name().text());
        const std::string name = common::ascii_lower(written);
        if (std::any_of(marker_words.begin(), marker_words.end(), [&](auto w) { return name.contains(w); })) {
            node->base_mut().set_visibility(false);
            ++load.hidden;
            continue;
        }
        if (name.contains("phys_body_")) load.named_bodies.emplace_back(written, handle);
        if (name.contains("mover_")) {
            const auto& local = node->base().local_transform();
            MoverNode mover;
            mover.node = handle;
            mover.rest_rotation = *local.local_rotation();
            mover.offset = *local.local_position();
            load.named_movers.emplace_back(written, std::move(mover));
        }
        auto* mesh = node->cast_mut<ks::mesh::Mesh>();
        if (mesh == nullptr) continue;
        ++load.meshes;
        if (name.contains("sky_dome")) {
            if (auto built = build_dome(graph, handle, load); !built) return built;
            continue;
        }
        if (name.contains("shadow_blocker_")) {
            mesh->base.set_visibility(false);
            continue;
        }
        if (const auto kind = screens::kind_of(name)) {
            if (auto dressed = screens::dress(*mesh, *kind, written, load.screens); !dressed) return dressed;
            continue;
        }
        if (name.contains("__paint_") || name.contains("kerb") || name.contains("no_shadow"))
            mesh->base.cast_shadows.set_value_and_mark(false);
    }
    return {};
}

// The first node under `root` named exactly `name`; none when no node is so named.
std::optional<NodeHandle> node_named(const ks::graph::Graph& graph, NodeHandle root, std::string_view name) {
    std::optional<NodeHandle> found;
    scene::walk_nodes(graph, root, [&](NodeHandle handle, const ks::node::Node& node) {
        if (node.base().name().text() == name) found = handle;
        return found.has_value();
    });
    return found;
}

glm::vec3 world_position(const ks::graph::Graph& graph, NodeHandle handle) {
    return glm::vec3(graph[handle].base().global_transform[3]);
}

// Each world sound of the map at its node, the node hidden: a sound marker
// only marks a place.
common::Result<std::vector<audio::ambience::Marker>> sound_markers(ks::graph::Graph& graph, NodeHandle root,
                                                                   const game::scenery::World& world,
                                                                   std::string_view track) {
    std::vector<audio::ambience::Marker> out;
    for (const auto& sound : world.sounds) {
        const auto found = node_named(graph, root, sound.name);
        if (!found)
            return common::fail(
                fmt::format("track '{}': the sound marker '{}' has no node of that name in the "
                            "render model",
                            track, sound.name));
        graph[*found].base_mut().set_visibility(false);
        const glm::vec3 at = world_position(graph, *found);
        out.push_back({sound.sound_source, {at.x, at.y, at.z}, sound.sound_radius});
    }
    return out;
}

// The stadium's walls measured over every wall mesh in the world; none
// without walls.
std::optional<audio::ambience::StadiumOutline> measure_stadium(const ks::graph::Graph& graph,
                                                               NodeHandle root) {
    kelvane_math::AxisAlignedBoundingBox walls;
    scene::walk_nodes(graph, root, [&](NodeHandle, const ks::node::Node& node) {
        const auto* mesh = node.cast<ks::mesh::Mesh>();
        if (mesh != nullptr && common::ascii_lower(node.base().name().text()).contains("stadium_wall"))
            walls.add_box(mesh->local_bounding_box().transform(mesh->base.global_transform));
        return false;
    });
    if (!(walls.min.x <= walls.max.x)) return std::nullopt;
    return audio::ambience::StadiumOutline{walls.min.x, walls.max.x, walls.min.z, walls.max.z, walls.min.y};
}

// The life nodes of the map that sound where they stand: every one but the
// swarms, each at the first scene node of its name (one the render model
// lacks is passed over).
MapLife life_spots(const ks::graph::Graph& graph, NodeHandle root,
                   const std::vector<game::scenery::Life>& lives) {
    MapLife life;
    for (const auto& one : lives) {
        if (std::holds_alternative<game::scenery::Swarm>(one.movement)) continue;
        if (const auto found = node_named(graph, root, one.name)) life.spots.push_back(*found);
    }
    return life;
}

// The place the ambience hears: the world and its sea ("none" for either
// the map leaves out), no theme, the sky's and the air's presets, and
// whether the light is that of night (dusk, night and space all are).
audio::ambience::tables::Scape scape_of(const game::scenery::World& world, const game::scenery::Sky& sky,
                                        const game::scenery::Air& air) {
    return {.world = world.world,
            .sea = world.sea ? world.sea->name : std::string("none"),
            .theme = "",
            .sky = sky.preset,
            .night = world.time_of_day != game::scenery::TimeOfDay::Day,
            .air = air.preset};
}

}  // namespace

FogProperties FogProperties::of(const ks::SceneRenderingOptions& o) {
    FogProperties f;
    f.color = {srgb_decode(o.fog_color.r), srgb_decode(o.fog_color.g), srgb_decode(o.fog_color.b)};
    f.density = std::clamp(o.fog_density, 0.0f, 1.0f);
    f.rate = o.fog_rate;
    f.ground = o.fog_ground;
    f.height = o.fog_height;
    f.air_color = {srgb_decode(o.fog_air_color.r), srgb_decode(o.fog_air_color.g),
                   srgb_decode(o.fog_air_color.b)};
    f.air_rate = o.fog_air_rate;
    f.air_height = o.fog_air_height;
    return f;
}

void FogProperties::set_on(kelvane_material::Material& m) const {
    m.set_property("fogColor", vec(color));
    m.set_property("fogDensity", density);
    m.set_property("fogRate", rate);
    m.set_property("fogGround", ground);
    m.set_property("fogHeight", height);
    m.set_property("fogAirColor", vec(air_color));
    m.set_property("fogAirRate", air_rate);
    m.set_property("fogAirHeight", air_height);
}

namespace map_render {

std::string dome_shader_name(std::string_view lowered) {
    for (std::string_view prefix : {"shader_no_shadow_", "shader_dynamic_", "shader_bake_"}) {
        const std::size_t at = lowered.find(prefix);
        if (at == std::string_view::npos) continue;
        std::string name;
        for (std::size_t i = at + prefix.size(); i < lowered.size(); ++i) {
            const char c = lowered[i];
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) break;
            name += c;
        }
        if (!name.empty()) return name;
    }
    return {};
}

kelvane_impl::resource::model::ModelResource begin_load(const kelvane_resource::ResourceManager& manager,
                                                        const std::filesystem::path& path) {
    return manager.request<kelvane_impl::resource::model::Model>(path);
}

kelvane_material::MaterialResource shader_material(std::string_view name) {
    const std::string path = fmt::format("data/shaders/{}.ron", name);
    auto definition = kelvane_material::shader::from_str(assets::read_shader(path));
    if (!definition)
        common::panic(fmt::format("shader {} failed to parse: {}", path, definition.error().to_string()));
    auto shader = kelvane_material::shader::ShaderResource::new_embedded(
        std::make_unique<kelvane_material::shader::Shader>(std::move(*definition)));
    return kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(std::move(shader))));
}

glm::vec3 sun_direction(const std::optional<game::track::Sun>& sun, float least_sun_degrees) {
    glm::vec3 n = sun ? vec(sun->direction) : vec(DEFAULT_SUN);
    n = glm::normalize(n);
    const float e = std::asin(std::clamp(-n.y, -1.0f, 1.0f));
    const float h = std::sqrt(n.x * n.x + n.z * n.z);
    const float least = least_sun_degrees * 0.017453292f;
    if (h > 0.000001f && e < least)
        return {n.x / h * std::cos(least), -std::sin(least), n.z / h * std::cos(least)};
    return n;
}

glm::quat sun_rotation(glm::vec3 d) {
    if (!(glm::dot(d, d) > 0.0f)) return {1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec3 m = -d / glm::length(d);
    const glm::vec3 c = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), m);
    if (glm::dot(c, c) <= 1.4210855e-14f || std::abs(m.y) >= 1.0f) return {1.0f, 0.0f, 0.0f, 0.0f};
    return glm::angleAxis(std::acos(m.y), c / glm::length(c));
}

void place_fog(ks::SceneRenderingOptions& o, const FogView& view) {
    float density = 0.0f, rate = 0.0f;
    if (view.on && view.has_map_fog) {
        density = static_cast<float>(std::clamp(view.density, 0.0, 1.0));
        rate = static_cast<float>(0.8325546111576978 / std::max((view.start + view.end) * 0.5, 1.0));
    }
    const double horizon = game::scenery::environment_rule("HORIZON_VIEW");
    const settings::look_tune::LookTune look = settings::look_tune::look();
    if (!(look.fog_height > 0.0f) || !(look.fog_air_height > 0.0f))
        common::panic(fmt::format("the fog's heights must be more than 0, got {}",
                                  game::scenery::to_string(game::scenery::FogShape{
                                      look.fog_height, look.fog_air_height, look.fog_air_depth})));
    o.fog_density = density;
    o.fog_rate = rate;
    o.fog_ground = view.ground;
    o.fog_height = static_cast<float>(look.fog_height);
    o.fog_air_rate =
        view.on ? static_cast<float>(std::max(static_cast<double>(look.fog_air_depth), 0.0) / horizon) : 0.0f;
    o.fog_air_height = static_cast<float>(look.fog_air_height);
}

void fog_forward(const kelvane_material::MaterialResource& material,
                 const ks::SceneRenderingOptions& options) {
    const FogProperties fog = FogProperties::of(options);
    with_material(material, [&](kelvane_material::Material& m) { fog.set_on(m); });
}

std::vector<ks::mesh::surface::SurfaceResource> own_geometry(
    ks::mesh::Mesh& mesh, std::unordered_map<std::uint64_t, ks::mesh::surface::SurfaceResource>& copies) {
    std::vector<ks::mesh::surface::SurfaceResource> made;
    std::vector<ks::mesh::surface::Surface> surfaces;
    for (const auto& surface : mesh.surfaces()) {
        const ks::mesh::surface::SurfaceResource& source = *surface.data;
        const auto key =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(source.untyped.identity()));
        auto found = copies.find(key);
        if (found == copies.end()) {
            auto data = source.data_ref();
            auto copy =
                std::make_unique<ks::mesh::surface::SurfaceData>(data->vertex_buffer, data->geometry_buffer);
            copy->blend_shapes_container = data->blend_shapes_container;
            auto resource = ks::mesh::surface::SurfaceResource::new_embedded(std::move(copy));
            found = copies.emplace(key, resource).first;
            made.push_back(std::move(resource));
        }
        surfaces.push_back(
            ks::mesh::surface::SurfaceBuilder(found->second).with_material(*surface.material).build());
    }
    mesh.set_surfaces(std::move(surfaces));
    return made;
}

void remove_map_nodes(ks::graph::Graph& graph, const MapNodes& nodes) {
    const auto remove = [&graph](ks::graph::NodeHandle node) {
        if (graph.is_valid_handle(node)) graph.remove_node(node);
    };
    remove(nodes.root);
    // The sun and the probes hang from the graph's root, not the model's:
    // left behind, a track shown after this one would be lit by both suns
    // and draw the shadow cascades of each.
    remove(nodes.sun.node);
    if (nodes.probes) {
        for (const ks::graph::NodeHandle probe : nodes.probes->probes) remove(probe);
        remove(nodes.probes->follow_probe);
    }
}

namespace {

// The map's own fog, sky and air, as its scene extras give them.
struct MapAir {
    std::optional<game::scenery::MapFog> fog;
    game::scenery::Sky sky;
    game::scenery::Air air;
};

// The sun light as it was made, for the water's light.
struct SunLight {
    Color color;
    float intensity = 0.0f;
};

// The fog, sky and air, then the speed bands and their rounding handed to
// the speed band surfaces.
common::Result<MapAir> read_map_air(std::span<const std::uint8_t> bytes, LoadState& load) {
    const std::string_view name = load.name;
    auto map_fog = game::scenery::fog_from_gltf(bytes, name);
    if (!map_fog) return std::unexpected(map_fog.error());
    auto read_sky = game::scenery::sky_from_gltf(bytes, name);
    if (!read_sky) return std::unexpected(read_sky.error());
    auto read_air = game::scenery::air_from_gltf(bytes, name);
    if (!read_air) return std::unexpected(read_air.error());
    auto bands = game::scenery::speed_bands_from_gltf(bytes, name);
    if (!bands) return std::unexpected(bands.error());
    load.screens.bands = std::move(*bands);
    auto round_to = game::scenery::round_to_from_gltf(bytes, name);
    if (!round_to) return std::unexpected(round_to.error());
    load.screens.round_to = *round_to;
    return MapAir{std::move(*map_fog), std::move(*read_sky), std::move(*read_air)};
}

// The model checked, the built-in sky box given to the scene and the
// model's node tree copied into the scene's graph; gives the sky box the
// scene had. A model that failed leaves the scene untouched. The sky box
// is a copy of the engine's own, sharing its cube: every track's views are
// lit by the one cube, whose convolutions the renderer keeps once made.
common::Result<std::optional<ks::skybox::SkyBox>> copy_model(
    ks::Scene& scene, const kelvane_impl::resource::model::ModelResource& model, LoadState& load) {
    auto& graph = scene.graph;
    std::optional<ks::skybox::SkyBox> earlier_sky_box;
    {
        auto guard = model.untyped.lock();
        if (guard->state.is_loading())
            common::panic(fmt::format("finish_load called while '{}' is still loading", load.name));
        if (const auto* failed =
                std::get_if<kelvane_resource::ResourceState::LoadError>(&guard->state.value()))
            return common::fail(
                fmt::format("failed to load track model '{}': {}", load.name, failed->error.display()));
        if (!guard->state.is_ok())
            return common::fail(
                fmt::format("failed to load track model '{}': {}", load.name, guard->state.display()));
        auto* data = dynamic_cast<kelvane_impl::resource::model::Model*>(guard->state.data());
        if (data == nullptr || data->scene == nullptr)
            return common::fail(fmt::format("failed to load track model '{}': it holds no scene", load.name));
        earlier_sky_box = scene.set_sky_box(ks::skybox::built_in_skybox());
        const auto& source = data->scene->graph;
        ks::graph::NodeHandleMap map;
        load.nodes.root =
            source.copy_node_raw(source.root(), graph, map, ks::graph::copy_variant::Detached{});
        ks::graph::remap_handles(map, graph);
    }
    graph.update_hierarchical_data_for(graph.root());
    return earlier_sky_box;
}

common::Result<void> pass_nodes(ks::graph::Graph& graph, LoadState& load) {
    if (auto passed = node_pass(graph, load); !passed) return passed;
    common::log::info(log_target, "track model '{}': {} meshes, {} marker nodes hidden", load.name,
                      load.meshes, load.hidden);
    graph.update_hierarchical_data_for(graph.root());
    return {};
}

// The sky dome's reach for the probes; none without a dome. A dome under a
// turned or scaled parent is refused.
common::Result<std::optional<env_probes::SkyDomeReach>> check_sky_dome(const ks::graph::Graph& graph,
                                                                       const LoadState& load) {
    if (!load.nodes.sky_dome.present) return std::nullopt;
    const NodeHandle parent = graph[load.nodes.sky_dome.node].base().parent;
    const glm::mat4 g = graph[parent].base().global_transform;
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            sum += (g[c][r] - (c == r ? 1.0f : 0.0f)) * (g[c][r] - (c == r ? 1.0f : 0.0f));
    if (!(std::sqrt(sum) < 0.0001f)) {
        const std::array<std::array<float, 4>, 4> m{{{g[0][0], g[0][1], g[0][2], g[0][3]},
                                                     {g[1][0], g[1][1], g[1][2], g[1][3]},
                                                     {g[2][0], g[2][1], g[2][2], g[2][3]},
                                                     {g[3][0], g[3][1], g[3][2], g[3][3]}}};
        return common::fail(
            fmt::format("track '{}': the sky dome's parent node is turned or scaled ({}), "
                        "which the aerial view cannot "
                        "follow",
                        load.name, m));
    }
    const glm::vec3 c = load.nodes.sky_dome.centre;
    common::log::info(log_target, "sky sphere: radius {:.0f} m, centre [{}, {}, {}]",
                      load.nodes.sky_dome.radius, c.x, c.y, c.z);
    return env_probes::SkyDomeReach{c, load.nodes.sky_dome.radius};
}

// Pretty mode on: detail materials and the road paint settled, on the
// model's own meshes before anything is added beside them, and before the
// batching merges the surfaces by material.
common::Result<void> dress_surfaces(ks::graph::Graph& graph, const game::track::Track& track,
                                    std::span<const std::uint8_t> bytes, bool pretty, LoadState& load) {
    if (!pretty) {
        common::log::info(log_target, "pretty mode off");
        return {};
    }
    auto applied = surface_look::dress_track(graph, load.nodes.root, track, bytes, load.name);
    if (!applied) return std::unexpected(applied.error());
    load.nodes.applied = *applied;
    return {};
}

// The world round the map and what sounds in it, before anything is added
// beside the map's nodes and before the batching merges the walls away.
// Every map says at least its time of day; one that names no world stands
// in none, with none of the world's sounds.
common::Result<game::scenery::World> read_world(ks::graph::Graph& graph, std::span<const std::uint8_t> bytes,
                                                LoadState& load) {
    auto world = game::scenery::world_from_gltf(bytes, load.name);
    if (!world) return world;
    auto markers = sound_markers(graph, load.nodes.root, *world, load.name);
    if (!markers) return std::unexpected(markers.error());
    load.nodes.markers = std::move(*markers);
    load.nodes.stadium = measure_stadium(graph, load.nodes.root);
    if (const auto& bowl = load.nodes.stadium)
        common::log::info(
            log_target, "stadium: walls {} to {} m across X and {} to {} m across Z, their foot {:.1f} m up",
            bowl->min_x, bowl->max_x, bowl->min_z, bowl->max_z, bowl->top);
    else
        common::log::info(log_target, "no stadium round the map");
    return world;
}

// The ambient life read ahead of its nodes, so that the spots that sound are
// found before the batching merges them away.
common::Result<void> find_life_spots(const ks::graph::Graph& graph, std::span<const std::uint8_t> bytes,
                                     LoadState& load) {
    auto lives = game::scenery::life_from_gltf(bytes, load.name);
    if (!lives) return std::unexpected(lives.error());
    load.nodes.life = life_spots(graph, load.nodes.root, *lives);
    return {};
}

// The movers and loose bodies paired with their nodes, then the turntables
// among the movers dressed, in track order.
common::Result<void> pair_movers(ks::graph::Graph& graph, const game::track::Track& track,
                                 std::span<const std::uint8_t> bytes, LoadState& load) {
    const std::string_view name = load.name;
    auto gathered = movers::gather(graph, track, name, load.named_movers, load.named_bodies);
    if (!gathered) return std::unexpected(gathered.error());
    load.nodes.movers = std::move(gathered->movers);
    load.nodes.bodies = std::move(gathered->bodies);
    if (track.movers.empty()) return {};
    auto surface_materials = game::scenery::surface_materials_from_gltf(bytes, name);
    if (!surface_materials) return std::unexpected(surface_materials.error());
    const turntable::MaterialNames names(surface_materials->begin(), surface_materials->end());
    for (std::size_t i = 0; i < track.movers.size(); ++i) {
        auto deck = turntable::dress(name, turntable::turning_of(track.movers[i]), load.nodes.movers[i].node,
                                     graph, names);
        if (!deck) return std::unexpected(deck.error());
        if (*deck) load.nodes.decks.push_back(std::move(**deck));
    }
    return {};
}

// The ropes and chains between the bodies, rewritten every frame.
common::Result<void> tie_ropes(ks::graph::Graph& graph, const game::track::Track& track, LoadState& load) {
    auto ropes = ropes::build(track, load.name, graph, load.nodes.root);
    if (!ropes) return std::unexpected(ropes.error());
    load.nodes.ropes = std::move(*ropes);
    return {};
}

// The probes, hung along the racing lines kept beside the map file.
void hang_probes(ks::graph::Graph& graph, const std::filesystem::path& path, const game::track::Track& track,
                 const std::optional<env_probes::SkyDomeReach>& reach, bool follow_capture, LoadState& load) {
    load.nodes.probes =
        env_probes::build(graph, load.name, env_probes::route_strands(path),
                          surface_look::helpers::narrowed(track.start.position),
                          surface_look::helpers::narrowed(track.bounds.min),
                          surface_look::helpers::narrowed(track.bounds.max), reach, follow_capture);
}

// The trackside LED screens joined into one mesh, then the track's meshes
// merged into few, the bumper posts' triangles cut out for the bumpers; the
// cuts are handed back, one per post.
common::Result<std::vector<map_batch::PostCut>> batch_meshes(ks::graph::Graph& graph,
                                                             const game::track::Track& track,
                                                             std::span<const map_batch::BumperPost> posts,
                                                             LoadState& load) {
    const std::string_view name = load.name;
    auto joined = map_batch::join_screens(graph, load.nodes.root, name, load.screens.materials);
    if (!joined) return std::unexpected(joined.error());
    if (*joined)
        common::log::info(log_target, "track model '{}': {} meshes of trackside LED screens joined into one",
                          name, **joined);
    auto batched = map_batch::batch(graph, load.nodes.root, name, posts, track.pieces, map_batch::knobs());
    if (!batched) return std::unexpected(batched.error());
    common::log::info(
        log_target,
        "track model '{}': {} surfaces in {} looks and {} kinds drawn as {} meshes, {} meshes emptied", name,
        batched->surfaces, batched->looks, batched->kinds, batched->meshes, batched->emptied);
    return std::move(batched->cuts);
}

// The steps above that draw the bumpers and the pieces' tells, after the
// batching, so none of their nodes is merged away.
void after_batching(ks::graph::Graph& graph, std::span<const map_batch::PostCut> cuts,
                    const StepsFromAbove& above, LoadState& load) {
    if (above.batched) above.batched(graph, load.nodes.root, cuts);
    graph.update_hierarchical_data_for(graph.root());
}

// The sun as a directional light with its shadow cascades, along `sun`.
SunLight light_sun(ks::graph::Graph& graph, const std::optional<game::track::Sun>& lamp, glm::vec3 sun,
                   const settings::look_tune::LookTune& look, LoadState& load) {
    const Color sun_color =
        lamp ? Color{static_cast<std::uint8_t>(std::clamp(lamp->color[0] * 255.0f, 0.0f, 255.0f)),
                     static_cast<std::uint8_t>(std::clamp(lamp->color[1] * 255.0f, 0.0f, 255.0f)),
                     static_cast<std::uint8_t>(std::clamp(lamp->color[2] * 255.0f, 0.0f, 255.0f)), 255}
             : Color{255, 245, 225, 255};
    const float energy = lamp ? lamp->intensity : 3.0f;
    const float angle = lamp ? lamp->angle : 0.0093f;
    const float penumbra = std::tan(angle / 2.0f) * 4.0f;
    const float intensity = static_cast<float>(game::scenery::environment_rule("SUN_SHARE")) * energy;
    const glm::quat rotation = sun_rotation(sun);
    ks::light::directional::CsmOptions csm;
    csm.split_options = ks::light::directional::frustum_split::Absolute{{30.0f, 90.0f, 250.0f}};
    csm.shadow_bias = 0.0004f;
    csm.penumbra = penumbra;
    csm.far_every = 1;
    const NodeHandle sun_node =
        ks::light::directional::DirectionalLightBuilder(
            ks::light::BaseLightBuilder(
                ks::base::BaseBuilder().with_name("Sun").with_local_transform(
                    ks::transform::TransformBuilder().with_local_rotation(rotation).build()))
                .with_color(sun_color)
                .with_scatter_factor(glm::vec3(0.03f))
                .with_scatter_enabled(true)
                .with_intensity(intensity)
                .with_specular(1.0f)
                .with_relief(1.0f))
            .with_csm_options(csm)
            .build(graph);
    common::log::info(log_target,
                      "sun: direction [{}, {}, {}], energy {:.2f}, angle {:.2f} degrees, penumbra {:.2f} m",
                      sun.x, sun.y, sun.z, energy, angle * 57.29578f, penumbra);
    load.nodes.sun = SunNode{sun_node, rotation, sun,
                             lamp ? std::optional<std::array<float, 3>>(lamp->direction) : std::nullopt,
                             look.least_sun_degrees};
    return {sun_color, intensity};
}

// The scene's fog from the map's fog and the sky's haze, placed for the
// camera.
void set_fog(ks::SceneRenderingOptions& options, const game::scenery::SkyShading& shading,
             const std::optional<game::scenery::MapFog>& map_fog, const game::track::Track& track,
             LoadState& load) {
    options.fog_air_color = Color{srgb_encode(shading.haze_color[0]), srgb_encode(shading.haze_color[1]),
                                  srgb_encode(shading.haze_color[2]), 255};
    FogView view;
    view.ground = static_cast<float>(track.bounds.min.y.to_f64());
    if (map_fog) {
        const game::scenery::MapFog& fog = *map_fog;
        options.fog_color = Color{to_byte(fog.color[0]), to_byte(fog.color[1]), to_byte(fog.color[2]), 255};
        common::log::info(log_target, "fog: [{}, {}, {}] from {} m to {} m, density {:.2f}", fog.color[0],
                          fog.color[1], fog.color[2], fog.start, fog.end, fog.density);
        view.has_map_fog = true;
        view.start = fog.start;
        view.end = fog.end;
        view.density = fog.density;
    }
    place_fog(options, view);
    load.nodes.fog_ground = view.ground;
    load.nodes.map_fog = map_fog;
}

// The sky dome's and the clouds' materials, and the scene's sky cache when
// the clouds are drawn. A map without a dome has none of them.
void dress_sky(ks::Scene& scene, const ks::SceneRenderingOptions& options,
               const game::scenery::SkyShading& shading, const MapAir& map_air,
               const settings::look_tune::LookTune& look, bool clouds, LoadState& load) {
    if (!load.nodes.sky) return;
    const game::scenery::Sky& sky = map_air.sky;
    const float theta = map_air.air.wind_angle * 0.017453292f;
    const std::array<float, 2> heading{std::sin(theta), std::cos(theta)};
    SkyMaterials& materials = *load.nodes.sky;
    const float speed = sky.cloud_speed * (1.0f + map_air.air.wind / 5.0f);
    const FogProperties fog = FogProperties::of(options);
    with_material(materials.dome, [&](kelvane_material::Material& m) {
        m.set_property("groundColor", vec(shading.ground_color));
        m.set_property("groundLevel", load.nodes.fog_ground);
        fog.set_on(m);
        m.set_property("skyZenith", vec(shading.zenith));
        m.set_property("hazePower", shading.haze_power);
        m.set_property("sunColor", vec(shading.sun_color));
        m.set_property("sunHalo", vec(shading.sun_halo));
        m.set_property("sunDisc", sky.sun_disc);
        m.set_property("sunGlow", sky.sun_glow);
        m.set_property("stars", sky.stars);
        m.set_property("aurora", sky.aurora);
        m.set_property("rainbow", sky.rainbow);
        m.set_property("lightning", sky.lightning);
        m.set_property("fireworks", sky.fireworks);
        m.set_property("cloudSpeed", speed);
        m.set_property("cloudHeading", glm::vec2(heading[0], heading[1]));
        m.set_property("cacheRefresh", look.cloud_refresh_secs);
    });
    for (const auto* material : {&materials.dome, &materials.clouds})
        with_material(*material, [&](kelvane_material::Material& m) {
            m.set_property("skyMid", vec(shading.mid));
            m.set_property("skyHorizon", vec(shading.horizon));
            m.set_property("hazeColor", vec(shading.haze_color));
        });
    with_material(materials.clouds, [&](kelvane_material::Material& m) {
        m.set_property("cloudCover", clouds ? sky.clouds : 0.0f);
        m.set_property("cloudColor", vec(shading.cloud_color));
        m.set_property("cloudShade", sky.cloud_shade);
        m.set_property("cloudSpeed", speed);
        m.set_property("cloudHeading", glm::vec2(heading[0], heading[1]));
        m.set_property("cacheRefresh", look.cloud_refresh_secs);
        m.bind("cloudNoise", kelvane_material::MaterialResourceBinding(cloud_noise::texture()));
        m.set_property("cacheSize", glm::vec2(4096.0f, 1024.0f));
    });
    materials.cloud_speed = speed;
    materials.cloud_heading = heading;
    if (clouds)
        scene.sky_cache = ks::SceneSkyCache{
            materials.clouds, "SkyCache", materials.cloud_cache, 4096, 1024, look.cloud_refresh_secs, 0.0f};
}

void light_ambient(ks::SceneRenderingOptions& options, const game::scenery::SkyShading& shading,
                   const game::scenery::Sky& sky) {
    options.ambient_lighting_color =
        Color{to_byte(shading.ambient[0]), to_byte(shading.ambient[1]), to_byte(shading.ambient[2]), 255};
    const Color a = options.ambient_lighting_color;
    common::log::info(
        log_target,
        "sky: {} (clouds {}, haze {}, sun disc {}, stars {}), haze [{}, {}, {}], ambient [{}, {}, {}, {}]",
        sky.preset.empty() ? std::string("default") : sky.preset, sky.clouds, sky.haze, sky.sun_disc,
        sky.stars, shading.haze_color[0], shading.haze_color[1], shading.haze_color[2], a.r, a.g, a.b, a.a);
}

// The scene's fog, sky and ambient light from the map's fog, sky and air,
// then the camera's fog and the ambience's place; gives the sky's shading,
// which the sea, the screens and the life take as well.
game::scenery::SkyShading fog_and_sky(ks::Scene& scene, const game::track::Track& track,
                                      const MapAir& map_air, const game::scenery::World& world,
                                      const settings::look_tune::LookTune& look, bool clouds,
                                      LoadState& load) {
    const std::array<float, 3> shading_sun =
        track.sun ? track.sun->color : std::array<float, 3>{1.0f, 0.96f, 0.88f};
    const game::scenery::SkyShading shading = map_air.sky.shading(map_air.fog, shading_sun);
    scene.rendering_options.mark_modified();
    auto& options = scene.rendering_options.get_value_mut_silent();
    set_fog(options, shading, map_air.fog, track, load);
    dress_sky(scene, options, shading, map_air, look, clouds, load);
    light_ambient(options, shading, map_air.sky);
    load.nodes.fog = FogProperties::of(options);
    load.nodes.scape = scape_of(world, map_air.sky, map_air.air);
    return shading;
}

// The sea's colours and the sky's light; a map with a sea material must
// name its sea or its water's colour.
common::Result<void> dress_sea(const game::scenery::World& world, const std::array<float, 3>& sun_vector,
                               const game::scenery::SkyShading& shading, const LoadState& load) {
    const auto sea = load.screens.materials.find("sea");
    if (sea == load.screens.materials.end()) return {};
    const std::optional<std::array<float, 3>> colour =
        world.sea ? std::optional(world.sea->sea_color) : world.water_color;
    if (!colour)
        return common::fail(
            fmt::format("track '{}': its water names no sea and no `water_color`", load.name));
    const glm::vec3 base(srgb_linear((*colour)[0]), srgb_linear((*colour)[1]), srgb_linear((*colour)[2]));
    const glm::vec3 towards = glm::normalize(-vec(sun_vector));
    with_material(sea->second, [&](kelvane_material::Material& m) {
        m.set_property("seaBase", base);
        if (world.sea) m.set_property("seaSwell", world.sea->sea_swell);
        m.set_property("skyZenith", vec(shading.zenith));
        m.set_property("skyHorizon", vec(shading.haze_color));
        m.set_property("sunDirection", towards);
        m.set_property("sunColor", vec(shading.sun_color));
    });
    return {};
}

common::Result<void> build_water(ks::graph::Graph& graph, const game::track::Track& track,
                                 std::span<const std::uint8_t> bytes, glm::vec3 sun, const SunLight& lit,
                                 Color ambient, LoadState& load) {
    const auto water_light = water_render::light_of(sun, lit.color, lit.intensity, ambient);
    auto water =
        water_render::build(track, bytes, load.name, water_light, load.nodes.fog, graph, load.nodes.root);
    if (!water) return std::unexpected(water.error());
    load.nodes.water = std::move(*water);
    return {};
}

// The screens' materials, animated by the clock: logged, the belts running
// at the stock car's conveyor speeds until the frame sets the car's own,
// the lists the frame animates, and the sky's light given once: here to the
// screens and decks, by the steps above to the bumpers.
void gather_screens(const game::scenery::SkyShading& shading, const std::array<float, 3>& sun_vector,
                    Color ambient, const StepsFromAbove& above, LoadState& load) {
    common::log::info(log_target, "track model '{}': {} screen materials ({})", load.name,
                      load.screens.materials.size(), screen_names(load.screens.materials));
    load.nodes.belt_screens = map_render::belt_screens(load.screens.materials);
    map_render::run_belts(load.nodes.belt_screens, {12.0, 30.0, 1.0, 1.5, 8.0, 0.6});
    ScreenLists lists = screen_lists(load.screens.materials);
    load.nodes.pad_screens = std::move(lists.pad_screens);
    load.nodes.led_screens = std::move(lists.led_screens);
    load.nodes.sign_screen = std::move(lists.sign_screen);
    const ScreenLight light = ScreenLight::of(shading, sun_vector, ambient);
    light_screens(load.nodes, light);
    if (above.lit) above.lit(light);
    if (auto sea = load.screens.materials.find("sea"); sea != load.screens.materials.end())
        load.nodes.fog_material = sea->second;
    for (auto& [shader, material] : load.screens.materials) load.nodes.clock_materials.push_back(material);
}

// The ambient life of the steps above, lit as the sky lights the sea.
common::Result<void> build_life(ks::graph::Graph& graph, const MapAir& map_air,
                                const game::scenery::SkyShading& shading,
                                const std::array<float, 3>& sun_vector, Color ambient,
                                const StepsFromAbove& above, const LoadState& load) {
    if (!above.life) return {};
    const LifeLight life_light{glm::normalize(-vec(sun_vector)), vec(shading.sun_color), ambient};
    return above.life(graph, load.nodes.root, map_air.sky, map_air.air, life_light);
}

// Every body at rest and nothing carried, and no probe captured yet.
MapNodes close_load(LoadState& load) {
    load.nodes.rest_poses.assign(load.nodes.bodies.size(), RestPose{});
    load.nodes.carriers.movers.assign(load.nodes.movers.size(), Carrier{});
    load.nodes.carriers.bodies.assign(load.nodes.bodies.size(), Carrier{});
    load.nodes.probe_cache.reset();
    return std::move(load.nodes);
}

}  // namespace

common::Result<MapNodes> finish_load(ks::Scene& scene,
                                     const kelvane_impl::resource::model::ModelResource& model,
                                     const game::track::Track& track, const std::filesystem::path& path,
                                     std::string_view name, std::span<const std::uint8_t> bytes, bool pretty,
                                     bool follow_capture, bool clouds, bool miles,
                                     const StepsFromAbove& above) {
    LoadState load;
    load.name = std::string(name);
    load.screens.track = load.name;
    load.screens.miles = miles;
    auto& graph = scene.graph;

    // The map's fog, sky and air (step 14) and its speed bands (step 5) are
    // read first, so that a map whose settings are wrong leaves the scene
    // as it found it.
    auto map_air = read_map_air(bytes, load);
    if (!map_air) return std::unexpected(map_air.error());

    // 1–3: the model, the built-in sky box, the node tree.
    auto earlier_sky_box = copy_model(scene, model, load);
    if (!earlier_sky_box) return std::unexpected(earlier_sky_box.error());
    const auto take_back = [&](common::Error error) -> common::Result<MapNodes> {
        remove_map_nodes(graph, load.nodes);
        scene.set_sky_box(std::move(*earlier_sky_box));
        return std::unexpected(std::move(error));
    };

    // 4: the sun's direction, raised to the least elevation.
    const settings::look_tune::LookTune look = settings::look_tune::look();
    const glm::vec3 sun = sun_direction(track.sun, look.least_sun_degrees);
    load.towards_sun = -sun;

    // 6–8: the node pass and the sky dome's check.
    if (auto passed = pass_nodes(graph, load); !passed) return take_back(passed.error());
    const auto reach = check_sky_dome(graph, load);
    if (!reach) return take_back(reach.error());

    // 10–11: the surface looks and the world round the map, on the model's
    // own nodes. The life is read here too (step 18) and its sounding spots
    // found, and the movers (step 16) and the ropes (step 20) are paired and
    // built, all before the probes and the batching add nodes and merge them.
    if (auto dressed = dress_surfaces(graph, track, bytes, pretty, load); !dressed)
        return take_back(dressed.error());
    auto world = read_world(graph, bytes, load);
    if (!world) return take_back(world.error());
    if (auto spots = find_life_spots(graph, bytes, load); !spots) return take_back(spots.error());
    if (auto paired = pair_movers(graph, track, bytes, load); !paired) return take_back(paired.error());
    if (auto tied = tie_ropes(graph, track, load); !tied) return take_back(tied.error());

    // 9: the probes.
    hang_probes(graph, path, track, *reach, follow_capture, load);

    // 12: the bumper posts (handed in from above), the screens joined, the
    // meshes batched and the bumpers; the piece tells (step 19) right after,
    // before the lights.
    auto cuts = batch_meshes(graph, track, above.posts, load);
    if (!cuts) return take_back(cuts.error());
    after_batching(graph, *cuts, above, load);

    // 13: the sun light.
    const SunLight lit = light_sun(graph, track.sun, sun, look, load);

    // 14: the fog, the sky and the ambient light, then the ambience's place.
    const game::scenery::SkyShading shading = fog_and_sky(scene, track, *map_air, *world, look, clouds, load);
    const Color ambient = scene.rendering_options.get().ambient_lighting_color;
    const std::array<float, 3> sun_vector = track.sun ? track.sun->direction : DEFAULT_SUN;

    // 15: the sea and the water volumes.
    if (auto sea = dress_sea(*world, sun_vector, shading, load); !sea) return take_back(sea.error());
    if (auto water = build_water(graph, track, bytes, sun, lit, ambient, load); !water)
        return take_back(water.error());

    // 17: the screens, the belts among them.
    gather_screens(shading, sun_vector, ambient, above, load);

    // 18: the ambient life.
    if (auto life = build_life(graph, *map_air, shading, sun_vector, ambient, above, load); !life)
        return take_back(life.error());

    // 21: the close of the load.
    return close_load(load);
}

ScreenLight ScreenLight::of(const game::scenery::SkyShading& shading, const std::array<float, 3>& sun_vector,
                            Color ambient) {
    // The ambient byte colour in linear light, as the ambient life takes it.
    const auto linear = scene::ambient_light;
    return {.sky_zenith = vec(shading.zenith),
            .sky_horizon = vec(shading.haze_color),
            .sun_direction = glm::normalize(-vec(sun_vector)),
            .sun_color = vec(shading.sun_color),
            .ambient_color = glm::vec3(linear(ambient.r), linear(ambient.g), linear(ambient.b))};
}

void ScreenLight::give(const kelvane_material::MaterialResource& material) const {
    with_material(material, [&](kelvane_material::Material& m) {
        m.set_property("skyZenith", sky_zenith);
        m.set_property("skyHorizon", sky_horizon);
        m.set_property("sunDirection", sun_direction);
        m.set_property("sunColor", sun_color);
        m.set_property("ambientColor", ambient_color);
    });
}

void light_screens(const MapNodes& nodes, const ScreenLight& light) {
    for (const auto& screen : nodes.pad_screens) light.give(screen);
    for (const BeltScreen& belt : nodes.belt_screens) light.give(belt.material);
    if (nodes.sign_screen) light.give(*nodes.sign_screen);
    for (const turntable::Deck& deck : nodes.decks) light.give(deck.material);
}

}  // namespace map_render
}  // namespace client::scene
