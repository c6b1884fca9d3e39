// Lit scene frames on a real GL context (a private Xvfb with Mesa): a grey
// ground and a cube under a sun, a spot and a point light, each drawn by the
// renderer's deferred lighting into its HDR frame and encoded to sRGB, and
// checked against golden pictures and against pixels named by where they
// lie: ground the cube shades must stay well below the same ground lit.
// Also the lighting counters of a mixed set of lights and the hand-off of
// the ambient occlusion radius when the quality settings change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/renderer/lit_stage.hpp"
#include "kelvane-impl/renderer/ssao/ssao_renderer.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/light/spot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-impl/tests/support/tracing_server.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using kelvane_core::color::Color;
using kelvane_core::testing::StdoutCapture;
using kelvane_impl::testing::matches_golden_picture;
using kelvane_impl::testing::TracingServer;
using namespace renderer::testing;
using scene::light::BaseLightBuilder;

constexpr glm::uvec2 lit_frame_size{256, 256};
constexpr glm::vec3 lit_eye{0.0f, 8.0f, 10.0f};

// The test scene: a 20 m grey ground with a 1.5 m cube on its middle,
// under the built-in sky. `sky_lit`: the sky lights it too; else only a dim
// ambient colour does, so that what a light adds stands out.
scene::Scene ground_and_cube(bool sky_lit = false) {
    scene::Scene scene = scene::Scene::create();
    set_options(scene, [sky_lit](scene::SceneRenderingOptions& o) {
        o.clear_color = Color{90, 130, 190, 255};
        o.ambient_lighting_color = Color::opaque(60, 60, 60);
        o.environment_lighting_source = sky_lit ? scene::EnvironmentLightingSource::SkyBox
                                                : scene::EnvironmentLightingSource::AmbientColor;
    });
    (void)add_ground(scene, {0, 0, 0}, 20.0f, Color{170, 170, 170, 255});
    (void)add_cube(scene, {0, 0.75f, 0}, Color{200, 70, 60, 255});
    (void)add_camera(scene, lit_eye, {0, 0, 0.5f});
    return scene;
}

// A rotation taking the light's up axis (Y) onto `up`: a spot or the sun
// shines along minus its up axis.
glm::quat up_along(glm::vec3 up) {
    return glm::quat(glm::vec3(0, 1, 0), glm::normalize(up));
}

BaseLightBuilder light_at(glm::vec3 position, glm::quat rotation, bool shadows, bool scatter = false) {
    return std::move(BaseLightBuilder(std::move(placed(position, rotation)).with_cast_shadows(shadows)))
        .with_scatter_enabled(scatter);
}

scene::node::NodeHandle add_sun(scene::Scene& scene, glm::vec3 towards_sun, bool shadows = true) {
    return scene::light::directional::DirectionalLightBuilder(
               light_at({0, 10, 0}, up_along(towards_sun), shadows))
        .build(scene.graph);
}

scene::node::NodeHandle add_point_light(scene::Scene& scene, glm::vec3 at, float radius, bool shadows = true,
                                        bool scatter = false) {
    return scene::light::point::PointLightBuilder(
               std::move(light_at(at, glm::quat(1, 0, 0, 0), shadows, scatter)).with_intensity(2.0f))
        .with_radius(radius)
        .build(scene.graph);
}

scene::node::NodeHandle add_spot_light(scene::Scene& scene, glm::vec3 at, glm::vec3 aim, bool shadows,
                                       std::optional<cache::TextureResource> cookie = std::nullopt) {
    return scene::light::spot::SpotLightBuilder(
               std::move(light_at(at, up_along(at - aim), shadows)).with_intensity(2.0f))
        .with_hotspot_cone_angle(glm::radians(50.0f))
        .with_falloff_angle_delta(glm::radians(20.0f))
        .with_distance(14.0f)
        .with_cookie_texture(std::move(cookie))
        .build(scene.graph);
}

// Cascades small enough for a software rasteriser; spot and point maps as
// the game has them (at this distance both draw their coarsest level).
QualitySettings test_quality() {
    QualitySettings quality;
    quality.csm_shadow_map_size = 1024;
    return quality;
}

class DeferredLightingGl : public ::testing::Test {
protected:
    void SetUp() override {
        KELVANE_REQUIRE_DISPLAY();
        // One kernel and noise for every run: the golden pictures hold the
        // ambient occlusion too.
        ::setenv("KELVANE_SSAO_SEED", "1", 1);
        auto gl = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
        ASSERT_TRUE(gl.has_value()) << gl.error();
        gl_server = *gl;
        server = gl_server;
        make_renderer();
    }

    // A renderer on `server` with the test quality settings. The point
    // shadow maps clear through GL itself, so only frames without them may
    // draw through a server in front of the GL one.
    void make_renderer() {
        renderer.reset();
        auto made = Renderer::create(server, lit_frame_size, manager);
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer.emplace(std::move(*made));
        renderer->back_buffer = screen(*server, lit_frame_size);
        ASSERT_TRUE(renderer->back_buffer);
        ASSERT_TRUE(renderer->set_quality_settings(test_quality()).has_value());
    }

