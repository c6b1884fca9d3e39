// What the light passes decide about a light before drawing it, by table:
// its reach and marker volume, its scissor rectangle, the level and
// strength of its shadow; the rows the sky cache paints; and which shadow
// renderers a change of quality settings makes again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/ambient_probes.hpp"
#include "kelvane-impl/renderer/deferred_light_renderer.hpp"
#include "kelvane-impl/renderer/light_reach.hpp"
#include "kelvane-impl/renderer/sky_cache.hpp"
#include "kelvane-impl/tests/support/refusing_server.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
namespace source_kind = bundle::light_source_kind;

constexpr std::int32_t view_side = 100;  // px

bundle::LightSource lit_point(glm::vec3 position, float radius, glm::vec3 scale = glm::vec3(1.0f)) {
    bundle::LightSource light;
    light.kind = source_kind::Point{radius, 0.0f};
    light.position = position;
    light.local_scale = scale;
    light.up_vector = glm::vec3(0.0f, 1.0f, 0.0f);
    light.cast_shadows = true;
    return light;
}

// A camera at the origin looking down −Z over a square 90° view.
glm::mat4 square_view_projection() {
    return glm::perspectiveRH_NO(glm::radians(90.0f), 1.0f, 0.1f, 100.0f) *
           glm::lookAtRH(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
}

std::optional<LightReach> reach_of(const bundle::LightSource& light) {
    const auto shape = light_shape(light, QualitySettings{});
    EXPECT_TRUE(shape.has_value());
    return light_reach(*shape, light.position, square_view_projection(), glm::vec3(0.0f), view_side,
                       view_side);
}

TEST(LightShape, ReachAndVolumeFollowTheLargestScaleComponent) {
    const auto shape = light_shape(lit_point(glm::vec3(0.0f), 10.0f, {1.0f, 2.0f, 1.0f}), QualitySettings{});
    ASSERT_TRUE(shape.has_value());
    EXPECT_FLOAT_EQ(shape->bounding_radius, 20.0f);  // also the pass's lightRadius
    for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(shape->volume_scale[axis], 21.0f) << axis;

    // A component that is not a number is passed over.
    EXPECT_FLOAT_EQ(largest_scale_component({std::nanf(""), 3.0f, 2.0f}), 3.0f);

    // A spot's cone is marked a little wider than it shines, and as deep as
    // its scaled reach.
    bundle::LightSource spot = lit_point(glm::vec3(0.0f), 0.0f, {1.0f, 1.0f, 3.0f});
    spot.kind = source_kind::Spot{glm::radians(60.0f), glm::radians(40.0f), 5.0f, 0.0f, std::nullopt};
    const auto cone = light_shape(spot, QualitySettings{});
    ASSERT_TRUE(cone.has_value());
    EXPECT_FLOAT_EQ(cone->bounding_radius, 15.0f);
    EXPECT_FLOAT_EQ(cone->volume_scale.y, 1.05f * 15.0f);
    EXPECT_NEAR(cone->volume_scale.x, std::tan(glm::radians(32.0f)) / 0.49988979f * 15.0f, 1e-4f);

    bundle::LightSource other = lit_point(glm::vec3(0.0f), 1.0f);
    other.kind = source_kind::Other{};
    EXPECT_FALSE(light_shape(other, QualitySettings{}).has_value());
}

TEST(LightReach, ScissorRectanglesByTable) {
    using kg::ScissorBox;
    const struct {
        const char* what;
        bundle::LightSource light;
        std::optional<LightReach> reach;
    } cases[] = {
        {"inside the sphere: the whole view", lit_point({0.0f, 0.0f, -2.0f}, 5.0f), LightReach::whole_view()},
        {"cube partly behind the observer: the whole view", lit_point({3.0f, 0.0f, 0.0f}, 1.0f),
         LightReach::whole_view()},
        {"cube wholly behind: nothing", lit_point({0.0f, 0.0f, 5.0f}, 1.0f), std::nullopt},
        {"off to the side: nothing", lit_point({-30.0f, 0.0f, -5.0f}, 1.0f), std::nullopt},
        {"covering the view: clamped to it", lit_point({0.0f, 0.0f, -3.0f}, 2.9f),
         LightReach{ScissorBox{0, 0, view_side, view_side}}},
        // Corners span x from −11/9 to −9/11 of the view and y ±1/9: cut at
        // the left edge, widened by a pixel on every other side.
        {"touching the left edge", lit_point({-10.0f, 0.0f, -10.0f}, 1.0f),
         LightReach{ScissorBox{0, 43, 11, 14}}},
    };
    for (const auto& c : cases) EXPECT_EQ(reach_of(c.light), c.reach) << c.what;

    bundle::LightSource sun = lit_point({0.0f, 0.0f, 50.0f}, 0.0f);
    sun.kind = source_kind::Directional{};
    EXPECT_EQ(reach_of(sun), LightReach::whole_view());
}

TEST(LightReach, ClipSetsTheScissorAndNothingElse) {
    kg::DrawParameters parameters;
    parameters.depth_write = false;
    EXPECT_FALSE(LightReach::whole_view().clip(parameters).has_value());
    const auto clipped = LightReach{kg::ScissorBox{1, 2, 3, 4}}.clip(parameters);
    ASSERT_TRUE(clipped.has_value());
    kg::DrawParameters expected = parameters;
    expected.scissor_box = kg::ScissorBox{1, 2, 3, 4};
    EXPECT_EQ(*clipped, expected);
}

TEST(LightReach, SphereAgainstTheFrustum) {
    const auto frustum = kelvane_math::Frustum::from_view_projection_matrix(square_view_projection());
    ASSERT_TRUE(frustum.has_value());
    EXPECT_TRUE(sphere_in_frustum(*frustum, {0.0f, 0.0f, -10.0f}, 1.0f));
    EXPECT_TRUE(sphere_in_frustum(*frustum, {0.0f, 0.0f, 0.5f}, 1.0f));  // cut by the near plane
    EXPECT_FALSE(sphere_in_frustum(*frustum, {0.0f, 0.0f, 5.0f}, 1.0f));
    EXPECT_FALSE(sphere_in_frustum(*frustum, {0.0f, 0.0f, -200.0f}, 1.0f));
}

TEST(LightShadow, LevelStrengthAndWhetherAMapIsDrawn) {
    QualitySettings quality;
    quality.point_shadows_distance = 15.0f;
    const auto near_light = *light_shape(lit_point({0.0f, 0.0f, 0.0f}, 1.0f), quality);
    const auto inside = *light_shape(lit_point({0.0f, 0.0f, 0.0f}, 12.0f), quality);
    const struct {
        const char* what;
        const LightShape& shape;
        float distance;
        std::size_t level;
    } levels[] = {
        {"near", near_light, 2.0f, 0},
        {"exactly a fifth of the shadow distance", near_light, 3.0f, 2},
        {"between a fifth and two fifths", near_light, 4.0f, 1},
        {"far", near_light, 10.0f, 2},
        {"the observer inside the sphere, far beyond a fifth", inside, 10.0f, 0},
    };
    for (const auto& c : levels) EXPECT_EQ(shadow_resolution_index(c.shape, c.distance), c.level) << c.what;

    quality.point_shadows_distance = 40.0f;
    quality.point_shadows_fade_range = 10.0f;
    const bundle::LightSource light = lit_point({0.0f, 0.0f, 0.0f}, 1.0f);
    const auto shape = *light_shape(light, quality);
    EXPECT_FLOAT_EQ(shadow_alpha(shape, 30.0f), 1.0f);
    EXPECT_FLOAT_EQ(shadow_alpha(shape, 35.0f), 0.5f);
    EXPECT_FLOAT_EQ(shadow_alpha(shape, 40.0f), 0.0f);
    EXPECT_TRUE(casts_shadow_map(shape, light, quality, 40.0f, true));
    EXPECT_FALSE(casts_shadow_map(shape, light, quality, 40.5f, true));

    // A reach the shadow views' near plane makes degenerate gets no map, so
    // its pass is told it has none.
    const bundle::LightSource tiny = lit_point({0.0f, 0.0f, 0.0f}, 0.01f);
    EXPECT_FALSE(casts_shadow_map(*light_shape(tiny, quality), tiny, quality, 1.0f, true));

    // The sun casts its cascades for cameras only, and only with cascades on.
    bundle::LightSource sun = lit_point({0.0f, 0.0f, 0.0f}, 0.0f);
    sun.kind = source_kind::Directional{};
    const auto sun_shape = *light_shape(sun, quality);
    EXPECT_TRUE(casts_shadow_map(sun_shape, sun, quality, 1e6f, true));
    EXPECT_FALSE(casts_shadow_map(sun_shape, sun, quality, 0.0f, false));
    quality.csm_enabled = false;
    EXPECT_FALSE(casts_shadow_map(sun_shape, sun, quality, 0.0f, true));
}

TEST(LightColour, ChannelsAsLinearLight) {
    const glm::vec4 c = linear_light_color({255, 128, 0, 51});
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, std::pow(128.0f / 255.0f, 2.2f), 1e-6f);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 0.2f);
    bundle::LightSource light;
    light.up_vector = glm::vec3(0.0f);
    EXPECT_EQ(light_direction(light), glm::vec3(0.0f, 0.0f, 1.0f));
    light.up_vector = glm::vec3(0.0f, 3.0f, 0.0f);
    EXPECT_EQ(light_direction(light), glm::vec3(0.0f, 1.0f, 0.0f));
}

