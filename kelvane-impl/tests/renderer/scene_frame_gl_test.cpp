// Whole scene frames on a real GL context (a private Xvfb with Mesa), drawn
// unlit and read back as the engine would: three cubes on a ground against
// their golden pictures at two sizes (the scene's buffers made once and
// remade once on the resize), split views, fog, a translucent forward quad,
// a camera drawing into a texture another camera's material shows, probe
// captures, targets that are not ready, and the frame's copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/scene/decal/decal.hpp"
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

std::size_t count_of(const std::string& text, const std::string& line) {
    std::size_t n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

class SceneFrameGl : public ::testing::Test {
protected:
    void SetUp() override {
        KELVANE_REQUIRE_DISPLAY();
        auto gl = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
        ASSERT_TRUE(gl.has_value()) << gl.error();
        gl_server = *gl;
        server = std::make_shared<TracingServer>(gl_server);
        auto made = Renderer::create(server, {320, 180}, manager);
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer.emplace(std::move(*made));
        // These frames test the view chain, not the lighting or the post
        // effects: they keep the unlit look (the deferred lighting's and the
        // post effects' own frames are their tests').
        auto unlit = ObserverStages::unlit(*server);
        ASSERT_TRUE(unlit.has_value()) << unlit.error();
        renderer->stages.lighting = std::move(unlit->lighting);
        renderer->stages.post = std::move(unlit->post);
        resize({320, 180});
    }

    void TearDown() override {
        renderer.reset();
        server.reset();
        gl_server.reset();
    }

    void resize(glm::uvec2 size) {
        renderer->frame_size = size;
        renderer->back_buffer = screen(*server, size);
        ASSERT_TRUE(renderer->back_buffer);
    }

    kg::GpuResult<RenderDataContainer*> frame(scene::Scene& scene, float dt = 0.0f) {
        return draw_frame(*renderer, handle, scene, manager, dt);
    }

    // The finished frame read back, checked against its golden picture.
    ::testing::AssertionResult looks_like(const char* golden) {
        auto captured = renderer->read_finished_frame();
        if (!captured) return ::testing::AssertionFailure() << captured.error();
        if (!captured->pixels) return ::testing::AssertionFailure() << "no pixels were read";
        return matches_golden_picture(golden, *captured->pixels, captured->width, captured->height);
    }

    std::vector<std::uint8_t> pixels() {
        auto captured = renderer->read_finished_frame();
        EXPECT_TRUE(captured.has_value() && captured->pixels.has_value());
        return captured && captured->pixels ? *captured->pixels : std::vector<std::uint8_t>{};
    }

    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> gl_server;
    std::shared_ptr<TracingServer> server;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    std::optional<Renderer> renderer;
    const SceneHandle handle{0, 1};
};

TEST_F(SceneFrameGl, ThreeCubesAtTwoSizesWithTheirBuffersMadeOnceAndRemadeOnce) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    (void)add_camera(scene, {0, 4, 9}, {0, 0.5f, 0});

    StdoutCapture first_log;
    auto drawn = frame(scene);
    const std::string first = first_log.take();
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    ASSERT_NE(*drawn, nullptr);
    EXPECT_EQ(count_of(first, "[INFO]: A new associated scene rendering data was created for scene 0:1!\n"),
              1u);
    // Four geometry-buffer draws (the ground's two triangles and twelve for
    // each cube), then two triangles for each whole-frame step: lighting,
    // tone mapping, the final copy into the view's frame and onto the window.
    EXPECT_EQ((*drawn)->statistics.geometry.draw_calls, 4u + 4u);
    EXPECT_EQ((*drawn)->statistics.geometry.triangles_rendered, 38u + 4u * 2u);
    EXPECT_EQ(renderer->statistics.counters.geometry, (*drawn)->statistics.geometry);
    EXPECT_TRUE(looks_like("scene_frame_three_cubes_320x180"));

    // The buffers live on: a second frame logs nothing and makes no GPU object.
    const std::size_t made_before = server->creations;
    StdoutCapture second_log;
    ASSERT_TRUE(frame(scene).has_value());
    EXPECT_EQ(second_log.take(), "");
    EXPECT_EQ(server->creations, made_before);

    resize({640, 360});
    StdoutCapture resized_log;
    ASSERT_TRUE(frame(scene).has_value());
    ASSERT_TRUE(frame(scene).has_value());
    EXPECT_EQ(resized_log.take(),
              "[INFO]: Associated scene rendering data was re-created for 0:1 (kelvane_impl::scene::Scene), "
              "because "
              "render frame size was changed. Old is 320x180, new 640x360!\n");
    EXPECT_TRUE(looks_like("scene_frame_three_cubes_640x360"));
}

