// The shadow maps of the lit test scene drawn on a real GL context (a
// private Xvfb with Mesa): the sun's three cascades, a spot light's depth
// map and a point light's distance cube, each read back and checked against
// golden pictures and against the geometry that made them.

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics-gl/frame_buffer.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"
#include "kelvane-impl/renderer/shadow/point.hpp"
#include "kelvane-impl/renderer/shadow/spot.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/tests/renderer/shadow/shadow_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::renderer::shadow {
namespace {

namespace kg = kelvane_graphics;
using kelvane_graphics_gl::GlTexture;
using kelvane_impl::testing::LitScene;
using testing::camera_of;
using testing::far_planes;
using testing::sun;

GLuint gl_id(const kg::GpuTexture& texture) {
    return kg::backend_object<GlTexture>(*texture, "a GL texture").id();
}

// Every texel of a square depth texture, rows from the bottom.
std::vector<float> read_depth(const kg::GpuTexture& texture, std::size_t edge) {
    std::vector<float> texels(edge * edge);
    glGetTextureImage(gl_id(texture), 0, GL_DEPTH_COMPONENT, GL_FLOAT, GLsizei(texels.size() * sizeof(float)),
                      texels.data());
    return texels;
}

// Every texel of one face of a distance cube.
std::vector<float> read_face(const kg::GpuTexture& cube, std::size_t edge, std::size_t face) {
    std::vector<float> texels(edge * edge);
    glGetTextureSubImage(gl_id(cube), 0, 0, 0, GLint(face), GLsizei(edge), GLsizei(edge), 1, GL_RED, GL_FLOAT,
                         GLsizei(texels.size() * sizeof(float)), texels.data());
    return texels;
}

// Values as 8-bit grey over low..high (black at low), opaque.
std::vector<std::uint8_t> grey(const std::vector<float>& values, float low, float high) {
    std::vector<std::uint8_t> rgba;
    for (const float v : values) {
        const float t = std::clamp((v - low) / (high - low), 0.0f, 1.0f);
        const auto g = static_cast<std::uint8_t>(std::lround(t * 255.0f));
        rgba.insert(rgba.end(), {g, g, g, 255});
    }
    return rgba;
}

class ShadowMapsGl : public kelvane_graphics_gl::testing::GlTest {
protected:
    void SetUp() override {
        kelvane_graphics_gl::testing::GlTest::SetUp();
        if (server) caches.emplace(*server);
    }
    void TearDown() override {
        caches.reset();
        kelvane_graphics_gl::testing::GlTest::TearDown();
    }

    std::optional<testing::Caches> caches;
    std::unique_ptr<LitScene> scene = kelvane_impl::testing::make_lit_scene();
};

TEST_F(ShadowMapsGl, TheSunsCascadesOfTheLitScene) {
    if (!server) GTEST_SKIP();
    constexpr std::size_t size = 256;
    auto csm = CsmRenderer::create(*server, size, ShadowMapPrecision::Full);
    ASSERT_TRUE(csm.has_value()) << csm.error();
    const CascadeCamera camera = camera_of(*scene);
    const bundle::LightSource light = sun(45.0f, far_planes({6.0f, 16.0f, 45.0f}));
    const auto stats =
        csm->render({*server, scene->graph, light, camera, caches->get(), LitScene::frame_size, 0.0f});
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_GT(stats->draw_calls, 3u);
    // Each cascade's map as grey over the depths its slice holds.
    const float ranges[3][2] = {{0.49f, 0.61f}, {0.46f, 0.58f}, {0.48f, 0.53f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<float> depth = read_depth(csm->cascades()[i].texture(), size);
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
            "shadow_cascade_" + std::to_string(i), grey(depth, ranges[i][0], ranges[i][1]), size, size));
    }
}

