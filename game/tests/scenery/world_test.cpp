#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/source_dir.hpp"
#include "game/scenery/world.hpp"
#include "game/tests/scenery/scenery_maps.hpp"
#include "gltf/glb.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_world_test {

namespace {

using game::tests::GlbBuilder;
using game::tests::map_with_extras;
using game::tests::with_scene_extras;
using game::track::SurfaceKind;
using nlohmann::json;

TEST(SceneryWorld, TestLoopStandsInNoWorldByDay) {
    const auto bytes = game::tests::test_loop_bytes();
    ASSERT_FALSE(bytes.empty());
    auto world = world_from_gltf(bytes, "test_loop");
    ASSERT_TRUE(world) << world.error().message;
    EXPECT_EQ(world->world, "none");
    EXPECT_EQ(world->world_ground, WorldGround::None);
    EXPECT_FALSE(world->sea);
    EXPECT_FALSE(world->water_color);
    EXPECT_EQ(world->time_of_day, TimeOfDay::Day);
    EXPECT_TRUE(world->sounds.empty());
}

TEST(SceneryWorld, NodesInWorldWalkLastFirst) {
    GlbBuilder builder;
    const auto a = builder.add_node({.name = "A", .translation = game::tests::Vec3f{1, 0, 0}});
    const auto a1 = builder.add_node({.name = "A1", .translation = game::tests::Vec3f{0, 2, 0}});
    const auto a2 = builder.add_node({.name = "A2"});
    const auto b = builder.add_node({.name = "B"});
    builder.add_child(a, a1);
    builder.add_child(a, a2);
    const auto bytes = builder.build();
    auto glb = gltf::read_glb(bytes);
    ASSERT_TRUE(glb);
    std::vector<std::string> names;
    for (const auto& placed : nodes_in_world(glb->document))
        names.push_back(glb->document.nodes[placed.node].name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "A2", "A1"}));
    const auto walk = nodes_in_world(glb->document);
    EXPECT_EQ(apply_point(walk[3].world, {0, 0, 0}), (std::array<float, 3>{1, 2, 0}));
    (void)b;
}

TEST(SceneryWorld, SurfaceLooksAndPoolTiles) {
    struct Case {
        const char* name;
        std::optional<SurfaceKind> look;
        bool pool;
    };
    const std::vector<Case> cases = {
        {"kerb_red_white", SurfaceKind::Kerb, false},
        {"Asphalt_Dark.003", SurfaceKind::Asphalt, false},
        {"asphalt_decal", std::nullopt, false},
        {"asphalt_kerb_edge", SurfaceKind::Asphalt, false},
        {"plastic_road_edge", SurfaceKind::Plastic, false},
        {"plastic_road", std::nullopt, false},
        {"grass.001", SurfaceKind::Grass, false},
        {"grass_", SurfaceKind::Grass, false},
        {"darkgrass", std::nullopt, false},
        {"grass_pooltile.002", std::nullopt, true},
        {"Concrete_PoolTile", std::nullopt, true},
        {"tiles_pooltile", std::nullopt, false},
        {"grass_pooltiles", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(surface_look_kind(c.name), c.look) << c.name;
        EXPECT_EQ(is_pool_tile(c.name), c.pool) << c.name;
    }
}

TEST(SceneryWorld, SurfaceMaterialsPerMeshNode) {
    GlbBuilder builder;
    const auto grass = builder.add_material("Grass.001");
    const auto wall = builder.add_material("Wall");
    const auto mesh = builder.add_box_mesh({1, 1, 1}, grass);
    const auto other = builder.add_box_mesh({1, 1, 1}, wall);
    builder.add_node({.name = "Box", .mesh = mesh});
    builder.add_node({.name = "Box", .mesh = mesh});
    builder.add_node({.name = "Lamp"});
    auto same = surface_materials_from_gltf(builder.build(), "m.glb");
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(*same, (SurfaceMaterials{{"Box", {"Grass"}}}));
    builder.add_node({.name = "Box", .mesh = other});
    auto clash = surface_materials_from_gltf(builder.build(), "m.glb");
    ASSERT_FALSE(clash);
    EXPECT_EQ(
        clash.error().message,
        "m.glb: two mesh nodes are named 'Box' but have different materials ([\"Grass\"] and [\"Wall\"]). "
        "Rename one in Blender");
}

TEST(SceneryWorld, WorldSettingsCases) {
    struct Case {
        const char* what;
        json extras;
        std::string message;  // empty: accepted
    };
    const json sea = {{"time_of_day", "night"},
                      {"sea", "north"},
                      {"sea_color", {0.1, 0.2, 0.3}},
                      {"sea_swell", 0},
                      {"sea_level", -2.5}};
    auto with = [&](json change) {
        json out = sea;
        out.update(change);
        return out;
    };
    const std::vector<Case> cases = {
        {"world none without ground", {{"world", "none"}, {"time_of_day", "day"}}, ""},
        {"named world without ground",
         {{"world", "alps"}, {"time_of_day", "day"}},
         "m.glb: the world alps needs `world_ground`, land, island or none"},
        {"world no name", {{"world", 3}, {"time_of_day", "day"}}, "m.glb: `world` must be a name, got 3"},
        {"bad ground",
         {{"world_ground", "sea"}, {"time_of_day", "day"}},
         "m.glb: `world_ground` must be land, island or none, got \"sea\""},
        {"sea", sea, ""},
        {"sea colour of four", with({{"sea_color", {0.1, 0.2, 0.3, 0.4}}}),
         "m.glb: `sea_color` must be three numbers from 0 to 1, got [0.1,0.2,0.3,0.4]"},
        {"negative swell", with({{"sea_swell", -0.1}}), "m.glb: `sea_swell` must not be negative, got -0.1"},
        {"infinite level", with({{"sea_level", 1e39}}), "m.glb: `sea_level` is inf"},
        {"level no number", with({{"sea_level", "low"}}), "m.glb: `sea_level` must be a number, got \"low\""},
        {"no time", {{"world", "none"}}, "m.glb: the scene lacks `time_of_day`"},
        {"time as number", {{"time_of_day", 14.5}}, "m.glb: `time_of_day` must be a name, got 14.5"},
        {"time unknown",
         {{"time_of_day", "noon"}},
         "m.glb: `time_of_day` must be day, dusk, night or space, got \"noon\""},
        {"extras not an object", json::array({1}), "m.glb: the scene lacks `time_of_day`"},
    };
    for (const Case& c : cases) {
        auto world = world_from_gltf(map_with_extras(c.extras), "m.glb");
        if (c.message.empty())
            EXPECT_TRUE(world) << c.what << ": " << world.error().message;
        else
            EXPECT_EQ(world ? "" : world.error().message, c.message) << c.what;
    }
    json no_colour = sea;
    no_colour.erase("sea_color");
    EXPECT_EQ(world_from_gltf(map_with_extras(no_colour), "m.glb").error().message,
              "m.glb: the sea north needs `sea_color`");
    auto read = world_from_gltf(map_with_extras(sea), "m.glb");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sea, (Sea{"north", {0.1f, 0.2f, 0.3f}, 0.0f, -2.5f}));
    EXPECT_EQ(read->time_of_day, TimeOfDay::Night);

    GlbBuilder plain;
    plain.add_node({.name = "x"});
    EXPECT_EQ(world_from_gltf(plain.build(), "m.glb").error().message,
              "m.glb: the scene has no extras, so no `time_of_day`");
}