    void TearDown() override {
        renderer.reset();
        server.reset();
        gl_server.reset();
        ::unsetenv("KELVANE_SSAO_SEED");
    }

    void change_quality(const std::function<void(QualitySettings&)>& change) {
        QualitySettings quality = renderer->quality_settings;
        change(quality);
        ASSERT_TRUE(renderer->set_quality_settings(quality).has_value());
    }

    kg::GpuResult<RenderDataContainer*> frame(scene::Scene& scene) {
        return draw_frame(*renderer, handle, scene, manager);
    }

    // Draws the scene and keeps what was read back.
    ::testing::AssertionResult draw(scene::Scene& scene) {
        auto drawn = frame(scene);
        if (!drawn) return ::testing::AssertionFailure() << drawn.error();
        if (*drawn == nullptr) return ::testing::AssertionFailure() << "the scene was skipped";
        container = *drawn;
        auto captured = renderer->read_finished_frame();
        if (!captured) return ::testing::AssertionFailure() << captured.error();
        if (!captured->pixels) return ::testing::AssertionFailure() << "no pixels were read";
        picture = *captured->pixels;
        view_projection = camera_matrix(scene);
        return ::testing::AssertionSuccess();
    }

    static glm::mat4 camera_matrix(const scene::Scene& scene) {
        for (const auto& [h, node] : scene.graph.pool().pairs()) {
            if (const auto* camera = node.cast<scene::camera::Camera>())
                return camera->view_projection_matrix();
        }
        return glm::mat4(1.0f);
    }

    RenderDataContainer* container_of_scene() { return &renderer->scene_data.at(handle).own_container; }

    ::testing::AssertionResult looks_like(const char* golden) const {
        return matches_golden_picture(golden, picture, lit_frame_size.x, lit_frame_size.y);
    }

    // The red + green + blue of the pixel that shows `world` (rows from the
    // bottom, as read back).
    int brightness_at(glm::vec3 world) const {
        const glm::ivec3 c = colour_at(world);
        return c.r + c.g + c.b;
    }

    // The byte offset of the pixel that shows `world`.
    std::size_t pixel_of(glm::vec3 world) const {
        const glm::vec4 clip = view_projection * glm::vec4(world, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        const auto x = static_cast<std::size_t>((ndc.x * 0.5f + 0.5f) * float(lit_frame_size.x));
        const auto y = static_cast<std::size_t>((ndc.y * 0.5f + 0.5f) * float(lit_frame_size.y));
        EXPECT_LT(x, lit_frame_size.x);
        EXPECT_LT(y, lit_frame_size.y);
        return 4 * (std::min<std::size_t>(y, lit_frame_size.y - 1) * lit_frame_size.x +
                    std::min<std::size_t>(x, lit_frame_size.x - 1));
    }

    // The red, green and blue of the pixel that shows `world`.
    glm::ivec3 colour_at(glm::vec3 world) const {
        const std::size_t at = pixel_of(world);
        return {picture[at], picture[at + 1], picture[at + 2]};
    }

    // Ground in the cube's shade against the same ground in the light.
    void expect_shade(glm::vec3 shaded, glm::vec3 lit) const {
        const int dark = brightness_at(shaded);
        const int bright = brightness_at(lit);
        EXPECT_GT(bright, 60) << "the lit ground is lit";
        EXPECT_LE(2 * dark, bright) << "shaded " << dark << " against lit " << bright;
    }

    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> gl_server;
    std::shared_ptr<kg::GraphicsServer> server;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    std::optional<Renderer> renderer;
    const SceneHandle handle{0, 1};
    RenderDataContainer* container = nullptr;
    std::vector<std::uint8_t> picture;
    glm::mat4 view_projection{1.0f};
};

TEST_F(DeferredLightingGl, EachKindOfLightAndShadowMapIsCounted) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    (void)add_point_light(scene, {3, 2, 2}, 6.0f, true);
    (void)add_point_light(scene, {-3, 2, 2}, 6.0f, true);
    (void)add_point_light(scene, {0, 2, -3}, 6.0f, false);
    (void)add_spot_light(scene, {0, 5, 4}, {0, 0, 0}, false);
    (void)add_sun(scene, {1, 1, 0.3f});
    // Behind the camera: neither drawn nor shadowed.
    (void)add_point_light(scene, {0, 2, 40}, 6.0f, true);
    ASSERT_TRUE(draw(scene));
    LightingStatistics want;
    want.point_lights = 3;
    want.point_shadow_maps = 2;
    want.spot_lights = 1;
    want.spot_shadow_maps = 0;
    want.directional_lights = 1;
    want.cascaded_shadow_maps = 1;
    EXPECT_EQ(container->statistics.lighting, want);
    EXPECT_EQ(renderer->statistics.counters.lighting, want);
}

