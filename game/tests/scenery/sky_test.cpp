#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/panic_text.hpp"
#include "game/scenery/scene_settings.hpp"
#include "game/scenery/sky.hpp"
#include "game/tests/scenery/scenery_maps.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_sky_test {

namespace {

using common::testing::panic_text;
using game::tests::map_with_extras;
using nlohmann::json;

constexpr const char* sky_keys =
    "sky_zenith, sky_horizon, sky_haze, sky_sun_disc, sky_sun_glow, sky_clouds, sky_cloud_color, "
    "sky_cloud_shade, sky_cloud_speed, sky_stars, sky_light";

json whole_sky() {
    return {{"sky_zenith", {0.1, 0.2, 0.3}},
            {"sky_horizon", {0.5, 0.6, 0.7, 0.9}},
            {"sky_haze", 0.5},
            {"sky_sun_disc", 2},
            {"sky_sun_glow", 1.0},
            {"sky_clouds", 0.0},
            {"sky_cloud_color", {1, 1, 1}},
            {"sky_cloud_shade", 0.2},
            {"sky_cloud_speed", 3.0},
            {"sky_stars", 0.25},
            {"sky_light", 1.5}};
}

std::string read_error(const json& extras) {
    auto got = SceneSettings::read(extras, "sky_", "sky", "a sky preset", "m.glb");
    return got ? "" : got.error().message;
}

TEST(ScenerySettings, GroupsAreReadAllOrNothing) {
    EXPECT_FALSE(SceneSettings::read(json::object(), "sky_", "sky", "a sky preset", "m.glb").value());
    EXPECT_FALSE(SceneSettings::read(json::array({1}), "sky_", "sky", "a sky preset", "m.glb").value());
    EXPECT_EQ(
        read_error({{"sky_haze", 0.5}}),
        std::string("m.glb: the sky needs all of ") + sky_keys +
            " but the scene lacks sky_zenith, sky_horizon, sky_sun_disc, sky_sun_glow, sky_clouds, "
            "sky_cloud_color, sky_cloud_shade, sky_cloud_speed, sky_stars, sky_light. Apply a sky preset in "
            "Blender");

    auto read = SceneSettings::read(whole_sky(), "sky_", "sky", "a sky preset", "m.glb");
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->number("sky_sun_disc"), 2.0);  // an integer reads as a number
    EXPECT_EQ((*read)->color("sky_horizon"), (Rgb{0.5f, 0.6f, 0.7f}));
    EXPECT_EQ(std::get<Color>((*read)->values.at("sky_zenith")).rgb[0], 0.1);  // full precision kept
    EXPECT_EQ((*read)->number("sky_haze"), 0.5);
}

TEST(ScenerySettings, MembersAreCheckedAgainstTheTable) {
    struct Case {
        const char* what;
        const char* key;
        json value;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"null is present but no number", "sky_haze", nullptr,
         "m.glb: `sky_haze` must be a number, got null"},
        {"narrows to exactly 1", "sky_haze", 1.00000005, ""},
        {"just past 1", "sky_haze", 1.0000001, "m.glb: `sky_haze` runs from 0 to 1, got 1.0000001"},
        {"past 1", "sky_haze", 1.01, "m.glb: `sky_haze` runs from 0 to 1, got 1.01"},
        {"text", "sky_light", "bright", "m.glb: `sky_light` must be a number, got \"bright\""},
        {"four numbers", "sky_zenith", {0.1, 0.2, 0.3, 7}, ""},
        {"two numbers",
         "sky_zenith",
         {0.1, 0.2},
         "m.glb: `sky_zenith` must be three numbers from 0 to 1, got [0.1,0.2]"},
        {"channel past 1",
         "sky_zenith",
         {0.1, 1.5, 0.2},
         "m.glb: `sky_zenith` must be three numbers from 0 to 1, got [0.1,1.5,0.2]"},
        {"channel no number",
         "sky_zenith",
         {0.1, "x", 0.2},
         "m.glb: `sky_zenith` must be three numbers from 0 to 1, got [0.1,\"x\",0.2]"},
    };
    for (const Case& c : cases) {
        json extras = whole_sky();
        extras[c.key] = c.value;
        EXPECT_EQ(read_error(extras), c.message) << c.what;
    }
}