TEST_F(SceneFrameGl, HalfWidthCamerasEachShowTheirWholeViewSqueezedBesideEachOther) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    // Each camera looks at its own cube through a small forward quad.
    (void)add_camera(scene, {-2.5f, 1.5f, 5.0f}, {-2.5f, 0.75f, 0}, {{0.0f, 0.0f}, {0.5f, 1.0f}});
    (void)add_camera(scene, {2.5f, 1.5f, 5.0f}, {2.5f, 0.75f, 0}, {{0.5f, 0.0f}, {0.5f, 1.0f}});
    (void)add_forward_quad(scene, {-2.5f, 0.9f, 2.5f}, 0.5f, Color{250, 220, 30, 255});
    (void)add_forward_quad(scene, {2.5f, 0.9f, 2.5f}, 0.5f, Color{240, 60, 220, 255});
    auto drawn = frame(scene);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_TRUE(looks_like("scene_frame_split_views"));
}

TEST_F(SceneFrameGl, FogCoversTheFarCubesAndFogWithoutRatesChangesNothing) {
    if (!server) GTEST_SKIP();
    const auto far_cubes = [] {
        scene::Scene scene = three_cubes();
        (void)add_cube(scene, {-6.0f, 0.75f, -20.0f}, Color{220, 40, 40, 255});
        (void)add_cube(scene, {6.0f, 0.75f, -40.0f}, Color{50, 80, 230, 255});
        (void)add_camera(scene, {0, 3, 9}, {0, 1.0f, -10.0f});
        return scene;
    };
    scene::Scene plain = far_cubes();
    ASSERT_TRUE(frame(plain).has_value());
    const std::vector<std::uint8_t> without_fog = pixels();

    scene::Scene idle = far_cubes();
    set_options(idle, [](scene::SceneRenderingOptions& o) { o.fog_density = 1.0f; });
    server->scopes.clear();
    ASSERT_TRUE(draw_frame(*renderer, {1, 1}, idle, manager).has_value());
    EXPECT_EQ(server->scopes_starting("Fog"), 0u);
    EXPECT_EQ(pixels(), without_fog);

    scene::Scene foggy = far_cubes();
    set_options(foggy, [](scene::SceneRenderingOptions& o) {
        o.fog_density = 1.0f;
        o.fog_rate = 0.05f;
    });
    server->scopes.clear();
    ASSERT_TRUE(draw_frame(*renderer, {2, 1}, foggy, manager).has_value());
    EXPECT_EQ(server->scopes_starting("Fog"), 1u);
    EXPECT_TRUE(looks_like("scene_frame_fog"));
}

TEST_F(SceneFrameGl, ATranslucentForwardQuadBlendsOverTheCubeBehindIt) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    (void)add_camera(scene, {0, 2, 6}, {0, 0.75f, -1.0f});
    (void)add_forward_quad(scene, {0, 0.9f, 1.5f}, 1.4f, Color{255, 255, 255, 128});
    ASSERT_TRUE(frame(scene).has_value());
    EXPECT_TRUE(looks_like("scene_frame_translucent_quad"));
}

TEST_F(SceneFrameGl, ACameraDrawsIntoATextureThatAnotherCamerasMaterialShows) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    const cache::TextureResource target = cache::testing::texture_resource(
        kelvane_texture::Texture::render_target(kelvane_texture::texture_kind::Rectangle{128, 64}));
    // The texture camera looks at the red cube from the side.
    (void)add_camera(scene, {-7.0f, 1.5f, 0}, {-2.5f, 0.75f, 0}, {{0, 0}, {1, 1}}, target);
    (void)add_camera(scene, {0, 3, 8}, {0, 1.5f, 0});
    // A screen standing behind the cubes shows that texture.
    kelvane_material::Material screen_material =
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource);
    screen_material.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(target));
    (void)add_mesh(scene, surface_of(unit_quad()),
                   kelvane_material::MaterialResource::new_embedded(
                       std::make_unique<kelvane_material::Material>(std::move(screen_material))),
                   placed({-3.0f, 1.0f, -3.0f}, glm::quat(1, 0, 0, 0), glm::vec3(6.0f, 3.0f, 1.0f)));
    StdoutCapture log;
    ASSERT_TRUE(frame(scene).has_value());
    // The screen samples last frame's picture of the texture camera (cameras
    // draw in pool order, and the screen's camera comes second).
    ASSERT_TRUE(frame(scene).has_value());
    EXPECT_EQ(count_of(log.take(), "A new associated scene rendering data was created for observer"), 1u);
    EXPECT_TRUE(looks_like("scene_frame_render_target"));
}

