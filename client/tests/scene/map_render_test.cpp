// The track scene load on maps built in code: the node pass and its counts,
// the sky dome, the refusals, the sun, the fog, and the materials it makes.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "client/audio/ambience/tables/tables.hpp"
#include "client/effects/bumpers/nodes.hpp"
#include "client/life/swarms.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/map_load.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "client/tests/scene/test_loop_scene.hpp"
#include "common/log.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/scenery/sky.hpp"
#include "game/tests/scenery/scenery_maps.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::scene {
namespace {

namespace ks = kelvane_impl::scene;
using kelvane_impl::resource::model::Model;
using kelvane_impl::resource::model::ModelResource;
using ks::graph::NodeHandle;

// Lines the load logs, kept while the test runs.
class LogLines {
public:
    LogLines() { common::log::set_test_sink(&LogLines::keep, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<LogLines*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

// The shader files are read from data/shaders/ under the working folder.
class InSourceTree : public ::testing::Test {
protected:
    InSourceTree() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~InSourceTree() override { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

kelvane_material::MaterialResource plain_material() {
    return kelvane_material::MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource)));
}

NodeHandle add_mesh(ks::graph::Graph& graph, const std::string& name, glm::vec3 size, glm::vec3 at = {}) {
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            ks::mesh::surface::SurfaceData::make_cube(glm::scale(glm::mat4(1.0f), size))));
    return ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name).with_local_transform(
                                     ks::transform::TransformBuilder().with_local_position(at).build()))
        .with_surfaces(
            {ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(plain_material()).build()})
        .build(graph);
}

// A flat screen l metres along x and w along z, its screen coordinates
// running 0 to 1 along each, as a pad screen is modelled.
NodeHandle add_flat_screen(ks::graph::Graph& graph, const std::string& name, float l, float w) {
    const std::vector<glm::vec3> corners{{0, 0, 0}, {l, 0, 0}, {l, 0, w}, {0, 0, w}};
    const std::vector<glm::vec2> coordinates{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<ks::mesh::vertex::StaticVertex> vertices(corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
        vertices[i].position = corners[i];
        vertices[i].third_tex_coord = coordinates[i];
        vertices[i].normal = {0, 1, 0};
    }
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
        std::span<const ks::mesh::vertex::StaticVertex>(vertices));
    const std::vector<kelvane_math::TriangleDefinition> triangles{{{0, 1, 2}}, {{0, 2, 3}}};
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            std::move(*buffer), ks::mesh::buffer::TriangleBuffer(triangles)));
    return ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name))
        .with_surfaces(
            {ks::mesh::surface::SurfaceBuilder(std::move(data)).with_material(plain_material()).build()})
        .build(graph);
}

NodeHandle add_pivot(ks::graph::Graph& graph, const std::string& name, glm::quat turn = {1, 0, 0, 0}) {
    return ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name).with_local_transform(
                                       ks::transform::TransformBuilder().with_local_rotation(turn).build()))
        .build(graph);
}

// A float the material sets itself in its "properties" group, if any.
std::optional<float> float_property(const kelvane_material::MaterialResource& resource,
                                    std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr) return std::nullopt;
    const auto* group = binding->as_property_group();
    if (group == nullptr) return std::nullopt;
    const auto* property = group->property_ref(name);
    if (property == nullptr) return std::nullopt;
    const auto* value = std::get_if<kelvane_material::material_property::Float>(property);
    if (value == nullptr) return std::nullopt;
    return value->value;
}

ModelResource model_of(ks::Scene scene) {
    return ModelResource::new_embedded(
        std::make_unique<Model>(kelvane_graph::NodeMapping::UseNames, std::move(scene)));
}

// The bytes of a map file that sets no sky, air or fog, in no world, by day.
const std::vector<std::uint8_t>& plain_map_file() {
    static const std::vector<std::uint8_t> bytes = [] {
        game::tests::GlbBuilder builder;
        builder.add_node({.name = "Road"});
        builder.set_scene_extras(R"({"time_of_day": "day"})");
        return builder.build();
    }();
    return bytes;
}

// The load as the game runs it, the steps from above among its steps.
common::Result<session::LoadedMap> load_map(ks::Scene& scene, const ModelResource& model,
                                            std::string_view name = "f", bool clouds = true,
                                            std::span<const std::uint8_t> file = plain_map_file()) {
    const game::track::Track track;
    return session::finish_map_load(scene, model, track, "maps/f/map.glb", name, file, false, true, clouds,
                                    false);
}

// The same load's scene record.
common::Result<MapNodes> load(ks::Scene& scene, const ModelResource& model, std::string_view name = "f",
                              bool clouds = true, std::span<const std::uint8_t> file = plain_map_file()) {
    auto loaded = load_map(scene, model, name, clouds, file);
    if (!loaded) return std::unexpected(loaded.error());
    return std::move(loaded->nodes);
}

ModelResource one_road() {
    ks::Scene source = ks::Scene::create();
    add_mesh(source.graph, "Road", {10, 1, 10});
    return model_of(std::move(source));
}