TEST(ScenerySettings, DefaultsAndGetters) {
    const SceneSettings sky = SceneSettings::defaults("sky_");
    EXPECT_EQ(sky.values.size(), 11u);
    EXPECT_EQ(sky.number("sky_haze"), 0.45);
    EXPECT_EQ(sky.color("sky_zenith"), (Rgb{0.25f, 0.48f, 0.8f}));
    EXPECT_EQ(panic_text([&] { sky.number("sky_zenith"); }),
              "the setting sky_zenith is Color([0.25, 0.48, 0.8]), not a number");
    EXPECT_EQ(panic_text([&] { sky.color("sky_haze"); }),
              "the setting sky_haze is Number(0.45), not a colour");
    EXPECT_EQ(panic_text([&] { sky.number("air_size"); }), "the setting air_size is absent, not a number");
}

TEST(ScenerySettings, SceneExtrasOfAMap) {
    game::tests::GlbBuilder plain;
    plain.add_node({.name = "ground"});
    auto none = scene_extras(plain.build(), "m.glb");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    auto some = scene_extras(map_with_extras({{"a", 1}}), "m.glb");
    ASSERT_TRUE(some && *some);
    EXPECT_EQ(**some, (json{{"a", 1}}));
    const std::vector<std::uint8_t> junk{1, 2, 3, 4};
    auto broken = scene_extras(junk, "m.glb");
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().message.starts_with("m.glb is not a valid GLB: ")) << broken.error().message;
}

TEST(ScenerySky, SkyAirAndFogFromAMap) {
    auto plain_sky = sky_from_gltf(map_with_extras({{"other", 1}}), "m.glb");
    ASSERT_TRUE(plain_sky);
    EXPECT_EQ(*plain_sky, Sky::default_sky());
    const Sky stock = Sky::default_sky();
    EXPECT_EQ(stock.zenith, (Rgb{0.25f, 0.48f, 0.8f}));
    EXPECT_EQ(stock.clouds, 0.38f);
    EXPECT_EQ(stock.cloud_shade, 0.1f);
    EXPECT_EQ(Air::default_air().density, 0.0f);
    EXPECT_EQ(Air::default_air().range, 60.0f);

    json extras = whole_sky();
    extras["sky_aurora"] = 0.5;
    extras["sky_preset"] = 7;
    auto sky = sky_from_gltf(map_with_extras(extras), "m.glb");
    ASSERT_TRUE(sky) << sky.error().message;
    EXPECT_EQ(sky->aurora, 0.5f);
    EXPECT_EQ(sky->rainbow + sky->lightning + sky->fireworks, 0.0f);
    EXPECT_EQ(sky->preset, "");
    EXPECT_EQ(sky->light, 1.5f);

    extras["sky_aurora"] = 1.5;
    EXPECT_EQ(sky_from_gltf(map_with_extras(extras), "m.glb").error().message,
              "m.glb: `sky_aurora` runs from 0 to 1, got 1.5");
    extras["sky_aurora"] = "lots";
    EXPECT_EQ(sky_from_gltf(map_with_extras(extras), "m.glb").error().message,
              "m.glb: `sky_aurora` must be a number, got \"lots\"");
    // Without a sky the effects are not looked at.
    EXPECT_TRUE(sky_from_gltf(map_with_extras({{"sky_aurora", 9}}), "m.glb"));

    auto air = air_from_gltf(map_with_extras({{"air_density", 5}}), "m.glb");
    ASSERT_FALSE(air);
    EXPECT_TRUE(air.error().message.ends_with("Apply an air preset in Blender")) << air.error().message;
}