TEST(SceneryWorld, SoundMarkers) {
    struct Case {
        const char* what;
        std::optional<std::string> extras;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"zero radius", R"({"sound_source":"waves","sound_radius":0})", ""},
        {"no extras", std::nullopt, "m.glb: the sound marker 'a_world_sound_1' has no extras"},
        {"no source", R"({"sound_radius":3})",
         "m.glb: the sound marker 'a_world_sound_1' needs `sound_source`, a row of sound_sources.csv"},
        {"no radius", R"({"sound_source":"waves"})",
         "m.glb: the sound marker 'a_world_sound_1' needs `sound_radius`, m"},
        {"negative", R"({"sound_source":"waves","sound_radius":-1})",
         "m.glb: the sound marker 'a_world_sound_1' has the radius -1"},
        {"beyond single precision", R"({"sound_source":"waves","sound_radius":1e39})",
         "m.glb: the sound marker 'a_world_sound_1' has the radius inf"},
    };
    for (const Case& c : cases) {
        GlbBuilder builder;
        builder.add_node({.name = "a_world_sound_1", .extras = c.extras});
        auto world = world_from_gltf(with_scene_extras(builder, {{"time_of_day", "dusk"}}), "m.glb");
        if (c.message.empty()) {
            ASSERT_TRUE(world) << c.what << ": " << world.error().message;
            EXPECT_EQ(world->sounds, (std::vector<SoundMarker>{{"a_world_sound_1", "waves", 0.0f}}));
        } else {
            EXPECT_EQ(world ? "" : world.error().message, c.message) << c.what;
        }
    }
}

TEST(SceneryWorld, WaterNodesAndTheirLooks) {
    GlbBuilder builder;
    const auto box = builder.add_box_mesh({2, 1, 2}, std::nullopt);
    builder.add_node({.name = "Pool_Water_Volume.001",
                      .translation = game::tests::Vec3f{5, 0, 0},
                      .mesh = box,
                      .extras = R"({"water_look":"pool"})"});
    builder.add_node({.name = "lake_water_volume", .mesh = box});
    builder.add_node({.name = "water_volume_empty"});
    auto nodes = water_nodes(builder.build(), "m.glb");
    ASSERT_TRUE(nodes) << nodes.error().message;
    ASSERT_EQ(nodes->size(), 2u);
    EXPECT_EQ((*nodes)[0].look, WaterVolumeLook::Natural);  // the last root comes first
    EXPECT_EQ((*nodes)[1].look, WaterVolumeLook::Pool);
    EXPECT_EQ((*nodes)[1].position, (std::array<float, 3>{5, 0, 0}));

    gltf::Node node;
    node.extras = R"({"water_look":"sea"})";
    EXPECT_EQ(look_of(node, "w", "m.glb").error().message,
              "m.glb: 'w': `water_look` must be one of natural, pool, got \"sea\"");
    node.extras = "[1]";
    EXPECT_EQ(look_of(node, "w", "m.glb").value(), WaterVolumeLook::Natural);
    node.extras = "{";
    EXPECT_TRUE(look_of(node, "w", "m.glb")
                    .error()
                    .message.starts_with("m.glb: the custom properties of 'w' are not JSON: "));
}

}  // namespace

}  // namespace game::scenery::testing_world_test