TEST(SkyCacheRows, BandsFollowThePhaseOfTheClock) {
    using sky_cache::RowStrip;
    constexpr std::uint32_t h = 256;
    const struct {
        const char* what;
        float last_clock, clock;
        std::uint32_t cursor;
        bool fresh;
        std::optional<RowStrip> first, second;
    } cases[] = {
        {"a quarter period on", 1.0f, 1.5f, 64, false, RowStrip{64, 32}, std::nullopt},
        {"wrapping past the top", 3.9f, 4.1f, 249, false, RowStrip{249, 7}, RowStrip{0, 6}},
        {"unchanged", 1.5f, 1.5f, 96, false, std::nullopt, std::nullopt},
        {"backwards: every row from the phase", 2.0f, 1.0f, 128, false, RowStrip{64, 192}, RowStrip{0, 64}},
        {"a whole period on: every row", 1.0f, 5.0f, 64, false, RowStrip{64, 192}, RowStrip{0, 64}},
        {"a fresh target: every row", 0.0f, 0.0f, 0, true, RowStrip{0, 256}, std::nullopt},
    };
    for (const auto& c : cases) {
        const sky_cache::RowPlan plan =
            sky_cache::plan_rows(c.clock, c.last_clock, 4.0f, h, c.cursor, c.fresh);
        const auto [first, second] = sky_cache::strips(plan, h);
        EXPECT_EQ(first, c.first) << c.what;
        EXPECT_EQ(second, c.second) << c.what;
    }
    EXPECT_EQ(sky_cache::plan_rows(1.5f, 1.0f, 4.0f, h, 64, false).row, 96u);
    // A negative clock has a phase in [0, 1); refresh 0 acts as 0.001 s.
    EXPECT_EQ(sky_cache::plan_rows(-1.0f, -1.0f, 4.0f, h, 0, true).row, 192u);
    EXPECT_EQ(sky_cache::plan_rows(0.0005f, 0.0f, 0.0f, h, 0, false).row, 128u);
    // A zero height is one row.
    EXPECT_EQ(sky_cache::plan_rows(1.0f, 0.0f, 4.0f, 0, 0, true).count, 1u);
}