TEST_F(ShadowMapsGl, ThePoleTipLiesWhereTheCascadeMatrixPutsIt) {
    if (!server) GTEST_SKIP();
    constexpr std::size_t size = 1024;
    auto csm = CsmRenderer::create(*server, size, ShadowMapPrecision::Full);
    ASSERT_TRUE(csm.has_value()) << csm.error();
    const CascadeCamera camera = camera_of(*scene);
    const bundle::LightSource light = sun(45.0f, far_planes({14.0f, 24.0f, 45.0f}));
    ASSERT_TRUE(csm->render({*server, scene->graph, light, camera, caches->get(), LitScene::frame_size, 0.0f})
                    .has_value());
    const CsmCascade& cascade = csm->cascades()[0];
    const glm::vec4 clip = cascade.view_proj_matrix * glm::vec4(LitScene::pole_tip(), 1.0f);
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    ASSERT_LT(std::abs(ndc.x), 1.0f);
    ASSERT_LT(std::abs(ndc.y), 1.0f);
    const auto texel = [&](float v) { return std::size_t((v * 0.5f + 0.5f) * float(size)); };
    const std::vector<float> depth = read_depth(cascade.texture(), size);
    EXPECT_NEAR(depth[texel(ndc.y) * size + texel(ndc.x)], ndc.z * 0.5f + 0.5f, 1e-4f);
}

class SpotMapsGl : public ShadowMapsGl {
protected:
    static constexpr std::size_t size = 128;
    static constexpr float reach = 15.0f;

    // A spot light at `position` looking down at `target`.
    kg::GpuResult<RenderPassStatistics> draw(SpotShadowMapRenderer& spot, glm::vec3 position,
                                             glm::vec3 target, float z_far = reach, std::size_t level = 0) {
        const glm::vec3 y = glm::normalize(position - target);
        const glm::vec3 z = glm::normalize(glm::cross(y, glm::vec3(1, 0, 0)));
        return spot.render({*server, scene->graph, BitMask::all(), 0.0f, z_far, position,
                            spot_view_matrix(position, y, z),
                            spot_projection_matrix(glm::radians(50.0f), reach), level, caches->get()});
    }

    // Linear distances from the light along the view (m) of a level's map.
    std::vector<float> distances(const SpotShadowMapRenderer& spot, std::size_t level = 0) {
        std::vector<float> out = read_depth(spot.cascade_texture(level), level_edge(size, level));
        const float n = shadow_z_near;
        for (float& d : out) d = d >= 1.0f ? reach : n * reach / (reach - d * (reach - n));
        return out;
    }

    static constexpr glm::vec3 over_cube{-3.0f, 6.0f, 1.0f};
    static constexpr glm::vec3 over_sphere{2.5f, 6.0f, -0.5f};
};

TEST_F(SpotMapsGl, TheMapOfALightOverTheCube) {
    if (!server) GTEST_SKIP();
    auto spot = SpotShadowMapRenderer::create(*server, size, ShadowMapPrecision::Full);
    ASSERT_TRUE(spot.has_value()) << spot.error();
    const auto stats = draw(*spot, over_cube, LitScene::cube_centre);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_GT(stats->draw_calls, 1u);
    const std::vector<float> d = distances(*spot);
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("shadow_spot_cube", grey(d, 3.0f, 8.0f), size, size));
    // At the map's centre the light looks at the cube's centre and meets its
    // top 4.5 m below the light, 4.58 m along the view.
    EXPECT_NEAR(d[(size / 2) * size + size / 2], 4.5f * std::sqrt(5.25f * 5.25f + 1.0f) / 5.25f, 0.02f);
}

TEST_F(SpotMapsGl, ALightDrawnAfterAnotherKeepsOnlyItsOwnCasters) {
    if (!server) GTEST_SKIP();
    auto alone = SpotShadowMapRenderer::create(*server, size, ShadowMapPrecision::Full);
    auto shared = SpotShadowMapRenderer::create(*server, size, ShadowMapPrecision::Full);
    ASSERT_TRUE(alone && shared);
    ASSERT_TRUE(draw(*alone, over_sphere, LitScene::sphere_centre, reach, 1).has_value());
    ASSERT_TRUE(draw(*shared, over_cube, LitScene::cube_centre, reach, 1).has_value());
    const std::vector<float> first = distances(*shared, 1);
    ASSERT_TRUE(draw(*shared, over_sphere, LitScene::sphere_centre, reach, 1).has_value());
    const std::vector<float> second = distances(*shared, 1);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, distances(*alone, 1));
}