TEST_F(DeferredLightingGl, ASecondShadowingSunDrawsTheCascadesAgainAndItsRecordWins) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    const auto with_bias = [&](glm::vec3 towards, float bias) {
        const auto node = add_sun(scene, towards);
        auto* sun = scene.graph[node].cast_mut<scene::light::directional::DirectionalLight>();
        scene::light::directional::CsmOptions options = *sun->csm_options;
        options.shadow_bias = bias;
        (void)sun->set_csm_options(options);
    };
    with_bias({1, 1, 0}, 0.001f);
    with_bias({-1, 2, 0}, 0.002f);
    ASSERT_TRUE(draw(scene));
    EXPECT_EQ(container->statistics.lighting.directional_lights, 2u);
    EXPECT_EQ(container->statistics.lighting.cascaded_shadow_maps, 2u);
    const DeferredLightRenderer* lighting = deferred_light_renderer_of(*renderer->stages.lighting);
    ASSERT_NE(lighting, nullptr);
    ASSERT_TRUE(lighting->sun_shadow.has_value());
    EXPECT_FLOAT_EQ(lighting->sun_shadow->shadow_bias, 0.002f);
    EXPECT_TRUE(lighting->sun_shadow->shadows_enabled);
    EXPECT_EQ(lighting->sun_shadow->view_projection_matrices[0],
              lighting->csm_renderer.cascades()[0].view_proj_matrix);
}

TEST_F(DeferredLightingGl, ACamerasFrameKeepsItsAlphaOnlyProbeFacesStoreDistances) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    ASSERT_TRUE(draw(scene));
    const auto rgba = container->ldr_scene_frame->read_pixels(kg::ReadTarget::color(0));
    ASSERT_TRUE(rgba.has_value());
    ASSERT_EQ(rgba->size(), std::size_t(4) * lit_frame_size.x * lit_frame_size.y);
    std::size_t opaque = 0;
    for (std::size_t at = 3; at < rgba->size(); at += 4) opaque += (*rgba)[at] == 255 ? 1 : 0;
    // Ground 10 m away would store about 0.4 were its distance written.
    EXPECT_EQ(opaque, std::size_t(lit_frame_size.x) * lit_frame_size.y);
}

TEST_F(DeferredLightingGl, TheAmbientOcclusionRadiusIsHandedToEveryViewAsItsMagnitude) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    ASSERT_TRUE(draw(scene));
    const auto* ssao =
        dynamic_cast<const ssao::ScreenSpaceAmbientOcclusionRenderer*>(container->ssao_renderer.get());
    ASSERT_NE(ssao, nullptr);
    EXPECT_FLOAT_EQ(ssao->radius(), 0.5f);
    const DeferredLightRenderer* lighting = deferred_light_renderer_of(*renderer->stages.lighting);
    ASSERT_NE(lighting, nullptr);
    const kg::GpuTexture spot_map = lighting->spot_shadow_renderer.cascade_texture(0);
    change_quality([](QualitySettings& q) { q.ssao_radius = -1.0f; });
    EXPECT_FLOAT_EQ(ssao->radius(), 1.0f);
    EXPECT_EQ(lighting->spot_shadow_renderer.cascade_texture(0), spot_map) << "no shadow renderer is remade";
    change_quality([](QualitySettings& q) { q.ssao_radius = 2.5f; });
    EXPECT_FLOAT_EQ(ssao->radius(), 2.5f);
}

TEST_F(DeferredLightingGl, TheSunShadesTheGroundBehindTheCubeSoftlyAndHard) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    // Low in the east: the cube's shadow falls 1.5 m west of it.
    (void)add_sun(scene, {1, 1, 0});
    const glm::vec3 shaded{-1.7f, 0, 0};
    const glm::vec3 lit{-1.7f, 0, 2.5f};
    ASSERT_TRUE(draw(scene));
    EXPECT_TRUE(looks_like("lighting_sun_soft_shadow"));
    expect_shade(shaded, lit);

    change_quality([](QualitySettings& q) { q.csm_soft_shadows = false; });
    ASSERT_TRUE(draw(scene));
    EXPECT_TRUE(looks_like("lighting_sun_hard_shadow"));
    expect_shade(shaded, lit);
}

TEST_F(DeferredLightingGl, ASpotCastsTheCubesShadowAndProjectsItsCookie) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    // Four tints, all bright, so the shade test holds wherever it falls.
    const auto cookie = cache::testing::texture_resource(cache::testing::texture_2x2(
        {255, 255, 255, 255, 255, 220, 170, 255, 170, 220, 255, 255, 255, 255, 255, 255}));
    // Behind the cube, above it: its shadow falls towards the camera. The
    // light stands 13.6 m from the camera, before the shadows fade out.
    (void)add_spot_light(scene, {0, 4, -3}, {0, 0, 1}, true, cookie);
    ASSERT_TRUE(draw(scene));
    EXPECT_TRUE(looks_like("lighting_spot_shadow_cookie"));
    // Right in front of the cube's foot, and as far in front 2.2 m aside.
    expect_shade({0, 0, 1.2f}, {2.2f, 0, 1.2f});
}

