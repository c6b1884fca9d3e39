// Light shafts on a real GL context (a private Xvfb with Mesa): spot and
// point volumes over a 16 × 16 geometry buffer of the ground, their scatter
// held against the C++ telling of the closed-form integral, the stencil
// marks they leave (none), and what a directional light draws (nothing).

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/light_volume.hpp"
#include "kelvane-impl/tests/renderer/lighting/lighting_support.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
namespace m = testing::maths;

constexpr std::size_t volume_side = 16;

// The stencil of a D24S8 texture, rows from the bottom.
std::vector<std::uint8_t> read_stencil(const kg::GpuTexture& texture) {
    std::vector<std::uint32_t> packed(volume_side * volume_side);
    glGetTextureImage(harness::gl_texture_id(texture), 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                      GLsizei(packed.size() * 4), packed.data());
    std::vector<std::uint8_t> out;
    for (const std::uint32_t p : packed) out.push_back(std::uint8_t(p & 0xFFu));
    return out;
}

bundle::LightSource volume_point_light(glm::vec3 position, float radius) {
    bundle::LightSource light;
    light.kind = bundle::light_source_kind::Point{radius, 0.0f};
    light.position = position;
    light.global_transform = glm::translate(glm::mat4(1.0f), position);
    light.up_vector = {0.0f, 1.0f, 0.0f};
    light.color = {128, 255, 64, 255};
    light.intensity = 1.0f;
    light.scatter = {0.5f, 0.4f, 0.3f};
    light.scatter_enabled = true;
    return light;
}

// A spot at `position` shining down (its −Y) over a cone of that full angle.
bundle::LightSource volume_spot_light(glm::vec3 position, float full_angle, float distance) {
    bundle::LightSource light = volume_point_light(position, 0.0f);
    light.kind = bundle::light_source_kind::Spot{full_angle, full_angle * 0.5f, distance, 0.0f, std::nullopt};
    return light;
}

class LightVolumeGl : public ShaderHarnessGlTest {
protected:
    void SetUp() override {
        ShaderHarnessGlTest::SetUp();
        if (!server) return;
        auto made = LightVolumeRenderer::create(*server);
        ASSERT_TRUE(made.has_value()) << made.error();
        volumes.emplace(std::move(*made));
        gbuffer = write_gbuffer(random_ground(view, volume_side, 21));
        stored.emplace(read_gbuffer(*gbuffer));
        target = float_target(volume_side, gbuffer->depth_texture());
    }
    void TearDown() override {
        target.reset();
        gbuffer.reset();
        volumes.reset();
        ShaderHarnessGlTest::TearDown();
    }

    kg::GpuResult<RenderPassStatistics> render(const bundle::LightSource& light) {
        const glm::mat4 inverse_projection = glm::inverse(view.projection);
        return volumes->render_volume({*server, light, *gbuffer, view.view, inverse_projection,
                                       view.view_projection, kg::Viewport{{0, 0}, {16, 16}}, graph, target,
                                       *uniforms, *resources});
    }

    // The view ray of a pixel and the scene's distance along it.
    std::pair<glm::vec3, float> ray_of(std::size_t x, std::size_t y) const {
        const glm::vec3 p =
            m::unproject({stored->uv(x, y), stored->at(x, y).depth}, glm::inverse(view.projection));
        return {p / glm::length(p), glm::length(p)};
    }

    glm::vec4 point_expected(std::size_t x, std::size_t y, const bundle::LightSource& light) const {
        const auto [d, depth] = ray_of(x, y);
        const glm::vec3 centre(view.view * glm::vec4(light.position, 1.0f));
        const float radius = std::get<bundle::light_source_kind::Point>(light.kind).radius;
        const glm::vec3 oc = -centre;
        float t0 = 0.0f, t1 = 0.0f;
        float scatter = 0.0f;
        if (m::solve_quadratic(glm::dot(d, d), 2.0f * glm::dot(d, oc), glm::dot(oc, oc) - radius * radius, t0,
                               t1) &&
            (t0 > 0.0f || depth > t0)) {
            t0 = std::max(t0, 0.0f);
            t1 = std::clamp(t1, 0.0f, depth);
            scatter = m::in_scatter(d * t0, d, centre, t1 - t0);
        }
        return shaft(light, scatter);
    }

    glm::vec4 spot_expected(std::size_t x, std::size_t y, const bundle::LightSource& light) const {
        const auto [d, depth] = ray_of(x, y);
        const auto& spot = std::get<bundle::light_source_kind::Spot>(light.kind);
        const glm::vec3 apex(view.view * glm::vec4(light.position, 1.0f));
        const glm::vec3 axis(view.view * glm::vec4(-glm::normalize(light.up_vector), 0.0f));
        const float k = std::pow(std::cos(spot.full_cone_angle * 0.5f), 2.0f);
        const glm::vec3 co = -apex;
        const float da = glm::dot(d, axis), ca = glm::dot(co, axis);
        float t0 = 0.0f, t1 = 0.0f;
        const bool hit = m::solve_quadratic(da * da - k, 2.0f * (da * ca - glm::dot(d, co) * k),
                                            ca * ca - glm::dot(co, co) * k, t0, t1);
        const float dt1 = t0 * da + ca, dt2 = t1 * da + ca;
        float scatter = 0.0f;
        if (hit && (t0 > 0.0f || depth > t0) && (dt1 > 0.0f || dt2 > 0.0f)) {
            if (dt1 > 0.0f && dt2 < 0.0f) {
                t1 = t0;
                t0 = 0.0f;
            } else if (dt1 < 0.0f && dt2 > 0.0f) {
                t0 = t1;
                t1 = depth;
            }
            t0 = std::max(t0, 0.0f);
            t1 = std::clamp(t1, 0.0f, depth);
            scatter = m::in_scatter(d * t0, d, apex, t1 - t0);
        }
        return shaft(light, scatter);
    }