TEST_F(SpotMapsGl, ALightWithoutReachLeavesTheMapsAlone) {
    if (!server) GTEST_SKIP();
    auto spot = SpotShadowMapRenderer::create(*server, size, ShadowMapPrecision::Full);
    ASSERT_TRUE(spot.has_value());
    ASSERT_TRUE(draw(*spot, over_cube, LitScene::cube_centre).has_value());
    const std::vector<float> before = distances(*spot);
    const auto stats = draw(*spot, over_sphere, LitScene::sphere_centre, shadow_z_near);
    ASSERT_TRUE(stats.has_value());
    EXPECT_EQ(*stats, RenderPassStatistics{});
    EXPECT_EQ(distances(*spot), before);
}

// Debug groups as GL reports them, "push X" and "pop X".
void GLAPIENTRY record_group(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                             const void* events) {
    if (type != GL_DEBUG_TYPE_PUSH_GROUP && type != GL_DEBUG_TYPE_POP_GROUP) return;
    auto* out = static_cast<std::vector<std::string>*>(const_cast<void*>(events));
    out->push_back((type == GL_DEBUG_TYPE_PUSH_GROUP ? "push " : "pop ") +
                   std::string(message, std::size_t(length)));
}

class PointMapsGl : public ShadowMapsGl {
protected:
    kg::GpuResult<RenderPassStatistics> draw(PointShadowMapRenderer& point, scene::graph::Graph& graph,
                                             glm::vec3 position, float reach, std::size_t level = 0) {
        return point.render({*server, graph, caches->get(), level, BitMask::all(), 0.0f, position, reach});
    }
};

TEST_F(PointMapsGl, EachFaceInItsOwnScope) {
    if (!server) GTEST_SKIP();
    if (!server->supports_debug_output()) GTEST_SKIP() << "this context reports no debug groups";
    auto point = PointShadowMapRenderer::create(*server, 16, ShadowMapPrecision::Full);
    ASSERT_TRUE(point.has_value()) << point.error();
    std::vector<std::string> groups;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(record_group, &groups);
    const auto stats = draw(*point, scene->graph, {0.0f, 2.5f, 0.5f}, 10.0f);
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDisable(GL_DEBUG_OUTPUT);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    std::vector<std::string> expected{"push PointShadowMap"};
    for (const PointShadowFace& face : point_shadow_faces) {
        expected.push_back("push Face " + std::string(face.name));
        expected.push_back("pop Face " + std::string(face.name));
    }
    expected.emplace_back("pop PointShadowMap");
    EXPECT_EQ(groups, expected);
}

TEST_F(PointMapsGl, TheSixFacesOfALightInTheLitScene) {
    if (!server) GTEST_SKIP();
    constexpr std::size_t size = 64;
    constexpr float reach = 10.0f;
    auto point = PointShadowMapRenderer::create(*server, size, ShadowMapPrecision::Full);
    ASSERT_TRUE(point.has_value()) << point.error();
    const auto stats = draw(*point, scene->graph, {0.0f, 2.5f, 0.5f}, reach);
    ASSERT_TRUE(stats.has_value()) << stats.error();
    EXPECT_GT(stats->draw_calls, 6u);

    // The six faces side by side, grey over 0..reach + 1.
    std::vector<float> strip(6 * size * size);
    for (std::size_t face = 0; face < 6; ++face) {
        const std::vector<float> texels = read_face(point->cascade_texture(0), size, face);
        for (std::size_t y = 0; y < size; ++y)
            std::copy_n(&texels[y * size], size, &strip[y * 6 * size + face * size]);
    }
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "shadow_point_faces", grey(strip, 0.0f, reach + 1.0f), 6 * size, size));
}