TEST_F(DeferredLightingGl, ASpotWithoutAShadowStillProjectsItsCookie) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    const auto node = add_spot_light(scene, {0, 4, -3}, {0, 0, 1}, false);
    const glm::vec3 lit{2.2f, 0, 1.2f};
    ASSERT_TRUE(draw(scene));
    const int plain = brightness_at(lit);
    // A green cookie: the lit ground turns green, and darker.
    auto* spot = scene.graph[node].cast_mut<scene::light::spot::SpotLight>();
    ASSERT_NE(spot, nullptr);
    (void)spot->set_cookie_texture(cache::testing::texture_resource(cache::testing::texture_2x2(
        {40, 255, 40, 255, 40, 255, 40, 255, 40, 255, 40, 255, 40, 255, 40, 255})));
    ASSERT_TRUE(draw(scene));
    EXPECT_EQ(container->statistics.lighting.spot_shadow_maps, 0u);
    EXPECT_LT(brightness_at(lit), plain);
    const glm::ivec3 green = colour_at(lit);
    EXPECT_GT(green.g, green.r + 20) << "green over red";
}

TEST_F(DeferredLightingGl, ALightTheQueryFindsHiddenAddsNoLightButStillScatters) {
    if (!server) GTEST_SKIP();
    const auto traced = std::make_shared<TracingServer>(gl_server);
    server = traced;
    make_renderer();
    change_quality([](QualitySettings& q) { q.use_light_occlusion_culling = true; });
    scene::Scene scene = ground_and_cube();
    // A small light in the air: no surface lies inside its volume.
    (void)add_point_light(scene, {0, 5, 3}, 0.5f, false, true);
    bool skipped = false;
    // The first query's answer reaches the cache after a frame or a few.
    for (int i = 0; i < 8 && !skipped; ++i) {
        traced->scopes.clear();
        ASSERT_TRUE(draw(scene));
        const bool drawn = container->statistics.lighting.point_lights == 1;
        if (i == 0) {
            EXPECT_TRUE(drawn) << "undecided in the first frame: drawn";
        }
        skipped = !drawn;
        EXPECT_NE(std::find(traced->scopes.begin(), traced->scopes.end(), "LightVolume"),
                  traced->scopes.end())
            << "frame " << i << " scatters";
        server->finish();
    }
    EXPECT_TRUE(skipped) << "found hidden within eight frames";
}

TEST_F(DeferredLightingGl, APointLightCastsTheCubesShadowAndItsOccluderBoxsTowardsTheCamera) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube();
    const glm::vec3 light{1.5f, 2.5f, -2.0f};
    const auto node = add_point_light(scene, light, 10.0f, true);
    // An occluder box (no geometry, the light's own blocker) of 0.6 m
    // halfway from the light to the ground at (1.5, 0, 2.5), beside the cube.
    auto* point = scene.graph[node].cast_mut<scene::light::point::PointLight>();
    ASSERT_NE(point, nullptr);
    point->base_light.set_occluders({scene::light::LightOccluder{
        node, glm::scale(glm::translate(glm::mat4(1.0f), {0.0f, -1.25f, 2.25f}), glm::vec3(0.3f)),
        scene::light::LightOccluderShape::Box}});
    ASSERT_TRUE(draw(scene));
    EXPECT_TRUE(looks_like("lighting_point_shadow_occluder"));
    // Both ground points are 4.86 m from the light; only one lies behind
    // the cube.
    expect_shade({-1.0f, 0, 1.33f}, {4.0f, 0, 1.33f});
    // 5.15 m from the light, behind the occluder box.
    expect_shade({1.5f, 0, 2.5f}, {4.0f, 0, 1.33f});
}

// What a light makes of flat ground and of a cube's foot, read against the
// same frame without the light's shadow and without the light at all. The
// lights keep their kinds' own default biases.
enum class ShadowLight { Point, Spot, SoftSun, HardSun };

struct ShadowCase {
    const char* name;
    ShadowLight light;
};

constexpr ShadowCase shadow_cases[] = {
    {"a point light", ShadowLight::Point},
    {"a spot light", ShadowLight::Spot},
    {"the sun, soft", ShadowLight::SoftSun},
    {"the sun, hard", ShadowLight::HardSun},
};

class ShadowReceivers : public DeferredLightingGl {
protected:
    // The ground, the cube when asked, and the case's light when asked, its
    // shadow on or off. Every light stands behind the cube as the camera
    // sees it, so its shadow falls towards the camera; the point light
    // reaches ground it meets at a grazing angle, in its coarsest cube.
    scene::Scene receiver_scene(ShadowLight light, bool cube, bool lit, bool shadows) {
        scene::Scene scene = scene::Scene::create();
        set_options(scene, [](scene::SceneRenderingOptions& o) {
            o.clear_color = Color{90, 130, 190, 255};
            o.ambient_lighting_color = Color::opaque(60, 60, 60);
            o.environment_lighting_source = scene::EnvironmentLightingSource::AmbientColor;
        });
        (void)add_ground(scene, {0, 0, 0}, 20.0f, Color{170, 170, 170, 255});
        if (cube) (void)add_cube(scene, {0, 0.75f, 0}, Color{200, 70, 60, 255});
        (void)add_camera(scene, lit_eye, {0, 0, 0.5f});
        if (!lit) return scene;
        if (light == ShadowLight::Point) {
            (void)scene::light::point::PointLightBuilder(
                std::move(light_at({0, 2.5f, -2.0f}, glm::quat(1, 0, 0, 0), shadows)).with_intensity(2.0f))
                .with_radius(12.0f)
                .build(scene.graph);
        } else if (light == ShadowLight::Spot) {
            (void)add_spot_light(scene, {0, 4, -3}, {0, 0, 1}, shadows);
        } else {
            // Low, 24 degrees up: a higher sun shows no acne even unmended.
            (void)add_sun(scene, {0.5f, 0.5f, -1}, shadows);
        }
        return scene;
    }

