// Every scenery reader fed maps from strangers: the hostile maps of the
// track tests and mutations of test_loop and of a map that carries every kind
// of scenery. Whatever comes, each gives a value or an error that opens with
// the map's name; never a stop, a hang or a sanitizer report.

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/tests/support/mutation.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/scenery/far.hpp"
#include "game/scenery/life.hpp"
#include "game/scenery/sky.hpp"
#include "game/scenery/speed_bands.hpp"
#include "game/scenery/world.hpp"
#include "game/tests/scenery/scenery_maps.hpp"
#include "game/tests/support/hostile_maps.hpp"
#include "game/tests/support/json_tokens.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_hostile_test {

namespace {

using common::testing::Bytes;
using nlohmann::json;

constexpr std::string_view map_name = "stranger.glb";

template <class T>
bool named_or_taken(const common::Result<T>& result) {
    if (result) return true;
    EXPECT_TRUE(result.error().message.starts_with(map_name)) << result.error().message;
    return false;
}

// Every reader once; whether all took the map.
bool read_everything(const Bytes& bytes) {
    bool all = true;
    all &= named_or_taken(scene_extras(bytes, map_name));
    all &= named_or_taken(sky_from_gltf(bytes, map_name));
    all &= named_or_taken(air_from_gltf(bytes, map_name));
    all &= named_or_taken(fog_from_gltf(bytes, map_name));
    all &= named_or_taken(surface_materials_from_gltf(bytes, map_name));
    all &= named_or_taken(world_from_gltf(bytes, map_name));
    all &= named_or_taken(water_nodes(bytes, map_name));
    all &= named_or_taken(speed_bands_from_gltf(bytes, map_name));
    all &= named_or_taken(round_to_from_gltf(bytes, map_name));
    all &= named_or_taken(band_boxes(bytes, map_name));
    auto life = life_from_gltf(bytes, map_name);
    all &= named_or_taken(life);
    if (life) {
        static const std::vector<std::array<std::array<float, 3>, 3>> square{
            {{{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}}}, {{{-40, 0, -40}, {40, 0, 40}, {-40, 0, 40}}}};
        static const TrackShape shape = TrackShape::of_corners(square).value();
        (void)keep_far(*life, shape);  // moves or refuses, within FAR_MOST steps
    }
    return all;
}

// A map with every kind of scenery the readers look at.
Bytes scenery_map() {
    game::tests::GlbBuilder b;
    const auto grass = b.add_material("Grass_PoolTile.001");
    const auto band = b.add_plane_mesh(5, grass);
    b.add_node({.name = "Start_Speed_Band", .mesh = band});
    b.add_node({.name = "pool_water_volume",
                .mesh = b.add_box_mesh({2, 1, 2}, std::nullopt),
                .extras = R"({"water_look":"pool"})"});
    b.add_node({.name = "bay_world_sound_1", .extras = R"({"sound_source":"waves","sound_radius":40})"});
    b.add_node({.name = "sky_life_starlings_1",
                .translation = game::tests::Vec3f{0, 100, 0},
                .extras = R"({"life_swarm":"murmuration","life_count":200,"life_radius":30})"});
    b.add_node(
        {.name = "bus_life_traffic_1",
         .extras = R"({"life_path":"route","life_points":[0,0,0,10,0,0],"life_period":5,"life_phase":0})"});
    b.add_node({.name = "hawk_life_raptor_1",
                .translation = game::tests::Vec3f{0, 50, 0},
                .extras =
                    R"({"life_path":"circle","life_radius":40,"life_period":20,"life_phase":0,"life_turn":1,)"
                    R"("life_bank":10,"life_bob":1,"life_bob_period":4,"life_facing":1,"life_spin":0,)"
                    R"("life_pitch":0})"});
    json extras = {{"time_of_day", "dusk"},
                   {"world", "alps"},
                   {"world_ground", "land"},
                   {"sea", "north"},
                   {"sea_color", {0.1, 0.2, 0.3}},
                   {"sea_swell", 1},
                   {"sea_level", -2},
                   {"fog_color", {0.5, 0.5, 0.5}},
                   {"fog_start", 10},
                   {"fog_end", 400},
                   {"fog_density", 0.3},
                   {"speed_bands", R"([{"at":[0,0,0],"speed":2500}])"},
                   {"speed_band_round_to", 5},
                   {"sky_aurora", 0.2}};
    for (const Setting* s : settings_of("sky_"))
        extras[s->key] = s->kind == SettingKind::Float ? json(std::get<Number>(s->default_value).value)
                                                       : json(std::get<Color>(s->default_value).rgb);
    return game::tests::with_scene_extras(b, extras);
}

TEST(SceneryHostile, SeedsAreTaken) {
    EXPECT_TRUE(read_everything(game::tests::test_loop_bytes()));
    EXPECT_TRUE(read_everything(scenery_map()));
}

TEST(SceneryHostile, HostileMapsGiveValuesOrErrors) {
    for (const auto& map : game::tests::hostile_maps()) {
        SCOPED_TRACE(map.what);
        read_everything(map.bytes);
    }
    read_everything(game::tests::ordinary_map());
}

TEST(SceneryHostile, MutatedMapsGiveValuesOrErrors) {
    const std::vector<Bytes> seeds{game::tests::test_loop_bytes(), scenery_map()};
    common::testing::fuzz_reader("scenery readers", seeds, 500, 20261228, read_everything,
                                 {.tokens = game::tests::json_tokens});
}

}  // namespace

}  // namespace game::scenery::testing_hostile_test