TEST_F(PointMapsGl, DistancesToACasterAndBeyondIt) {
    if (!server) GTEST_SKIP();
    constexpr std::size_t size = 32;
    constexpr float reach = 10.0f;
    // A 2 m cube whose near face stands 4 m along +X from the light.
    scene::graph::Graph graph = scene::graph::Graph::create();
    auto material = std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource));
    scene::mesh::MeshBuilder(
        scene::base::BaseBuilder().with_local_transform(
            scene::transform::TransformBuilder().with_local_position({5.0f, 0.0f, 0.0f}).build()))
        .with_surfaces(
            {scene::mesh::surface::SurfaceBuilder(scene::mesh::surface::SurfaceResource::new_embedded(
                                                      std::make_unique<scene::mesh::surface::SurfaceData>(
                                                          scene::mesh::surface::SurfaceData::make_cube(
                                                              glm::scale(glm::mat4(1.0f), glm::vec3(2.0f))))))
                 .with_material(kelvane_material::MaterialResource::new_embedded(std::move(material)))
                 .build()})
        .build(graph);
    graph.update(LitScene::frame_size, 1.0f / 60.0f, scene::graph::GraphUpdateSwitches{});

    for (const ShadowMapPrecision precision : {ShadowMapPrecision::Full, ShadowMapPrecision::Half}) {
        SCOPED_TRACE(precision == ShadowMapPrecision::Full ? "full" : "half");
        auto point = PointShadowMapRenderer::create(*server, size, precision);
        ASSERT_TRUE(point.has_value()) << point.error();
        const auto stats = draw(*point, graph, {0.0f, 0.0f, 0.0f}, reach);
        ASSERT_TRUE(stats.has_value()) << stats.error();

        // The server's state cache still tells the truth about GL.
        {
            const auto state = server->state().borrow();
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(viewport[0], state->viewport.position.x);
            EXPECT_EQ(viewport[1], state->viewport.position.y);
            EXPECT_EQ(viewport[2], state->viewport.size.x);
            EXPECT_EQ(viewport[3], state->viewport.size.y);
            EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE, state->scissor_test_enabled);
            GLint draw_binding = 0, read_binding = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
            EXPECT_EQ(GLuint(draw_binding), state->draw_framebuffer);
            EXPECT_EQ(GLuint(read_binding), state->read_framebuffer);
            GLboolean mask[4] = {};
            glGetBooleanv(GL_COLOR_WRITEMASK, mask);
            EXPECT_EQ(mask[0] == GL_TRUE, state->color_write.red);
            EXPECT_EQ(mask[1] == GL_TRUE, state->color_write.green);
            EXPECT_EQ(mask[2] == GL_TRUE, state->color_write.blue);
            EXPECT_EQ(mask[3] == GL_TRUE, state->color_write.alpha);
            GLint program = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &program);
            EXPECT_EQ(GLuint(program), state->program);
        }

        // Only the depth texture follows the precision.
        GLint depth_format = 0, cube_format = 0;
        const auto& frame_buffer = point->cascade_frame_buffer(0);
        glGetTextureLevelParameteriv(gl_id(frame_buffer->depth_attachment()->texture), 0,
                                     GL_TEXTURE_INTERNAL_FORMAT, &depth_format);
        glGetTextureLevelParameteriv(gl_id(point->cascade_texture(0)), 0, GL_TEXTURE_INTERNAL_FORMAT,
                                     &cube_format);
        EXPECT_EQ(depth_format,
                  precision == ShadowMapPrecision::Full ? GL_DEPTH_COMPONENT32F : GL_DEPTH_COMPONENT16);
        EXPECT_EQ(cube_format, GL_R16F);

        const std::vector<float> toward = read_face(point->cascade_texture(0), size, 0);  // +X
        const float centre = toward[(size / 2) * size + size / 2];
        EXPECT_NEAR(centre, 4.0f, 0.004f);
        for (std::size_t face = 1; face < 6; ++face) {
            const std::vector<float> away = read_face(point->cascade_texture(0), size, face);
            EXPECT_EQ(*std::min_element(away.begin(), away.end()), reach + 1.0f) << face;
            EXPECT_EQ(*std::max_element(away.begin(), away.end()), reach + 1.0f) << face;
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer::shadow