    // The frame of the scene as read back.
    std::vector<std::uint8_t> picture_of(ShadowLight light, bool cube, bool lit, bool shadows) {
        if (light == ShadowLight::HardSun) {
            change_quality([](QualitySettings& q) { q.csm_soft_shadows = false; });
        }
        scene::Scene scene = receiver_scene(light, cube, lit, shadows);
        EXPECT_TRUE(draw(scene));
        return picture;
    }

    // The scene without the light, with it unshadowed and with its shadow.
    struct Frames {
        std::vector<std::uint8_t> dark, unshadowed, shadowed;
    };
    Frames frames_of(ShadowLight light, bool cube) {
        return {picture_of(light, cube, false, false), picture_of(light, cube, true, false),
                picture_of(light, cube, true, true)};
    }
};

int largest_drop(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to, std::size_t at) {
    int drop = 0;
    for (std::size_t c = 0; c < 3; ++c) drop = std::max(drop, int(from[at + c]) - int(to[at + c]));
    return drop;
}

TEST_F(ShadowReceivers, FlatGroundIsLitAsIfItCastNoShadowOnItself) {
    if (!server) GTEST_SKIP();
    for (const ShadowCase& c : shadow_cases) {
        SCOPED_TRACE(c.name);
        const Frames frames = frames_of(c.light, false);
        const auto& dark = frames.dark;
        const auto& unshadowed = frames.unshadowed;
        const auto& shadowed = frames.shadowed;
        std::size_t lit = 0;
        std::size_t acne = 0;
        for (std::size_t at = 0; at < unshadowed.size(); at += 4) {
            if (largest_drop(unshadowed, dark, at) <= 2) continue;  // the light adds nothing here
            ++lit;
            if (largest_drop(unshadowed, shadowed, at) > 2) ++acne;
        }
        EXPECT_GT(lit, unshadowed.size() / 4 / 4) << "the light reaches a good part of the ground";
        EXPECT_LT(double(acne), 0.005 * double(lit)) << acne << " of " << lit << " lit pixels are darkened";
    }
}

TEST_F(ShadowReceivers, TheCubesShadowStartsAtItsFoot) {
    if (!server) GTEST_SKIP();
    for (const ShadowCase& c : shadow_cases) {
        SCOPED_TRACE(c.name);
        const Frames frames = frames_of(c.light, true);
        const auto& dark = frames.dark;
        const auto& unshadowed = frames.unshadowed;
        const auto& shadowed = frames.shadowed;
        // Along the ground from the cube's middle towards the camera: past
        // the cube's last pixel its shadow is the next pixel but two at most.
        const auto is_cube = [&](std::size_t at) {
            return int(unshadowed[at]) > 2 * int(unshadowed[at + 1]) + 10;
        };
        const auto in_shadow = [&](std::size_t at) {
            const int light_alone = int(unshadowed[at + 1]) - int(dark[at + 1]);
            const int left = int(shadowed[at + 1]) - int(dark[at + 1]);
            return light_alone > 10 && 2 * left < light_alone;
        };
        glm::vec2 last_cube{0.0f};
        glm::vec2 first_shadow{0.0f};
        bool on_cube = false;
        bool shadow_found = false;
        std::size_t shadowed_run = 0;
        for (float z = 0.0f; z < 3.0f && shadowed_run < 8; z += 0.002f) {
            const std::size_t at = pixel_of({0.0f, 0.0f, z});
            const glm::vec2 screen{float(at / 4 % lit_frame_size.x), float(at / 4 / lit_frame_size.x)};
            if (is_cube(at)) {
                last_cube = screen;
                on_cube = true;
                shadow_found = false;
                shadowed_run = 0;
                continue;
            }
            if (!on_cube || !in_shadow(at)) continue;
            if (!shadow_found) first_shadow = screen;
            shadow_found = true;
            ++shadowed_run;
        }
        ASSERT_TRUE(on_cube) << "the walk starts on the cube";
        ASSERT_TRUE(shadow_found) << "the cube casts a shadow towards the camera";
        EXPECT_GE(shadowed_run, 8u) << "the shadow is more than a seam";
        const float gap = glm::length(first_shadow - last_cube) - 1.0f;
        EXPECT_LE(gap, 2.0f) << "the shadow starts " << gap << " px past the cube";
    }
}