TEST_F(SceneFrameGl, ACameraWhoseTargetIsStillLoadingIsSkippedAndTheFrameGoesOn) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    const cache::TextureResource loading(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    (void)add_camera(scene, {-7.0f, 1.5f, 0}, {-2.5f, 0.75f, 0}, {{0, 0}, {1, 1}}, loading);
    (void)add_camera(scene, {0, 4, 9}, {0, 0.5f, 0});
    StdoutCapture log;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(frame(scene).has_value());
    const std::string text = log.take();
    EXPECT_EQ(count_of(text, "[ERROR]: Render target must be a valid rectangle or cube texture!\n"), 1u);
    EXPECT_TRUE(renderer->scene_data.at(handle).observer_containers.empty());
    // The other camera's picture is the usual one.
    EXPECT_TRUE(looks_like("scene_frame_three_cubes_320x180"));
}

// The centre texel of one face of a cube texture, copied out through a
// frame buffer on that face.
std::array<std::uint8_t, 4> face_centre(kg::GraphicsServer& server, const kg::GpuTexture& cube,
                                        std::int32_t side, kg::CubeMapFace face) {
    auto source =
        server.create_frame_buffer(std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, cube, 0, face}});
    auto copy = server.create_2d_render_target("FaceCopy", kg::PixelKind::RGBA8, std::size_t(side),
                                               std::size_t(side));
    auto target = server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, *copy, 0, std::nullopt}});
    (*source)->set_cubemap_face(0, face, 0);
    (*source)->blit_to(*target, 0, 0, side, side, 0, 0, side, side, true, false, false);
    const auto bytes = *(*target)->read_pixels(kg::ReadTarget::color(0));
    const std::size_t at = 4 * std::size_t((side / 2) * side + side / 2);
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

TEST_F(SceneFrameGl, AOnceProbeIsCapturedInItsFirstFrameAndKeepsOnlyItsCube) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    (void)add_camera(scene, {0, 4, 9}, {0, 0.5f, 0});
    // Between the green cube and the blue one: the blue one fills +X.
    const auto probe = scene.graph.add_node(scene::probe::ReflectionProbeBuilder(placed({1.0f, 0.75f, 0}))
                                                .with_resolution(32)
                                                .with_z_near(0.1f)
                                                .with_z_far(50.0f)
                                                .build_node());
    server->scopes.clear();
    ASSERT_TRUE(frame(scene).has_value());
    EXPECT_EQ(server->scopes_starting("Reflection Probe 0x"), 6u);
    EXPECT_EQ(server->scopes_starting("ProbeMipmaps"), 1u);
    // Only the camera's picture is copied: each face is finished straight
    // into its side of the cube (the colours read below).
    EXPECT_EQ(server->scopes_starting("FinalCopy"), 1u);
    const SceneRenderData& data = renderer->scene_data.at(handle);
    EXPECT_TRUE(data.observer_containers.empty());
    ASSERT_EQ(data.probe_textures.count(probe), 1u);
    const kg::GpuTexture cube = data.probe_textures.at(probe);
    // The cube texture the probe's render target now names.
    const auto* registered = renderer->texture_cache.get(
        *server, manager, scene.graph[probe].cast<scene::probe::ReflectionProbe>()->render_target);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->gpu_texture, cube);
    const auto blue = face_centre(*server, cube, 32, kg::CubeMapFace::PositiveX);
    EXPECT_NEAR(blue[0], 50, 6);
    EXPECT_NEAR(blue[1], 80, 6);
    EXPECT_NEAR(blue[2], 230, 6);

    server->scopes.clear();
    ASSERT_TRUE(frame(scene).has_value());
    EXPECT_EQ(server->scopes_starting("Reflection Probe"), 0u);
    EXPECT_EQ(renderer->scene_data.at(handle).probe_textures.at(probe), cube);
}