TEST(ScenerySky, MapFogCases) {
    const json whole = {
        {"fog_color", {0.5, 0.5, 0.5}}, {"fog_start", 10}, {"fog_end", 100}, {"fog_density", 1}};
    struct Case {
        const char* what;
        json change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"whole", json::object(), ""},
        {"four colour numbers", {{"fog_color", {0.5, 0.5, 0.5, 9}}}, ""},
        {"two colour numbers",
         {{"fog_color", {0.5, 0.5}}},
         "m.glb: `fog_color` must be three numbers, got [0.5,0.5]"},
        {"channel", {{"fog_color", {0.5, 2, 0.5}}}, "m.glb: `fog_color` channels run from 0 to 1, got 2"},
        {"start text", {{"fog_start", "near"}}, "m.glb: `fog_start` must be a number, got \"near\""},
        {"negative start", {{"fog_start", -1}}, "m.glb: `fog_start` must not be negative, got -1"},
        {"start at end",
         {{"fog_start", 100}},
         "m.glb: `fog_end` (100) must be further than `fog_start` (100)"},
        {"no density", {{"fog_density", 0}}, "m.glb: `fog_density` runs above 0 up to 1, got 0"},
    };
    for (const Case& c : cases) {
        json extras = whole;
        extras.update(c.change);
        auto fog = fog_from_gltf(map_with_extras(extras), "m.glb");
        if (c.message.empty()) {
            ASSERT_TRUE(fog && *fog) << c.what;
            EXPECT_EQ(**fog, (MapFog{{0.5f, 0.5f, 0.5f}, 10.0f, 100.0f, 1.0f})) << c.what;
        } else {
            ASSERT_FALSE(fog) << c.what;
            EXPECT_EQ(fog.error().message, c.message) << c.what;
        }
    }
    EXPECT_EQ(fog_from_gltf(map_with_extras({{"fog_color", {1, 1, 1}}}), "m.glb").error().message,
              "m.glb: fog needs all of fog_color, fog_start, fog_end, fog_density but the scene has only "
              "fog_color");
    EXPECT_FALSE(fog_from_gltf(map_with_extras({{"x", 1}}), "m.glb").value());
    EXPECT_FALSE(fog_from_gltf(map_with_extras(json::array()), "m.glb").value());
}

int byte_of(float encoded) {
    return static_cast<int>(std::lround(std::clamp(encoded, 0.0f, 1.0f) * 255.0f));
}

TEST(ScenerySky, ShadingOfTheDefaultSky) {
    const Sky sky = Sky::default_sky();
    const SkyShading shade = sky.shading(std::nullopt, {1.0f, 0.96f, 0.88f});
    const std::array<int, 3> expected{69, 79, 93};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(byte_of(shade.ambient[i]), expected[i], 1) << i;
    EXPECT_NEAR(shade.haze_power, 11.49f, 0.01f);
    EXPECT_EQ(shade.sun_color, (Rgb{1.0f, 0.96f, 0.88f}));
    EXPECT_EQ(shade.haze_color, shade.horizon);
    EXPECT_FLOAT_EQ(shade.cloud_speed, 0.005f);
    EXPECT_FLOAT_EQ(shade.zenith[0], srgb_to_linear(0.25f));
}

TEST(ScenerySky, ShadingEdges) {
    Sky sky = Sky::default_sky();
    EXPECT_EQ(sky.shading(std::nullopt, {0, 0, 0}).sun_color, (Rgb{1, 1, 1}));
    EXPECT_EQ(sky.shading(std::nullopt, {2, 1, 0}).sun_color, (Rgb{1, 0.5f, 0}));
    EXPECT_EQ(sky.shading(std::nullopt, {NAN, 2, 1}).sun_color, (Rgb{0, 1, 0.5f}));

    const MapFog thick{{0.2f, 0.4f, 0.6f}, 0, 100, 2.0f / 3.0f};
    const SkyShading fogged = sky.shading(thick, {1, 1, 1});
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(fogged.haze_color[i], srgb_to_linear(thick.color[i]));
    const MapFog thin{{0.2f, 0.4f, 0.6f}, 0, 100, 0.2f};
    const SkyShading light = sky.shading(thin, {1, 1, 1});
    const float h = srgb_to_linear(sky.horizon[0]);
    EXPECT_NEAR(light.haze_color[0], h + (srgb_to_linear(0.2f) - h) * 0.3f, 1e-6f);

    sky.clouds = 1.0f;
    sky.cloud_shade = 1.0f;
    EXPECT_EQ(sky.shading(std::nullopt, {1, 1, 1}).ambient, (Rgb{0, 0, 0}));
    sky.haze = 0.0f;
    EXPECT_FLOAT_EQ(sky.shading(std::nullopt, {1, 1, 1}).haze_power, 48.0f);
    sky.haze = 1.0f;
    EXPECT_FLOAT_EQ(sky.shading(std::nullopt, {1, 1, 1}).haze_power, 2.0f);
}

}  // namespace

}  // namespace game::scenery::testing_sky_test