TEST_F(DeferredLightingGl, AmbientLightAloneIsDarkenedByOcclusionOnlyWhereTheCubeMeetsTheGround) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    const glm::vec3 corner{0.0f, 0.0f, 0.95f};  // at the cube's foot, facing the camera
    const glm::vec3 open{4.0f, 0.0f, 3.0f};
    ASSERT_TRUE(draw(scene));
    EXPECT_TRUE(looks_like("lighting_ambient_ssao_on"));
    const int occluded_corner = brightness_at(corner);
    const int occluded_open = brightness_at(open);

    change_quality([](QualitySettings& q) { q.use_ssao = false; });
    ASSERT_TRUE(draw(scene));
    EXPECT_TRUE(looks_like("lighting_ambient_ssao_off"));
    EXPECT_LT(occluded_corner, brightness_at(corner)) << "the cube's foot is darker with occlusion";
    EXPECT_NEAR(occluded_open, brightness_at(open), 6) << "open ground is left as it was";
    EXPECT_GT(brightness_at(open), 30) << "the ambient colour lights the ground";
}

// A 4-texel cube of one colour.
cache::TextureResource tinted_cube(Color c) {
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 4 * 4 * 6; ++i) texels.insert(texels.end(), {c.r, c.g, c.b, 255});
    return cache::testing::texture_resource(*kelvane_texture::Texture::from_bytes(
        kelvane_texture::texture_kind::Cube{4}, kelvane_texture::TexturePixelKind::RGBA8, std::move(texels)));
}

// Draw calls of a frame of the scene.
std::uint64_t draws_of(kg::GpuResult<RenderDataContainer*> drawn) {
    EXPECT_TRUE(drawn.has_value() && *drawn != nullptr);
    return drawn && *drawn ? (*drawn)->statistics.geometry.draw_calls : 0;
}

TEST_F(DeferredLightingGl, WithNothingToReflectTheEmptyEnvironmentIsConvolvedOnce) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    (void)scene.set_sky_box(std::nullopt);
    const std::uint64_t first = draws_of(frame(scene));
    const std::uint64_t second = draws_of(frame(scene));
    // Six faces of one level, then the six irradiance faces.
    EXPECT_EQ(first - second, 12u);
    EXPECT_EQ(draws_of(frame(scene)), second);
    EXPECT_EQ(container_of_scene()->convolved_environment.lock(), renderer->resources->environment_dummy);
}

// A reflection probe over the ground; `box` is the side of the box in
// which it is the environment of what stands there.
scene::node::NodeHandle add_reflection_probe(scene::Scene& scene, glm::vec3 at, float box,
                                             scene::probe::UpdateMode mode) {
    return scene.graph.add_node(
        scene::probe::ReflectionProbeBuilder(placed(at, glm::quat(1, 0, 0, 0), glm::vec3(box)))
            .with_resolution(8)
            .with_update_mode(mode)
            .build_node());
}