TEST_F(SceneFrameGl, AFaceEachFrameProbeAtOneFaceASecondDrawsEveryFourthQuarterSecondFrame) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    (void)scene.graph.add_node(scene::probe::ReflectionProbeBuilder(placed({1.0f, 0.75f, 0}))
                                   .with_resolution(16)
                                   .with_update_mode(scene::probe::UpdateMode::FaceEachFrame)
                                   .with_faces_per_second(1.0f)
                                   .build_node());
    std::vector<std::size_t> faces;
    for (int i = 0; i < 8; ++i) {
        server->scopes.clear();
        ASSERT_TRUE(frame(scene, 0.25f).has_value());
        faces.push_back(server->scopes_starting("Reflection Probe 0x"));
    }
    EXPECT_EQ(faces, (std::vector<std::size_t>{1, 0, 0, 1, 0, 0, 0, 1}));
}

// A face comes round again over a still scene: it still shows what it saw,
// so neither it nor the cube's mip chain is drawn again; once something in
// it moves, the faces that see it are drawn anew, and a moved capture point
// draws every face anew.
TEST_F(SceneFrameGl, AStillFaceEachFrameProbeDrawsAFaceAgainOnlyWhenWhatItSeesChanged) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    const auto probe = scene.graph.add_node(scene::probe::ReflectionProbeBuilder(placed({0, 1.5f, 6}))
                                                .with_resolution(16)
                                                .with_update_mode(scene::probe::UpdateMode::FaceEachFrame)
                                                .with_faces_per_second(30.0f)
                                                .build_node());
    const auto turn = [&] {
        std::pair<std::size_t, std::size_t> drawn{0, 0};
        for (int i = 0; i < 6; ++i) {
            server->scopes.clear();
            EXPECT_TRUE(frame(scene, 1.0f / 30.0f).has_value());
            EXPECT_EQ(server->scopes_starting("Reflection Probe 0x"), 1u) << "one face comes round a frame";
            drawn.first += server->scopes_starting("GBuffer");
            drawn.second += server->scopes_starting("ProbeMipmaps");
        }
        return drawn;
    };
    using Drawn = std::pair<std::size_t, std::size_t>;
    // The new cube's chain is due at once, and again when the turn is done.
    EXPECT_EQ(turn(), (Drawn{6, 2})) << "the first turn draws every face";
    EXPECT_EQ(turn(), (Drawn{0, 0})) << "nothing moved";
    // Every face's texels, each face copied out through a frame buffer on it.
    const auto pixels_of_cube = [&] {
        const kg::GpuTexture cube =
            renderer->scene_data.at(handle).observer_containers.at(probe).ldr_scene_frame_texture();
        std::vector<std::uint8_t> all;
        for (const CubeFaceView& view : cube_face_views) {
            auto source = server->create_frame_buffer(
                std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, cube, 0, view.face}});
            auto copy = server->create_2d_render_target("FaceCopy", kg::PixelKind::RGBA8, 16, 16);
            auto target = server->create_frame_buffer(
                std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, *copy, 0, std::nullopt}});
            (*source)->set_cubemap_face(0, view.face, 0);
            (*source)->blit_to(*target, 0, 0, 16, 16, 0, 0, 16, 16, true, false, false);
            const auto bytes = *(*target)->read_pixels(kg::ReadTarget::color(0));
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    };
    const std::vector<std::uint8_t> still = pixels_of_cube();

    // The blue cube, ahead of the probe, is lifted: the faces that see it.
    scene::node::NodeHandle moved;
    for (const auto& [h, node] : scene.graph.pool().pairs())
        if (node.cast<scene::mesh::Mesh>() != nullptr) moved = h;  // the last cube, the blue one
    scene.graph[moved].base_mut().local_transform_mut().set_local_position({2.5f, 3.0f, 0});
    const Drawn after_move = turn();
    EXPECT_GE(after_move.first, 1u);
    EXPECT_LT(after_move.first, 6u) << "a face that does not see the cube keeps its capture";
    EXPECT_EQ(after_move.second, 1u);
    EXPECT_NE(pixels_of_cube(), still);
    EXPECT_EQ(turn(), (Drawn{0, 0}));

    scene.graph[probe].cast_mut<scene::probe::ReflectionProbe>()->rendering_position.set_value_and_mark(
        {0, 0.5f, 0});
    EXPECT_EQ(turn(), (Drawn{6, 1})) << "a moved capture point sees everything anew";
}