TEST_F(InSourceTree, TheNodePassHidesMarkersAndCollectsBodiesAndMovers) {
    ks::Scene source = ks::Scene::create();
    auto& g = source.graph;
    const NodeHandle checkpoint = add_pivot(g, "Checkpoint.001");
    const NodeHandle under_marker = add_mesh(g, "Road", {10, 1, 10});
    g.link_nodes(under_marker, checkpoint);
    add_pivot(g, "START");
    add_mesh(g, "kill_zone_2", {1, 1, 1});
    add_mesh(g, "phys_body_crate", {1, 1, 1});
    add_mesh(g, "phys_body_crate_kill_zone", {1, 1, 1});
    add_mesh(g, "Windmill_mover_spin", {1, 1, 1}, {0, 2, 0});
    add_mesh(g, "shadow_blocker_1", {1, 1, 1});
    add_mesh(g, "Kerb_left", {1, 1, 1});

    ks::Scene scene = ks::Scene::create();
    LogLines log;
    auto nodes = load(scene, model_of(std::move(source)));
    ASSERT_TRUE(nodes) << nodes.error().message;
    // Road (under a marker, still visited), the crate, the mover, the blocker
    // and the kerb; the kill zones are markers, not counted as meshes.
    EXPECT_TRUE(log.has("track model 'f': 5 meshes, 4 marker nodes hidden"));

    const auto& graph = scene.graph;
    std::map<std::string, NodeHandle> by_name;
    for (auto [handle, node] : graph.pool().pairs()) by_name[std::string(node.base().name().text())] = handle;
    for (const char* hidden :
         {"Checkpoint.001", "START", "kill_zone_2", "phys_body_crate_kill_zone", "shadow_blocker_1"})
        EXPECT_FALSE(graph[by_name.at(hidden)].base().visibility()) << hidden;
    EXPECT_TRUE(graph[by_name.at("Road")].base().visibility());
    EXPECT_FALSE(*graph[by_name.at("Kerb_left")].base().cast_shadows);
    // Named mover and body nodes the track does not simulate are not paired.
    EXPECT_TRUE(nodes->bodies.empty());
    EXPECT_TRUE(nodes->movers.empty());
    EXPECT_TRUE(log.has("track model 'f': 0 moving parts"));
    EXPECT_TRUE(log.has("track model 'f': 0 bodies in 0 pieces"));
    EXPECT_FALSE(nodes->sky);
    EXPECT_FALSE(scene.sky_cache);
    ASSERT_TRUE(scene.sky_box->has_value());
    // The engine's own sky box, its cube shared: every track's views are lit
    // by the one cube.
    const auto& cube = (*scene.sky_box)->cubemap();
    const auto& built_in = ks::skybox::built_in_skybox().cubemap();
    ASSERT_TRUE(cube && built_in);
    EXPECT_EQ(cube->untyped.resource_uuid(), built_in->untyped.resource_uuid());
}

TEST_F(InSourceTree, TheSkyDomeBecomesASphereWhoseTopMeetsItsBox) {
    struct Case {
        const char* name;
        bool shader;
    };
    for (const Case c :
         {Case{"Sky_Dome_shader_dynamic_.001", false}, Case{"Sky_Dome_shader_dynamic_sky_dome.001", true}}) {
        SCOPED_TRACE(c.name);
        const auto dome_map = [&] {
            ks::Scene source = ks::Scene::create();
            const NodeHandle parent = add_pivot(source.graph, "Moved");
            source.graph[parent].base_mut().local_transform_mut().set_local_position(glm::vec3(10, 0, 0));
            const NodeHandle dome = add_mesh(source.graph, c.name, {100, 10, 120});
            source.graph.link_nodes(dome, parent);
            return model_of(std::move(source));
        };
        for (const bool clouds : {true, false}) {
            SCOPED_TRACE(clouds ? "clouds" : "no clouds");
            ks::Scene scene = ks::Scene::create();
            LogLines log;
            auto nodes = load(scene, dome_map(), "f", clouds);
            ASSERT_TRUE(nodes) << nodes.error().message;
            EXPECT_TRUE(nodes->sky_dome.present);
            EXPECT_FLOAT_EQ(nodes->sky_dome.radius, 60.0f);
            EXPECT_NEAR(nodes->sky_dome.centre.x, 10.0f, 1e-4f);
            EXPECT_NEAR(nodes->sky_dome.centre.y, 5.0f - 60.0f, 1e-4f);
            EXPECT_TRUE(log.has("sky sphere: radius 60 m, centre [10, -55, 0]"));
            const auto& mesh = *scene.graph[nodes->sky_dome.node].cast<ks::mesh::Mesh>();
            ASSERT_EQ(mesh.surfaces().size(), 1u);
            EXPECT_EQ(mesh.render_path(), ks::mesh::RenderPath::Forward);
            EXPECT_FALSE(*mesh.base.cast_shadows);
            const auto box = mesh.local_bounding_box();
            EXPECT_NEAR(box.max.y, 5.0f, 1e-3f);
            EXPECT_EQ(nodes->sky.has_value(), c.shader);
            EXPECT_EQ(scene.sky_cache.has_value(), c.shader && clouds);
            if (c.shader) {
                EXPECT_EQ(*mesh.surfaces()[0].material, nodes->sky->dome);
                EXPECT_EQ(float_property(nodes->sky->clouds, "cloudCover"),
                          clouds ? game::scenery::Sky::default_sky().clouds : 0.0f);
                EXPECT_NE(nodes->sky->clouds.data_ref()->binding_ref("cloudNoise"), nullptr);
                EXPECT_NE(nodes->sky->dome.data_ref()->binding_ref("cloudCache"), nullptr);
            }
        }
    }
}