TEST_F(DeferredLightingGl, ViewsOfOneFrameConvolveEachEnvironmentOnce) {
    if (!server) GTEST_SKIP();
    const auto traced = std::make_shared<TracingServer>(gl_server);
    server = traced;
    struct Case {
        const char* what;
        std::vector<std::pair<glm::vec3, float>> probes;  // where, box side
        std::size_t first_frame;                          // environments convolved
    };
    const std::vector<Case> cases{
        // Twelve probe faces and the camera all want the sky's.
        {"two probes away from the camera", {{{-3, 1, 0}, 1.0f}, {{3, 1, 0}, 1.0f}}, 1},
        // The camera stands in the probe's box: it reflects the probe's
        // cube, the probe's faces the sky.
        {"a probe round the camera", {{{0, 8, 10}, 4.0f}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_renderer();
        scene::Scene scene = ground_and_cube(true);
        for (const auto& [at, box] : c.probes)
            (void)add_reflection_probe(scene, at, box, scene::probe::UpdateMode::Once);
        traced->scopes.clear();
        ASSERT_TRUE(frame(scene).has_value());
        EXPECT_EQ(traced->scopes_starting("EnvironmentMapSpecularConvolution"), c.first_frame);
        EXPECT_EQ(traced->scopes_starting("EnvironmentMapIrradianceConvolution"), c.first_frame);
        traced->scopes.clear();
        ASSERT_TRUE(frame(scene).has_value());
        EXPECT_EQ(traced->scopes_starting("EnvironmentMapSpecularConvolution"), 0u);
    }
}

TEST_F(DeferredLightingGl, AViewFirstLitByASkyBoxCubeConvolvedBeforeTakesItsConvolutions) {
    if (!server) GTEST_SKIP();
    const auto traced = std::make_shared<TracingServer>(gl_server);
    server = traced;
    struct Case {
        const char* what;
        bool first_views;  // else another scene of the built-in sky was drawn before
        bool own_cube;     // the scene's sky box has a cube of its own
        std::size_t convolved;
    };
    const std::vector<Case> cases{
        {"a second scene of the built-in sky box", false, false, 0},
        {"the first scene after the renderer drew its first views", true, false, 0},
        {"a scene whose sky box has a cube of its own", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_renderer();
        if (c.first_views) {
            ASSERT_TRUE(renderer->draw_first_views(manager).has_value());
            EXPECT_TRUE(renderer->scene_data.empty()) << "the first views keep no buffers";
            EXPECT_EQ(renderer->visibility_cache.observer_count(SceneHandle::NONE), 0u);
        } else {
            scene::Scene earlier = ground_and_cube(true);
            ASSERT_TRUE(draw_frame(*renderer, SceneHandle{2, 1}, earlier, manager).has_value());
        }
        scene::Scene scene = ground_and_cube(true);
        if (c.own_cube) (void)scene.set_sky_box(scene::skybox::SkyBoxKind::make_built_in_skybox());
        (void)add_reflection_probe(scene, {3, 1, 0}, 1.0f, scene::probe::UpdateMode::Once);
        traced->scopes.clear();
        ASSERT_TRUE(frame(scene).has_value());
        EXPECT_EQ(traced->scopes_starting("EnvironmentMapSpecularConvolution"), c.convolved);
        EXPECT_EQ(traced->scopes_starting("EnvironmentMapIrradianceConvolution"), c.convolved);
    }
}

TEST_F(DeferredLightingGl, ACameraGoingBackToAProbeTakesItsConvolutionsAgainUnlessItWasCapturedSince) {
    if (!server) GTEST_SKIP();
    const auto traced = std::make_shared<TracingServer>(gl_server);
    server = traced;
    struct Case {
        const char* what;
        bool captured_again;    // the first probe captures again while the camera is away
        std::size_t on_return;  // environments convolved when it comes back
    };
    const std::vector<Case> cases{
        {"an unchanged probe", false, 0},
        {"a probe captured again", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_renderer();
        scene::Scene scene = ground_and_cube(true);
        const glm::vec3 other_eye = lit_eye + glm::vec3(8, 0, 0);
        const auto first = add_reflection_probe(scene, lit_eye, 4.0f, scene::probe::UpdateMode::Once);
        (void)add_reflection_probe(scene, other_eye, 4.0f, scene::probe::UpdateMode::Once);
        scene::node::NodeHandle camera;
        for (const auto& [h, node] : scene.graph.pool().pairs())
            if (node.cast<scene::camera::Camera>() != nullptr) camera = h;
        const auto convolved = [&](glm::vec3 eye) {
            scene.graph[camera].base_mut().local_transform_mut().set_local_position(eye);
            traced->scopes.clear();
            EXPECT_TRUE(frame(scene).has_value());
            return traced->scopes_starting("EnvironmentMapSpecularConvolution");
        };
        (void)convolved(lit_eye);
        EXPECT_EQ(convolved(lit_eye), 0u) << "captured and convolved";
        EXPECT_EQ(convolved(other_eye), 1u) << "the second probe's cube";
        if (c.captured_again) {
            scene.graph[first].cast_mut<scene::probe::ReflectionProbe>()->need_update = true;
            (void)convolved(other_eye);
        }
        EXPECT_EQ(convolved(lit_eye), c.on_return);
        EXPECT_EQ(convolved(other_eye), 0u) << "the second probe is unchanged";
    }
}

TEST_F(DeferredLightingGl, AViewDueAgainDrawsIntoConvolutionsOfItsOwnNotTheOnesItShared) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    const auto probe = add_reflection_probe(scene, {3, 1, 0}, 1.0f, scene::probe::UpdateMode::EachFrame);
    ASSERT_TRUE(frame(scene).has_value());
    const SceneRenderData& data = renderer->scene_data.at(handle);
    const auto held = [](const RenderDataContainer& view) {
        const auto* specular =
            dynamic_cast<const EnvironmentMapSpecularConvolution*>(view.specular_convolution.get());
        const auto* irradiance =
            dynamic_cast<const EnvironmentMapIrradianceConvolution*>(view.irradiance_convolution.get());
        EXPECT_NE(specular, nullptr);
        EXPECT_NE(irradiance, nullptr);
        return std::pair(specular ? specular->cube_map() : nullptr,
                         irradiance ? irradiance->cube_map() : nullptr);
    };
    const auto probes = held(data.observer_containers.at(probe));
    EXPECT_EQ(held(data.own_container), probes) << "the camera shows the probe's convolutions of the sky";
    container_of_scene()->convolution_due = true;
    ASSERT_TRUE(frame(scene).has_value());
    const auto cameras = held(data.own_container);
    EXPECT_NE(cameras.first, probes.first);
    EXPECT_NE(cameras.second, probes.second);
    EXPECT_EQ(held(data.observer_containers.at(probe)), probes) << "the probe keeps its own";
}

TEST_F(DeferredLightingGl, AProbeIsConvolvedOncePerLoadedDataAndOnceForBothSlots) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    const cache::TextureResource probe = tinted_cube(Color::opaque(200, 200, 200));
    scene.hdri_probes = {probe};
    scene.active_hdri_probes = {0, 0};
    const std::uint64_t first = draws_of(frame(scene));
    const std::uint64_t second = draws_of(frame(scene));
    // Three specular levels of six faces and six irradiance faces, once
    // although both slots name the probe; the sky is not convolved while a
    // probe is named.
    EXPECT_EQ(first - second, 24u);
    // A reload installs new data: convolved again, once.
    probe.untyped.commit_ok(std::make_unique<kelvane_texture::Texture>(*kelvane_texture::Texture::from_bytes(
        kelvane_texture::texture_kind::Cube{4}, kelvane_texture::TexturePixelKind::RGBA8,
        std::vector<std::uint8_t>(4 * 4 * 4 * 6, 90))));
    EXPECT_EQ(draws_of(frame(scene)) - second, 24u);
    EXPECT_EQ(draws_of(frame(scene)), second);
}

TEST_F(DeferredLightingGl, TheProbeStateLineComesWhenAParallaxFlagChangesAndNotAgain) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    (void)frame(scene);  // no probe: neither slot is box-projected
    scene.hdri_probes = {tinted_cube(Color::opaque(200, 200, 200)),
                         tinted_cube(Color::opaque(100, 100, 100))};
    scene.hdri_probe_geometries = {scene::HdriProbeGeometry{{-5, 0, -5}, {5, 4, 5}, {0, 2, 0}}, std::nullopt};
    scene.active_hdri_probes = {0, 1};
    scene.hdri_probe_blend = 0.5f;
    const std::string line =
        "[INFO]: AMBIENT_LIGHT: parallax slot0=true slot1=false blend=0.50 box1_min=[0.00,0.00,0.00] "
        "box1_max=[0.00,0.00,0.00] center1=[0.00,0.00,0.00]\n";
    StdoutCapture changed;
    (void)draws_of(frame(scene));
    EXPECT_NE(changed.take().find(line), std::string::npos);
    StdoutCapture same;
    (void)draws_of(frame(scene));
    EXPECT_EQ(same.take().find("AMBIENT_LIGHT"), std::string::npos);
}

TEST_F(DeferredLightingGl, TwoBoxProjectedProbesBlendHalfAndHalf) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    // A warm probe and a cool one over the same room-sized box.
    scene.hdri_probes = {tinted_cube(Color{230, 150, 60, 255}), tinted_cube(Color{60, 130, 230, 255})};
    const scene::HdriProbeGeometry box{{-10, 0, -10}, {10, 6, 10}, {0, 2, 0}};
    scene.hdri_probe_geometries = {box, scene::HdriProbeGeometry{box.min, box.max, {2, 3, 1}}};
    scene.active_hdri_probes = {0, 1};
    const glm::vec3 ground{-3.0f, 0.0f, 2.0f};
    const auto blended = [&](float blend) {
        scene.hdri_probe_blend = blend;
        EXPECT_TRUE(draw(scene));
        return colour_at(ground);
    };
    const glm::ivec3 warm = blended(0.0f);
    const glm::ivec3 cool = blended(1.0f);
    EXPECT_GT(warm.r, cool.r + 10) << "the first probe lights warmer";
    EXPECT_GT(cool.b, warm.b + 10) << "the second probe lights cooler";
    const glm::ivec3 half = blended(0.5f);
    EXPECT_TRUE(looks_like("lighting_probes_blended_half"));
    for (int c = 0; c < 3; ++c) {
        EXPECT_GE(half[c], std::min(warm[c], cool[c]) - 1) << c;
        EXPECT_LE(half[c], std::max(warm[c], cool[c]) + 1) << c;
    }
    EXPECT_LT(half.r, warm.r);
    EXPECT_LT(half.b, cool.b);
}