TEST_F(SceneFrameGl, ACameraInsideAProbeCapturedThisFrameMakesItsConvolutionsDue) {
    if (!server) GTEST_SKIP();
    for (const bool inside : {true, false}) {
        SCOPED_TRACE(inside ? "inside the probe's box" : "outside it");
        scene::Scene scene = three_cubes();
        (void)add_camera(scene, {0, 4, inside ? 3.0f : 20.0f}, {0, 0.5f, 0});
        (void)scene.graph.add_node(
            scene::probe::ReflectionProbeBuilder(placed({0, 2, 0}, glm::quat(1, 0, 0, 0), glm::vec3(12.0f)))
                .with_resolution(8)
                .with_update_mode(scene::probe::UpdateMode::EachFrame)
                .build_node());
        renderer->scene_data.clear();
        ASSERT_TRUE(frame(scene).has_value());
        RenderDataContainer& own = renderer->scene_data.at(handle).own_container;
        own.convolution_due = false;
        ASSERT_TRUE(frame(scene).has_value());
        EXPECT_EQ(own.convolution_due, inside);
    }
}

TEST_F(SceneFrameGl, ASceneWithItsOwnTargetIsNotCopiedToTheWindow) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    (void)add_camera(scene, {0, 4, 9}, {0, 0.5f, 0});
    const cache::TextureResource target = cache::testing::texture_resource(
        kelvane_texture::Texture::render_target(kelvane_texture::texture_kind::Rectangle{64, 32}));
    set_options(scene, [&](scene::SceneRenderingOptions& o) { o.render_target = target; });
    auto drawn = frame(scene);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    ASSERT_NE(*drawn, nullptr);
    // Its buffers have the target's size, and the target shows its frame.
    EXPECT_EQ((*drawn)->gbuffer.width, 64u);
    EXPECT_EQ((*drawn)->gbuffer.height, 32u);
    const auto* registered = renderer->texture_cache.get(*server, manager, target);
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->gpu_texture, (*drawn)->ldr_scene_frame_texture());
    // No copy onto the window, which keeps its clear colour.
    EXPECT_EQ((*drawn)->statistics.geometry.draw_calls, 4u + 3u);
    const std::vector<std::uint8_t> window = pixels();
    ASSERT_FALSE(window.empty());
    for (std::size_t i = 0; i < window.size(); i += 4) {
        ASSERT_EQ(window[i] + window[i + 1] + window[i + 2], 0) << i / 4;
    }
}

// The geometry-buffer fill ends with the scene's decals: a red one lying on
// the ground before the cubes paints the ground there and nothing else.
TEST_F(SceneFrameGl, ADecalOfTheSceneIsPaintedIntoTheFrame) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = three_cubes();
    (void)add_camera(scene, {0, 4, 9}, {0, 0.5f, 0});
    ASSERT_TRUE(frame(scene).has_value());
    const std::vector<std::uint8_t> before = pixels();

    (void)scene.graph.add_node(
        scene::decal::DecalBuilder(placed({0, 0, 3.5f}, glm::quat(1, 0, 0, 0), glm::vec3(3.0f, 2.0f, 3.0f)))
            .with_color(Color{255, 0, 0, 255})
            .build_node());
    auto drawn = frame(scene);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ((*drawn)->statistics.geometry.draw_calls, 4u + 1u + 4u) << "one more draw: the decal";
    const std::vector<std::uint8_t> after = pixels();
    ASSERT_EQ(after.size(), before.size());
    std::size_t painted = 0;
    for (std::size_t i = 0; i < after.size(); i += 4) {
        if (std::equal(&after[i], &after[i + 3], &before[i])) continue;
        ++painted;
        ASSERT_GT(after[i], 2 * after[i + 1]) << "pixel " << i / 4 << " changed but is not red";
        ASSERT_GT(after[i], 2 * after[i + 2]) << "pixel " << i / 4 << " changed but is not red";
    }
    EXPECT_GT(painted, after.size() / 4 / 50) << "the decal covers a patch of the ground";
}

TEST_F(SceneFrameGl, AFrameOfNoSizeReadsBackAsOnePixel) {
    if (!server) GTEST_SKIP();
    renderer->frame_size = {0, 0};
    auto captured = renderer->read_finished_frame();
    ASSERT_TRUE(captured.has_value()) << captured.error();
    EXPECT_EQ(captured->width, 1u);
    EXPECT_EQ(captured->height, 1u);
    ASSERT_TRUE(captured->pixels.has_value());
    EXPECT_EQ(captured->pixels->size(), 4u);
}

}  // namespace
}  // namespace kelvane_impl::renderer