    static glm::vec4 shaft(const bundle::LightSource& light, float scatter) {
        const glm::vec3 colour(linear_light_channel(light.color.r), linear_light_channel(light.color.g),
                               linear_light_channel(light.color.b));
        const glm::vec3 amount = glm::clamp(light.intensity * light.scatter * scatter, 0.0f, 1.0f);
        return {colour * glm::pow(amount, glm::vec3(2.2f)), 1.0f};
    }

    TestView view;
    scene::graph::Graph graph;
    std::optional<LightVolumeRenderer> volumes;
    std::optional<GBuffer> gbuffer;
    std::optional<GBufferPixels> stored;
    kg::GpuFrameBuffer target;
};

TEST_F(LightVolumeGl, ADirectionalLightDrawsNothing) {
    if (!server) GTEST_SKIP();
    bundle::LightSource sun = volume_point_light({0, 5, 0}, 3.0f);
    sun.kind = bundle::light_source_kind::Directional{};
    const auto stats = render(sun);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_EQ(stats->draw_calls, 0u);
    for (const glm::vec4& p : read_floats(target)) EXPECT_EQ(p, glm::vec4(0.0f));
}

TEST_F(LightVolumeGl, PointAndSpotShaftsByTheIntegral) {
    if (!server) GTEST_SKIP();
    struct Case {
        const char* name;
        bundle::LightSource light;
        bool spot;
        bool whole_screen;  // the camera stands inside the volume
    };
    const std::vector<Case> cases = {
        {"a point light beside the camera", volume_point_light({0.5f, 1.0f, 1.0f}, 1.2f), false, false},
        {"a point light around the camera",
         volume_point_light(view.eye + glm::vec3(0.0f, -0.5f, 0.0f), 20.0f), false, true},
        {"a spot light over the ground", volume_spot_light({0.3f, 2.5f, 1.0f}, 1.0f, 4.0f), true, false},
    };
    for (const Case& c : cases) {
        target = float_target(volume_side, gbuffer->depth_texture());
        const auto stats = render(c.light);
        ASSERT_TRUE(stats.has_value()) << stats.error();
        EXPECT_EQ(stats->draw_calls, 2u) << c.name;
        const auto out = read_floats(target);
        std::size_t drawn = 0;
        for (std::size_t y = 0; y < volume_side; ++y) {
            for (std::size_t x = 0; x < volume_side; ++x) {
                const glm::vec4 got = out[y * volume_side + x];
                // Pixels outside the marked footprint are never drawn (alpha 0).
                if (got.a == 0.0f) {
                    EXPECT_FALSE(c.whole_screen)
                        << c.name << ": every pixel is inside, at " << x << ", " << y;
                    continue;
                }
                ++drawn;
                const glm::vec4 want = c.spot ? spot_expected(x, y, c.light) : point_expected(x, y, c.light);
                EXPECT_TRUE(close_to(got, want)) << c.name << " at " << x << ", " << y;
                if (c.whole_screen) {
                    EXPECT_GT(got.g, 0.0f) << c.name << ": scatter from the camera on";
                }
            }
        }
        EXPECT_GT(drawn, 0u) << c.name;
        if (!c.whole_screen) {
            EXPECT_LT(drawn, volume_side * volume_side) << c.name << ": the footprint is part of the screen";
        }
        for (const std::uint8_t s : read_stencil(gbuffer->depth_texture())) ASSERT_EQ(s, 0u) << c.name;
    }
}

TEST_F(LightVolumeGl, ScatterSaturatesAtTheLightsLinearColour) {
    if (!server) GTEST_SKIP();
    EXPECT_NEAR(linear_light_channel(128), 0.2195f, 1e-4f);
    EXPECT_EQ(linear_light_channel(255), 1.0f);
    EXPECT_EQ(linear_light_channel(0), 0.0f);
    bundle::LightSource light = volume_point_light(view.eye + glm::vec3(0.0f, -0.5f, 0.0f), 20.0f);
    light.intensity = 1e6f;
    ASSERT_TRUE(render(light).has_value());
    for (const glm::vec4& p : read_floats(target)) {
        EXPECT_NEAR(p.r, 0.2195f, 1e-4f);
        EXPECT_NEAR(p.g, 1.0f, 1e-5f);
        EXPECT_NEAR(p.b, linear_light_channel(64), 1e-5f);
        EXPECT_LE(p.r, linear_light_channel(128) + 1e-6f);
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