TEST_F(DeferredLightingGl, TheMirrorReflectsItsTwoCapturesByItsBlend) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = ground_and_cube(true);
    // A polished metal floor over the ground in front of the cube: it
    // shows its reflection nearly unblurred.
    kelvane_material::Material polished =
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource);
    polished.set_property("diffuseColor", Color{220, 220, 220, 255});
    polished.bind("metallicTexture", cache::testing::texture_resource(
                                         cache::testing::texture_2x2(std::vector<std::uint8_t>(16, 255))));
    polished.bind("roughnessTexture", cache::testing::texture_resource(
                                          cache::testing::texture_2x2(std::vector<std::uint8_t>(16, 20))));
    const float side = 6.0f;
    (void)add_mesh(scene, surface_of(unit_quad()),
                   kelvane_material::MaterialResource::new_embedded(
                       std::make_unique<kelvane_material::Material>(std::move(polished))),
                   placed(glm::vec3(-side / 2, 0.01f, 4.5f),
                          glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)), glm::vec3(side)));
    const glm::vec3 floor_point{0.0f, 0.01f, 2.0f};
    const auto mirrored = [&](float blend) {
        scene.mirror = scene::SceneMirror{tinted_cube(Color{255, 40, 40, 255}),
                                          tinted_cube(Color{40, 255, 40, 255}),
                                          {-2, 2, 0},
                                          {2, 2, 0},
                                          blend};
        EXPECT_TRUE(draw(scene));
        return colour_at(floor_point);
    };
    const glm::ivec3 red = mirrored(0.0f);
    const glm::ivec3 green = mirrored(1.7f);  // taken as 1
    EXPECT_GT(red.r, red.g + 100) << "the first capture reflects red";
    EXPECT_GT(green.g, green.r + 100) << "the second green, a blend above 1 taken as 1";
    const glm::ivec3 half = mirrored(0.5f);
    EXPECT_TRUE(looks_like("lighting_mirror_half"));
    // Half of each in linear light: yellow, both channels well above either
    // capture's weak one.
    EXPECT_NEAR(half.r, half.g, 8);
    EXPECT_GT(half.r, red.g + 60);
    EXPECT_LT(half.r, red.r);
}

}  // namespace
}  // namespace kelvane_impl::renderer