TEST(ProbeState, TheLineComesOnTheFirstRenderAndThenOnlyWhenAFlagChanges) {
    scene::Scene scene;
    scene.hdri_probe_geometries = {
        scene::HdriProbeGeometry{{-1.0f, 0.0f, -2.0f}, {1.0f, 3.0f, 2.0f}, {0.0f, 1.5f, 0.25f}},
        std::nullopt};
    scene.active_hdri_probes = {0, std::nullopt};
    const auto first = probe_state_change(probe_boxes(scene), 0.5f);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first,
              "AMBIENT_LIGHT: parallax slot0=true slot1=false blend=0.50 box1_min=[0.00,0.00,0.00] "
              "box1_max=[0.00,0.00,0.00] center1=[0.00,0.00,0.00]");
    EXPECT_FALSE(probe_state_change(probe_boxes(scene), 0.5f).has_value());
    EXPECT_FALSE(probe_state_change(probe_boxes(scene), 0.8f).has_value()) << "the blend alone is no change";

    // A slot naming an absent geometry, or one past the list, has no parallax.
    scene.active_hdri_probes = {0, 1};
    EXPECT_FALSE(probe_state_change(probe_boxes(scene), 0.5f).has_value());
    scene.active_hdri_probes = {0, 7};
    EXPECT_EQ(probe_boxes(scene)[1].parallax, 0.0f);

    scene.active_hdri_probes = {std::nullopt, 0};
    const auto second = probe_state_change(probe_boxes(scene), 1.0f);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second,
              "AMBIENT_LIGHT: parallax slot0=false slot1=true blend=1.00 box1_min=[-1.00,0.00,-2.00] "
              "box1_max=[1.00,3.00,2.00] center1=[0.00,1.50,0.25]");
}