TEST_F(InSourceTree, MapFaultsComeBackAsErrorsWithTheNodesTakenOut) {
    struct Case {
        const char* name;
        glm::vec3 dome;
        glm::quat turn;
        std::string message;
    };
    const Case cases[] = {
        {"a small dome", {2, 1, 2}, {1, 0, 0, 0}, "track 'f': the sky dome 'Sky_Dome' is only 2 m across"},
        {"a turned parent",
         {100, 10, 100},
         glm::angleAxis(glm::radians(0.01f), glm::vec3(0, 1, 0)),
         "track 'f': the sky dome's parent node is turned or scaled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks::Scene source = ks::Scene::create();
        const NodeHandle parent = add_pivot(source.graph, "Parent", c.turn);
        const NodeHandle dome = add_mesh(source.graph, "Sky_Dome", c.dome);
        source.graph.link_nodes(dome, parent);
        ks::Scene scene = ks::Scene::create();
        const std::size_t before = scene.graph.node_count();
        auto nodes = load(scene, model_of(std::move(source)));
        ASSERT_FALSE(nodes);
        EXPECT_TRUE(nodes.error().message.starts_with(c.message)) << nodes.error().message;
        EXPECT_EQ(scene.graph.node_count(), before);
    }
}

// What a track's load put into the scene comes out with it: the model's
// tree and the sun and probes built beside it at the top of the graph.
TEST_F(InSourceTree, RemovingATrackTakesItsSunAndProbesToo) {
    ks::Scene scene = ks::Scene::create();
    const std::size_t before = scene.graph.node_count();
    auto nodes = load(scene, one_road());
    ASSERT_TRUE(nodes) << nodes.error().message;
    ASSERT_TRUE(scene.graph.is_valid_handle(nodes->sun.node));
    ASSERT_TRUE(nodes->probes);
    ASSERT_FALSE(nodes->probes->probes.empty());
    scene::map_render::remove_map_nodes(scene.graph, *nodes);
    EXPECT_EQ(scene.graph.node_count(), before);
    EXPECT_FALSE(scene.graph.is_valid_handle(nodes->sun.node));
    EXPECT_FALSE(scene.graph.is_valid_handle(nodes->probes->follow_probe));
    // Twice is harmless: what is gone is passed over.
    scene::map_render::remove_map_nodes(scene.graph, *nodes);
    EXPECT_EQ(scene.graph.node_count(), before);
}

// A map in an industrial world on a cold sea at dusk, with a crane that
// sounds, a gull that blinks on a hill, a flock of starlings and two
// stadium walls, as its file and its model both have them.
struct WorldMap {
    std::vector<std::uint8_t> file;
    ModelResource model;
};
WorldMap world_map(bool crane_in_model = true) {
    game::tests::GlbBuilder builder;
    builder.add_node({.name = "Road"});
    builder.add_node(
        {.name = "Crane_world_sound_1", .extras = R"({"sound_source": "world:crane", "sound_radius": 12})"});
    builder.add_node({.name = "Hill_life_gull_2",
                      .translation = game::tests::Vec3f{0, 12, 5},
                      .extras = R"({"life_blink": 2, "life_on": 0.5, "life_phase": 0})"});
    builder.add_node({.name = "Sky_life_starlings",
                      .extras = R"({"life_swarm": "murmuration", "life_count": 40, "life_radius": 30})"});
    const nlohmann::json extras = {{"world", "industrial"},        {"world_ground", "land"}, {"sea", "cold"},
                                   {"sea_color", {0.1, 0.2, 0.3}}, {"sea_swell", 0.5},       {"sea_level", 0},
                                   {"time_of_day", "dusk"}};
    ks::Scene source = ks::Scene::create();
    add_mesh(source.graph, "Road", {10, 1, 10});
    if (crane_in_model) {
        const NodeHandle crane = add_pivot(source.graph, "Crane_world_sound_1");
        source.graph[crane].base_mut().local_transform_mut().set_local_position(glm::vec3(40, 0, 3));
    }
    add_mesh(source.graph, "Hill_life_gull_2", {1, 1, 1}, {0, 12, 5});
    add_mesh(source.graph, "Sky_life_starlings", {1, 1, 1});
    // Unit cubes scaled round their centres: 40 m along x at z ±50, 8 m high
    // from a foot 2 m up.
    add_mesh(source.graph, "Stadium_Wall_N", {40, 8, 1}, {0, 6, 50});
    add_mesh(source.graph, "Stadium_Wall_S.001", {40, 8, 1}, {0, 6, -50});
    return {game::tests::with_scene_extras(builder, extras), model_of(std::move(source))};
}

TEST_F(InSourceTree, ThePlaceItsSoundsItsStadiumAndItsLifeAreKeptForTheAmbience) {
    ks::Scene scene = ks::Scene::create();
    LogLines log;
    WorldMap map = world_map();
    auto loaded = load_map(scene, map.model, "f", false, map.file);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const MapNodes* nodes = &loaded->nodes;
    const std::shared_ptr<life::Swarms>& swarms = loaded->extras.swarms;

    const audio::ambience::tables::Scape place{"industrial", "cold", "", "", true, ""};
    EXPECT_EQ(nodes->scape, place);
    EXPECT_FALSE(audio::ambience::tables::bed_rows(audio::ambience::tables::tables().scapes, place).empty())
        << "the place has a bed to hear";

    ASSERT_EQ(nodes->markers.size(), 1u);
    EXPECT_EQ(nodes->markers[0].name, "world:crane");
    EXPECT_EQ(nodes->markers[0].radius, 12.0f);
    EXPECT_EQ(nodes->markers[0].position, (std::array<float, 3>{40, 0, 3}));
    const auto& graph = scene.graph;
    std::map<std::string, NodeHandle> by_name;
    for (auto [handle, node] : graph.pool().pairs()) by_name[std::string(node.base().name().text())] = handle;
    EXPECT_FALSE(graph[by_name.at("Crane_world_sound_1")].base().visibility()) << "a sound marker only marks";

    ASSERT_TRUE(nodes->stadium);
    const audio::ambience::StadiumOutline& bowl = *nodes->stadium;
    EXPECT_NEAR(bowl.min_x, -20.0f, 1e-4f);
    EXPECT_NEAR(bowl.max_x, 20.0f, 1e-4f);
    EXPECT_NEAR(bowl.min_z, -50.5f, 1e-4f);
    EXPECT_NEAR(bowl.max_z, 50.5f, 1e-4f);
    EXPECT_NEAR(bowl.top, 2.0f, 1e-4f);
    EXPECT_TRUE(
        log.has("stadium: walls -20 to 20 m across X and -50.5 to 50.5 m across Z, their foot 2.0 m up"));

    // The gull sounds where its node stands; the starlings sound from their
    // flock, not from the node that places it.
    ASSERT_EQ(nodes->life.spots.size(), 1u);
    EXPECT_EQ(graph[nodes->life.spots[0]].base().name().text(), "Hill_life_gull_2");

    // The starlings are the ambient life's: their node hidden, the flock
    // seeded by the FNV-1a hash of the node's name.
    ASSERT_TRUE(swarms);
    ASSERT_EQ(swarms->murmurations.size(), 1u);
    std::uint64_t fnv = 0xcbf29ce484222325ull;
    for (const char c : std::string_view("Sky_life_starlings"))
        fnv = (fnv ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    EXPECT_EQ(swarms->murmurations[0].seed, fnv);
    EXPECT_EQ(swarms->murmurations[0].birds.size(), 40u);
    EXPECT_FALSE(graph[by_name.at("Sky_life_starlings")].base().visibility()) << "the flock draws itself";
    EXPECT_TRUE(swarms->far_trails.empty());
}

TEST_F(InSourceTree, AMapOfNoWorldHasAPlaceOfNoneAndNoStadium) {
    ks::Scene scene = ks::Scene::create();
    LogLines log;
    auto nodes = load(scene, one_road());
    ASSERT_TRUE(nodes) << nodes.error().message;
    EXPECT_EQ(nodes->scape, (audio::ambience::tables::Scape{"none", "none", "", "", false, ""}));
    EXPECT_TRUE(nodes->markers.empty());
    EXPECT_FALSE(nodes->stadium);
    EXPECT_TRUE(nodes->life.spots.empty());
    EXPECT_TRUE(log.has("no stadium round the map"));
}

// Every map says at least its time of day: a scene without extras, or with
// extras that set only its speed bands, stops the load with what is missing,
// and the load takes back what it added.
TEST_F(InSourceTree, AMapThatSaysNoTimeOfDayIsRefused) {
    struct Case {
        std::optional<std::string> extras;
        std::string message;
    };
    const std::vector<Case> cases{
        {std::nullopt, "f: the scene has no extras, so no `time_of_day`"},
        {R"({"speed_band_round_to": 10})", "f: the scene lacks `time_of_day`"},
        {R"({"world": "none", "time_of_day": "noon"})",
         "f: `time_of_day` must be day, dusk, night or space, got \"noon\""},
    };
    for (const Case& c : cases) {
        game::tests::GlbBuilder builder;
        builder.add_node({.name = "Road"});
        if (c.extras) builder.set_scene_extras(*c.extras);
        const std::vector<std::uint8_t> file = builder.build();
        ks::Scene scene = ks::Scene::create();
        const std::size_t before = scene.graph.node_count();
        auto nodes = load(scene, one_road(), "f", false, file);
        ASSERT_FALSE(nodes) << c.message;
        EXPECT_EQ(nodes.error().message, c.message);
        EXPECT_EQ(scene.graph.node_count(), before) << c.message;
    }
}

TEST_F(InSourceTree, ASoundMarkerTheModelLacksIsAFaultOfTheMap) {
    ks::Scene scene = ks::Scene::create();
    const std::size_t before = scene.graph.node_count();
    WorldMap map = world_map(false);
    auto nodes = load(scene, map.model, "f", false, map.file);
    ASSERT_FALSE(nodes);
    EXPECT_EQ(
        nodes.error().message,
        "track 'f': the sound marker 'Crane_world_sound_1' has no node of that name in the render model");
    EXPECT_EQ(scene.graph.node_count(), before);
}

// A model of a road, a painted sign, a plastic lamp and a mesh the map
// file leaves out, and the file that names the first three's materials.
struct LookedMap {
    ModelResource model;
    std::vector<std::uint8_t> file;
};

LookedMap looked_map() {
    game::tests::GlbBuilder builder;
    const auto mesh_of = [&](std::string_view material) {
        return builder.add_plane_mesh(1.0f, builder.add_material(material));
    };
    builder.add_node({.name = "Road", .mesh = mesh_of("Asphalt.001")});
    builder.add_node({.name = "Sign", .mesh = mesh_of("metal_red")});
    builder.add_node({.name = "Lamp", .mesh = mesh_of("Plastic")});
    ks::Scene source = ks::Scene::create();
    for (const char* name : {"Road", "Sign", "Lamp", "Extra"}) add_mesh(source.graph, name, {1, 1, 1});
    builder.set_scene_extras(R"({"time_of_day": "day"})");
    return {model_of(std::move(source)), builder.build()};
}

TEST_F(InSourceTree, PrettyModeGivesTheNamedSurfacesTheirDetailAndLeavesTheRest) {
    for (const bool pretty : {false, true}) {
        SCOPED_TRACE(pretty ? "pretty" : "plain");
        ks::Scene scene = ks::Scene::create();
        LogLines log;
        LookedMap map = looked_map();
        std::map<std::string, kelvane_material::MaterialResource> before;
        for (auto [handle, node] : map.model.data_ref()->scene->graph.pool().pairs())
            if (const auto* mesh = node.cast<ks::mesh::Mesh>())
                before[std::string(node.base().name().text())] = *mesh->surfaces()[0].material;
        const game::track::Track track;
        auto loaded = session::finish_map_load(scene, map.model, track, "maps/f/map.glb", "f", map.file,
                                               pretty, true, false, false);
        ASSERT_TRUE(loaded) << loaded.error().message;
        const MapNodes* nodes = &loaded->nodes;
        // The model's own materials are never changed; detail materials are new.
        for (const auto& [name, material] : before)
            EXPECT_EQ(material.data_ref()->binding_ref("detailTexture"), nullptr) << name;
        EXPECT_EQ(scene::surface_look::count_drawn(scene.graph, nodes->root).with_detail, pretty ? 1u : 0u);
        if (!pretty) {
            EXPECT_TRUE(log.has("pretty mode off"));
            EXPECT_EQ(nodes->applied, scene::surface_look::Applied{});
            continue;
        }
        EXPECT_FALSE(log.has("pretty mode off"));
        EXPECT_TRUE(log.has("pretty mode: 1 surfaces drawn with detail, through 1 materials"));
        EXPECT_TRUE(
            log.has("f: the model has a mesh 'Extra' that the track file does not, so it is drawn plain"));
        EXPECT_EQ(nodes->applied,
                  (scene::surface_look::Applied{.unnamed = 1, .materials = 1, .surfaces = 1, .ground = 0}));
    }
}

// test_loop stands in no world (its scene says only that it is day): no
// world, no sea, no theme, the sky's and the air's presets, not night. In
// pretty mode the surfaces it draws with detail stay so from frame to frame.
TEST_F(InSourceTree, TestLoopsPlaceAndItsDrawnSurfaces) {
    const auto shown = testing::test_loop_scene(true);
    const auto sky = game::scenery::sky_from_gltf(shown->bytes, "test_loop");
    const auto air = game::scenery::air_from_gltf(shown->bytes, "test_loop");
    ASSERT_TRUE(sky && air);
    EXPECT_EQ(shown->nodes.scape,
              (audio::ambience::tables::Scape{"none", "none", "", sky->preset, false, air->preset}));
    EXPECT_EQ(shown->nodes.applied,
              (scene::surface_look::Applied{.unnamed = 0, .materials = 4, .surfaces = 4, .ground = 0}));
    auto& graph = shown->scene.graph;
    const scene::surface_look::Drawn at_load = scene::surface_look::count_drawn(graph, shown->nodes.root);
    EXPECT_GT(at_load.with_detail, 0u);
    graph.update({1280.0f, 720.0f}, 1.0f / 60.0f, ks::graph::GraphUpdateSwitches{});
    EXPECT_EQ(scene::surface_look::count_drawn(graph, shown->nodes.root), at_load);
}

TEST(TrackSceneLoad, AModelStillLoadingIsABrokenCall) {
    const ModelResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    ks::Scene scene = ks::Scene::create();
    EXPECT_EQ(common::testing::panic_text([&] { (void)load(scene, pending); }),
              "finish_load called while 'f' is still loading");
}

TEST(TrackSceneSun, WithoutALampAndRaisedWhenLow) {
    const glm::vec3 stock = scene::map_render::sun_direction(std::nullopt, 15.0f);
    EXPECT_NEAR(stock.x, -0.42399913f / 1.0f, 1e-3f);
    EXPECT_NEAR(glm::length(stock), 1.0f, 1e-5f);
    const float low = glm::radians(5.0f);
    game::track::Sun lamp;
    lamp.direction = {std::cos(low), -std::sin(low), 0.0f};
    const glm::vec3 raised = scene::map_render::sun_direction(lamp, 15.0f);
    EXPECT_NEAR(std::asin(-raised.y), glm::radians(15.0f), 1e-5f);
    EXPECT_NEAR(raised.x, std::cos(glm::radians(15.0f)), 1e-5f);
    EXPECT_NEAR(raised.z, 0.0f, 1e-6f);
    lamp.direction = {0.0f, -1.0f, 0.0f};
    EXPECT_EQ(scene::map_render::sun_direction(lamp, 15.0f), glm::vec3(0, -1, 0));
    EXPECT_EQ(scene::map_render::sun_rotation({0, -1, 0}), glm::quat(1, 0, 0, 0));
    // The light's up axis points at the sun.
    const glm::quat turn = scene::map_render::sun_rotation(stock);
    const glm::vec3 up = turn * glm::vec3(0, 1, 0);
    EXPECT_NEAR(glm::dot(up, -stock), 1.0f, 1e-5f);
}

TEST_F(InSourceTree, TheSunLightWithoutALamp) {
    ks::Scene scene = ks::Scene::create();
    LogLines log;
    auto nodes = load(scene, one_road());
    ASSERT_TRUE(nodes);
    const auto* light = scene.graph[nodes->sun.node].cast<ks::light::directional::DirectionalLight>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(*light->base_light.color, (kelvane_core::color::Color{255, 245, 225, 255}));
    EXPECT_FLOAT_EQ(*light->base_light.intensity, 2.7f);
    bool said = false;
    for (const auto& line : log.lines())
        said = said || (line.starts_with("sun: direction [") &&
                        line.ends_with("energy 3.00, angle 0.53 degrees, penumbra 0.02 m"));
    EXPECT_TRUE(said);
}

TEST(TrackSceneFog, PlacedForTheViewAndReadBack) {
    ks::SceneRenderingOptions options;
    scene::map_render::place_fog(options, FogView{true, 0.0, 1.0, 0.5, -2.0f, true});
    EXPECT_FLOAT_EQ(options.fog_rate, 0.8325546f);
    EXPECT_FLOAT_EQ(options.fog_density, 0.5f);
    EXPECT_FLOAT_EQ(options.fog_ground, -2.0f);
    EXPECT_FLOAT_EQ(options.fog_height, 40.0f);
    EXPECT_FLOAT_EQ(options.fog_air_rate, 1.8f / 8000.0f);
    EXPECT_FLOAT_EQ(options.fog_air_height, 1500.0f);
    scene::map_render::place_fog(options, FogView{true, 100.0, 300.0, 2.0, 3.0f, false});
    EXPECT_EQ(options.fog_density, 0.0f);
    EXPECT_EQ(options.fog_rate, 0.0f);
    EXPECT_EQ(options.fog_air_rate, 0.0f);
    EXPECT_FLOAT_EQ(options.fog_ground, 3.0f);
    scene::map_render::place_fog(options, FogView{true, 100.0, 300.0, 2.0, 3.0f, true});
    EXPECT_FLOAT_EQ(options.fog_density, 1.0f);
    EXPECT_FLOAT_EQ(options.fog_rate, static_cast<float>(0.8325546111576978 / 200.0));

    options.fog_color = {255, 0, 188, 255};
    const FogProperties fog = FogProperties::of(options);
    EXPECT_FLOAT_EQ(fog.color[0], 1.0f);
    EXPECT_FLOAT_EQ(fog.color[1], 0.0f);
    EXPECT_NEAR(fog.color[2], 0.50289f, 1e-4f);
    EXPECT_FLOAT_EQ(fog.rate, options.fog_rate);
}

// Knobs set in the look store for one test, put back to stock after it.
class KnobsSet {
public:
    explicit KnobsSet(std::initializer_list<std::pair<std::string_view, float>> values) {
        namespace look_tune = settings::look_tune;
        for (const auto& [name, value] : values)
            for (const look_tune::LookKnob& knob : look_tune::look_knobs())
                if (knob.name == name) look_tune::set_knob(knob, value);
    }
    ~KnobsSet() {
        for (const auto& knob : settings::look_tune::look_knobs()) settings::look_tune::reset_knob(knob);
    }
    KnobsSet(const KnobsSet&) = delete;
    KnobsSet& operator=(const KnobsSet&) = delete;
};

TEST_F(InSourceTree, TheLoadAndTheFogReadTheLookStore) {
    const KnobsSet knobs{{"look.fog_height", 200.0f},
                         {"look.fog_air_height", 3000.0f},
                         {"look.fog_air_depth", 3.0f},
                         {"look.least_sun_degrees", 40.0f},
                         {"look.cloud_refresh_secs", 1.5f}};
    ks::Scene source = ks::Scene::create();
    add_mesh(source.graph, "Road", {10, 1, 10});
    add_mesh(source.graph, "Sky_Dome_shader_dynamic_sky_dome", {100, 10, 120});
    // A lamp 20 degrees over the horizon.
    game::track::Track track;
    track.sun = game::track::Sun{};
    track.sun->direction = {std::cos(glm::radians(20.0f)), -std::sin(glm::radians(20.0f)), 0.0f};
    ks::Scene scene = ks::Scene::create();
    auto loaded = session::finish_map_load(scene, model_of(std::move(source)), track, "maps/f/map.glb", "f",
                                           plain_map_file(), false, true, true, false);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const MapNodes* nodes = &loaded->nodes;

    const auto& options = *scene.rendering_options;
    EXPECT_FLOAT_EQ(options.fog_height, 200.0f);
    EXPECT_FLOAT_EQ(options.fog_air_height, 3000.0f);
    EXPECT_FLOAT_EQ(options.fog_air_rate, 3.0f / 8000.0f);
    // The lamp is raised to the least elevation; the light's up axis points
    // at the sun.
    ASSERT_NE(scene.graph[nodes->sun.node].cast<ks::light::directional::DirectionalLight>(), nullptr);
    const glm::vec3 up =
        *scene.graph[nodes->sun.node].base().local_transform().local_rotation() * glm::vec3(0, 1, 0);
    EXPECT_NEAR(std::asin(up.y), glm::radians(40.0f), 1e-4f);
    ASSERT_TRUE(scene.sky_cache.has_value());
    EXPECT_FLOAT_EQ(scene.sky_cache->refresh, 1.5f);
    ASSERT_TRUE(nodes->sky.has_value());
    EXPECT_EQ(float_property(nodes->sky->clouds, "cacheRefresh"), 1.5f);

    // The frame places the fog again: a knob changed since follows.
    for (const auto& knob : settings::look_tune::look_knobs())
        if (knob.name == "look.fog_height") settings::look_tune::set_knob(knob, 90.0f);
    ks::SceneRenderingOptions frame;
    scene::map_render::place_fog(frame, FogView{false, 0.0, 0.0, 0.0, 0.0f, true});
    EXPECT_FLOAT_EQ(frame.fog_height, 90.0f);
}

TEST_F(InSourceTree, TheMapsOwnFogAndItsFaults) {
    {
        const auto file = game::tests::map_with_extras({{"fog_color", {0.5, 0.25, 1.0}},
                                                        {"fog_start", 0},
                                                        {"fog_end", 1},
                                                        {"fog_density", 0.8},
                                                        {"time_of_day", "day"}});
        ks::Scene scene = ks::Scene::create();
        LogLines log;
        auto nodes = load(scene, one_road(), "f", true, file);
        ASSERT_TRUE(nodes) << nodes.error().message;
        const auto& options = *scene.rendering_options;
        EXPECT_FLOAT_EQ(options.fog_rate, 0.8325546f);
        EXPECT_FLOAT_EQ(options.fog_density, 0.8f);
        EXPECT_EQ(options.fog_color, (kelvane_core::color::Color{128, 64, 255, 255}));
        EXPECT_TRUE(log.has("fog: [0.5, 0.25, 1] from 0 m to 1 m, density 0.80"));
        ASSERT_TRUE(nodes->map_fog.has_value());
        EXPECT_EQ(nodes->fog, FogProperties::of(options));
    }
    {
        const auto file = game::tests::map_with_extras({{"fog_color", {0.5, 0.5, 0.5}},
                                                        {"fog_start", -1},
                                                        {"fog_end", 100},
                                                        {"fog_density", 1},
                                                        {"time_of_day", "day"}});
        ks::Scene scene = ks::Scene::create();
        const std::size_t before = scene.graph.node_count();
        auto nodes = load(scene, one_road(), "f.glb", true, file);
        ASSERT_FALSE(nodes);
        EXPECT_NE(nodes.error().message.find("f.glb: `fog_start` must not be negative, got -1"),
                  std::string::npos)
            << nodes.error().message;
        EXPECT_EQ(scene.graph.node_count(), before);
    }
    {
        // No map fog: the far air only, its colour the sky's haze.
        ks::Scene scene = ks::Scene::create();
        auto nodes = load(scene, one_road());
        ASSERT_TRUE(nodes);
        EXPECT_EQ(scene.rendering_options->fog_density, 0.0f);
        EXPECT_FLOAT_EQ(scene.rendering_options->fog_air_rate, 1.8f / 8000.0f);
        EXPECT_FALSE(nodes->map_fog.has_value());
    }
}

TEST_F(InSourceTree, ShaderMaterialsAreFreshEachCallAndTakeTheFog) {
    const auto first = scene::map_render::shader_material("sky_dome");
    const auto second = scene::map_render::shader_material("sky_dome");
    EXPECT_NE(first, second);
    EXPECT_NE(first.data_ref()->shader, second.data_ref()->shader);
    ks::SceneRenderingOptions options;
    options.fog_rate = 0.25f;
    scene::map_render::fog_forward(first, options);
    EXPECT_EQ(float_property(first, "fogRate"), 0.25f);
    EXPECT_EQ(float_property(second, "fogRate"), std::nullopt);
    // Still loading: passed over without a wait.
    const kelvane_material::MaterialResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    scene::map_render::fog_forward(pending, options);
    EXPECT_TRUE(pending.untyped.is_loading());
    EXPECT_EQ(common::testing::panic_text([] { (void)scene::map_render::shader_material("no_such_shader"); }),
              "cannot read data/shaders/no_such_shader.ron: No such file or directory");
}

// A vector the material sets itself in its "properties" group, if any.
std::optional<glm::vec3> vec3_property(const kelvane_material::MaterialResource& resource,
                                       std::string_view name) {
    auto material = resource.data_ref();
    const auto* binding = material->binding_ref("properties");
    if (binding == nullptr) return std::nullopt;
    const auto* group = binding->as_property_group();
    if (group == nullptr) return std::nullopt;
    const auto* property = group->property_ref(name);
    if (property == nullptr) return std::nullopt;
    const auto* value = std::get_if<kelvane_material::material_property::Vector3>(property);
    if (value == nullptr) return std::nullopt;
    return value->value;
}

// Whether the material's shader file declares a vector of that name among
// its properties.
bool declares_vector(const kelvane_material::MaterialResource& resource, std::string_view name) {
    auto material = resource.data_ref();
    auto shader = material->shader.data_ref();
    for (const auto& resource_definition : shader->definition.resources) {
        const auto* group = std::get_if<kelvane_graphics::gpu_program::resource_kind::PropertyGroup>(
            &resource_definition.kind);
        if (group == nullptr || resource_definition.name.text() != "properties") continue;
        for (const auto& property : group->properties)
            if (property.name.text() == name &&
                std::holds_alternative<kelvane_graphics::gpu_program::property_kind::Vector3>(property.kind))
                return true;
    }
    return false;
}

constexpr std::array<std::string_view, 5> sky_light_names{"skyZenith", "skyHorizon", "sunDirection",
                                                          "sunColor", "ambientColor"};

TEST_F(InSourceTree, TheSkysLightGoesToEveryScreenBeltSignBumperAndDeck) {
    game::scenery::SkyShading shading;
    shading.zenith = {0.1f, 0.2f, 0.7f};
    shading.haze_color = {0.9f, 0.5f, 0.3f};
    shading.sun_color = {1.0f, 0.6f, 0.2f};
    // The light travels down and away: the sun is up and behind.
    const scene::map_render::ScreenLight light = scene::map_render::ScreenLight::of(
        shading, {0.0f, -3.0f, -4.0f}, kelvane_core::color::Color{255, 0, 128, 255});
    EXPECT_EQ(light.sky_zenith, glm::vec3(0.1f, 0.2f, 0.7f));
    EXPECT_EQ(light.sky_horizon, glm::vec3(0.9f, 0.5f, 0.3f));
    EXPECT_EQ(light.sun_color, glm::vec3(1.0f, 0.6f, 0.2f));
    EXPECT_NEAR(glm::distance(light.sun_direction, glm::vec3(0.0f, 0.6f, 0.8f)), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(light.ambient_color.x, 3.0f);
    EXPECT_FLOAT_EQ(light.ambient_color.y, 0.0f);
    EXPECT_FLOAT_EQ(light.ambient_color.z, std::pow(128.0f / 255.0f, 2.2f) * 3.0f);

    // The bumpers are the effects' and take the light beside the scene's
    // screens, as the load's step from above gives it.
    struct Kind {
        const char* shader;
        std::function<void(MapNodes&, effects::bumpers::BumperNodes&,
                           const kelvane_material::MaterialResource&)>
            place;
    };
    const std::vector<Kind> kinds{
        {"pad_screen",
         [](MapNodes& n, effects::bumpers::BumperNodes&, const auto& m) { n.pad_screens.push_back(m); }},
        {"belt",
         [](MapNodes& n, effects::bumpers::BumperNodes&, const auto& m) {
             n.belt_screens.push_back({m, 0});
         }},
        {"belt_slow",
         [](MapNodes& n, effects::bumpers::BumperNodes&, const auto& m) {
             n.belt_screens.push_back({m, 1});
         }},
        {"sign_screen",
         [](MapNodes& n, effects::bumpers::BumperNodes&, const auto& m) { n.sign_screen = m; }},
        {"bumper",
         [](MapNodes&, effects::bumpers::BumperNodes& b, const auto& m) {
             effects::bumpers::Drawn bumper;
             bumper.lit = {m};
             b.drawn.push_back(std::move(bumper));
         }},
        {"turntable", [](MapNodes& n, effects::bumpers::BumperNodes&, const auto& m) {
             n.decks.push_back({m, 4.0f});
         }}};
    MapNodes nodes;
    effects::bumpers::BumperNodes drawn_bumpers;
    // A screen still loading is passed over without a wait.
    const kelvane_material::MaterialResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    nodes.pad_screens.push_back(pending);
    std::vector<kelvane_material::MaterialResource> made;
    for (const Kind& kind : kinds) {
        made.push_back(scene::map_render::shader_material(kind.shader));
        kind.place(nodes, drawn_bumpers, made.back());
    }
    scene::map_render::light_screens(nodes, light);
    effects::bumpers::light_bumpers(drawn_bumpers, light);
    EXPECT_TRUE(pending.untyped.is_loading());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        SCOPED_TRACE(kinds[i].shader);
        for (const std::string_view name : sky_light_names)
            EXPECT_TRUE(declares_vector(made[i], name)) << name;
        EXPECT_EQ(vec3_property(made[i], "skyZenith"), light.sky_zenith);
        EXPECT_EQ(vec3_property(made[i], "skyHorizon"), light.sky_horizon);
        EXPECT_EQ(vec3_property(made[i], "sunDirection"), light.sun_direction);
        EXPECT_EQ(vec3_property(made[i], "sunColor"), light.sun_color);
        EXPECT_EQ(vec3_property(made[i], "ambientColor"), light.ambient_color);
    }
}

// Through the load: a pad screen takes the light of the map's own sky, the
// sun (no lamp in the map) from the way the default sun's light travels.
TEST_F(InSourceTree, ALoadedPadScreenTakesTheSkysLight) {
    ks::Scene source = ks::Scene::create();
    add_mesh(source.graph, "Road", {10, 1, 10});
    add_flat_screen(source.graph, "Pad_shader_dynamic_pad_screen_turbo_a", 3.0f, 1.5f);
    ks::Scene scene = ks::Scene::create();
    auto nodes = load(scene, model_of(std::move(source)));
    ASSERT_TRUE(nodes) << nodes.error().message;
    ASSERT_EQ(nodes->pad_screens.size(), 1u);
    auto sky = game::scenery::sky_from_gltf(plain_map_file(), "f");
    ASSERT_TRUE(sky) << sky.error().message;
    const game::scenery::SkyShading shading = sky->shading(std::nullopt, {1.0f, 0.96f, 0.88f});
    const auto& screen = nodes->pad_screens[0];
    EXPECT_EQ(vec3_property(screen, "skyZenith"),
              glm::vec3(shading.zenith[0], shading.zenith[1], shading.zenith[2]));
    EXPECT_EQ(vec3_property(screen, "skyHorizon"),
              glm::vec3(shading.haze_color[0], shading.haze_color[1], shading.haze_color[2]));
    EXPECT_EQ(vec3_property(screen, "sunColor"),
              glm::vec3(shading.sun_color[0], shading.sun_color[1], shading.sun_color[2]));
    const auto towards = vec3_property(screen, "sunDirection");
    ASSERT_TRUE(towards);
    EXPECT_NEAR(glm::distance(*towards, glm::normalize(glm::vec3(0.42399913f, 0.84799826f, 0.31799936f))),
                0.0f, 1e-6f);
    const kelvane_core::color::Color a = scene.rendering_options->ambient_lighting_color;
    const auto ambient = vec3_property(screen, "ambientColor");
    ASSERT_TRUE(ambient);
    EXPECT_FLOAT_EQ(ambient->x, std::pow(a.r / 255.0f, 2.2f) * 3.0f);
    EXPECT_GT(ambient->x, 0.0f);
}

TEST(OwnGeometry, SharedDataIsCopiedOnceAndMaterialsKept) {
    ks::graph::Graph graph = ks::graph::Graph::create();
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            ks::mesh::surface::SurfaceData::make_cube(glm::mat4(1.0f))));
    const auto material = plain_material();
    const auto surface = [&] {
        return ks::mesh::surface::SurfaceBuilder(data).with_material(material).build();
    };
    const NodeHandle two =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder()).with_surfaces({surface(), surface()}).build(graph);
    const NodeHandle again =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder()).with_surfaces({surface()}).build(graph);
    const NodeHandle none = ks::mesh::MeshBuilder(ks::base::BaseBuilder()).with_surfaces({}).build(graph);
    std::unordered_map<std::uint64_t, ks::mesh::surface::SurfaceResource> copies;
    auto& first = *graph[two].cast_mut<ks::mesh::Mesh>();
    const auto made = scene::map_render::own_geometry(first, copies);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0], data);
    EXPECT_EQ(*first.surfaces()[0].data, made[0]);
    EXPECT_EQ(*first.surfaces()[1].data, made[0]);
    EXPECT_EQ(*first.surfaces()[0].material, material);
    EXPECT_EQ(made[0].data_ref()->vertex_buffer.vertex_count(),
              data.data_ref()->vertex_buffer.vertex_count());
    auto& second = *graph[again].cast_mut<ks::mesh::Mesh>();
    EXPECT_TRUE(scene::map_render::own_geometry(second, copies).empty());
    EXPECT_EQ(*second.surfaces()[0].data, made[0]);
    auto& empty = *graph[none].cast_mut<ks::mesh::Mesh>();
    EXPECT_TRUE(scene::map_render::own_geometry(empty, copies).empty());
    EXPECT_TRUE(empty.surfaces().empty());
}

}  // namespace
}  // namespace client::scene