std::vector<std::string> texture_names(const kg::testing::RecordingServer& server, std::size_t from) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < server.textures.size(); ++i) out.push_back(server.textures[i].name);
    return out;
}

// Every shadow map 16 texels: quick to make on the recording server.
QualitySettings small_shadow_maps() {
    QualitySettings quality;
    quality.point_shadow_map_size = 16;
    quality.spot_shadow_map_size = 16;
    quality.csm_shadow_map_size = 16;
    return quality;
}

TEST(QualityChange, ShadowRenderersAreMadeAgainOnlyWhenTheirSizeOrPrecisionChanged) {
    using P = ShadowMapPrecision;
    const std::vector<std::string> spot(3, "SpotShadowMapCascade");
    const struct {
        const char* what;
        std::function<void(QualitySettings&)> change;
        std::vector<std::string> made;
    } cases[] = {
        {"the same settings", [](QualitySettings&) {}, {}},
        {"only use_fxaa", [](QualitySettings& q) { q.use_fxaa = !q.use_fxaa; }, {}},
        {"only the ambient occlusion radius", [](QualitySettings& q) { q.ssao_radius = -1.0f; }, {}},
        {"a new spot size", [](QualitySettings& q) { q.spot_shadow_map_size = 256; }, spot},
        {"a new spot precision", [](QualitySettings& q) { q.spot_shadow_map_precision = P::Half; }, spot},
        {"a new cascade size", [](QualitySettings& q) { q.csm_shadow_map_size = 256; },
         std::vector<std::string>(3, "CsmCascadeTexture")},
    };
    for (const auto& c : cases) {
        const auto shared = std::make_shared<kg::testing::RecordingServer>();
        kg::testing::RecordingServer& server = *shared;
        QualitySettings quality = small_shadow_maps();
        auto lighting = DeferredLightRenderer::create(server, quality);
        ASSERT_TRUE(lighting.has_value()) << c.what;
        const std::size_t before = server.textures.size();
        c.change(quality);
        ASSERT_TRUE(lighting->apply_quality_settings(server, quality).has_value()) << c.what;
        EXPECT_EQ(texture_names(server, before), c.made) << c.what;
        EXPECT_EQ(lighting->spot_shadow_renderer.size(), quality.spot_shadow_map_size) << c.what;
        EXPECT_EQ(lighting->csm_renderer.size(), quality.csm_shadow_map_size) << c.what;
    }
}

TEST(QualityChange, AFailingPointRendererComesBackAndTheOldOnesStay) {
    const auto shared = std::make_shared<kg::testing::RecordingServer>();
    kg::testing::RecordingServer& recording = *shared;
    QualitySettings quality = small_shadow_maps();
    auto lighting = DeferredLightRenderer::create(recording, quality);
    ASSERT_TRUE(lighting.has_value());

    // How many creations one spot renderer takes: the point renderer's
    // first creation is the one after them.
    kelvane_impl::testing::NthRefusingServer counting(recording, 0);
    ASSERT_TRUE(shadow::SpotShadowMapRenderer::create(counting, 8, ShadowMapPrecision::Full).has_value());

    const kg::GpuTexture old_point = lighting->point_shadow_renderer.cascade_texture(0);
    const kg::GpuTexture old_cascade = lighting->csm_renderer.cascades()[0].texture();
    quality.spot_shadow_map_size = 8;
    quality.point_shadow_map_size = 8;
    quality.csm_shadow_map_size = 8;
    kelvane_impl::testing::NthRefusingServer refusing(recording, counting.creations + 1);
    const auto applied = lighting->apply_quality_settings(refusing, quality);
    ASSERT_FALSE(applied.has_value());
    EXPECT_NE(applied.error().to_string().find(fmt::format("creation {} refused", counting.creations + 1)),
              std::string::npos)
        << applied.error().to_string();
    EXPECT_EQ(lighting->spot_shadow_renderer.size(), 8u);
    EXPECT_EQ(lighting->point_shadow_renderer.size(), 16u);
    EXPECT_EQ(lighting->point_shadow_renderer.cascade_texture(0), old_point);
    EXPECT_EQ(lighting->csm_renderer.size(), 16u);
    EXPECT_EQ(lighting->csm_renderer.cascades()[0].texture(), old_cascade);
}

}  // namespace
}  // namespace kelvane_impl::renderer
