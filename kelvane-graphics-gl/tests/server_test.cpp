// Making the OpenGL server on a private Xvfb: every waiting mode, the
// capabilities, the ES fallback, the cache's own setters, and the first
// pixels (a cleared back buffer blitted into a texture and read back); and
// where a window is made on its display.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/texture.hpp"
#include "kelvane-graphics/downcast.hpp"

namespace kelvane_graphics_gl {
namespace {

using testing::GlTest;
using testing::test_options;

TEST(GlServerCreation, EveryWaitingModeMakesAServer) {
    KELVANE_REQUIRE_DISPLAY();
    const struct {
        VsyncMode mode;
        std::string warning;  // Xvfb's GLX refuses every interval
    } cases[] = {
        {VsyncMode::Off,
         "[WARNING]: set_swap_interval(DontWait) failed — driver rejected vsync-off request: "},
        {VsyncMode::On, "[WARNING]: set_swap_interval(Wait(1)) failed — driver rejected vsync-on request"},
        {VsyncMode::Adaptive,
         "[WARNING]: set_swap_interval fallback Wait(1) failed after Adaptive was rejected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        GlServerOptions options = test_options();
        options.vsync = c.mode;
        kelvane_core::testing::StdoutCapture capture;
        auto server = GlGraphicsServer::create(options);
        const std::string log = capture.take();
        ASSERT_TRUE(server.has_value()) << server.error();
        if (log.find("[WARNING]: set_swap_interval") != std::string::npos) {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        }
        EXPECT_NE(log.find("[INFO]: Supported GL Extensions: {\""), std::string::npos);
    }
    EXPECT_EQ(vsync_mode_from(3), VsyncMode::Off);
    EXPECT_EQ(vsync_mode_from(2), VsyncMode::Adaptive);
}

TEST(GlServerCreation, OffOnXvfbWarnsWithSdlsReason) {
    KELVANE_REQUIRE_DISPLAY();
    kelvane_core::testing::StdoutCapture capture;
    auto server = GlGraphicsServer::create(test_options());
    const std::string log = capture.take();
    ASSERT_TRUE(server.has_value());
    EXPECT_NE(
        log.find("[WARNING]: set_swap_interval(DontWait) failed — driver rejected vsync-off request: That "
                 "operation is not supported\n"),
        std::string::npos)
        << log;
}

TEST(WindowPlace, AWindowIsKeptWithinItsDisplayAndABorderlessOneTakesItWhole) {
    const DisplayArea screen{0, 0, 1280, 720};
    const DisplayArea under_a_panel{0, 32, 1280, 688};
    const auto windowed = [](std::uint32_t width, std::uint32_t height,
                             std::optional<WindowPosition> position = std::nullopt) {
        WindowAttributes attributes;
        attributes.width = width;
        attributes.height = height;
        attributes.position = position;
        return attributes;
    };
    WindowAttributes borderless = windowed(800, 600);
    borderless.borderless_fullscreen = true;
    const struct {
        const char* name;
        WindowAttributes attributes;
        std::optional<DisplayArea> whole;
        std::optional<DisplayArea> usable;
        WindowPlace expected;
    } cases[] = {
        {"larger than the screen", windowed(1366, 768), screen, screen, {WindowPosition{0, 0}, {1280, 720}}},
        {"wider only", windowed(1600, 600), screen, screen, {WindowPosition{0, 60}, {1280, 600}}},
        {"below a panel", windowed(1920, 1080), screen, under_a_panel, {WindowPosition{0, 32}, {1280, 688}}},
        {"an asked place stays",
         windowed(1366, 768, WindowPosition{10, 20}),
         screen,
         screen,
         {WindowPosition{10, 20}, {1280, 720}}},
        {"a size that fits", windowed(800, 600), screen, screen, {std::nullopt, {800, 600}}},
        {"the screen's own size", windowed(1280, 720), screen, screen, {std::nullopt, {1280, 720}}},
        {"no usable area known", windowed(1366, 768), screen, std::nullopt, {std::nullopt, {1366, 768}}},
        {"an empty usable area",
         windowed(1366, 768),
         screen,
         DisplayArea{0, 0, 0, 0},
         {std::nullopt, {1366, 768}}},
        {"a side of 0 is 1", windowed(0, 600), screen, screen, {std::nullopt, {1, 600}}},
        {"borderless",
         borderless,
         DisplayArea{1280, 0, 1920, 1080},
         under_a_panel,
         {WindowPosition{1280, 0}, {1920, 1080}}},
        {"borderless, no display known", borderless, std::nullopt, std::nullopt, {std::nullopt, {800, 600}}},
    };
    for (const auto& c : cases) {
        const WindowPlace place = window_place(c.attributes, c.whole, c.usable);
        EXPECT_EQ(place, c.expected) << c.name << ": " << place.size.width << " x " << place.size.height
                                     << (place.position ? " placed" : " unplaced");
    }
}

TEST_F(GlTest, CapabilitiesAndContextQueries) {
    EXPECT_EQ(debug_text(server->capabilities()),
              "ServerCapabilities { max_uniform_block_size: 65536, uniform_buffer_offset_alignment: 16, "
              "max_lod_bias: 16.0 }");
    EXPECT_FALSE(server->is_gles());
    EXPECT_NE(server->gl_string(GL_RENDERER).find("llvmpipe"), std::string::npos);
    EXPECT_GT(server->gl_integer(GL_MAX_TEXTURE_SIZE), 0);
    EXPECT_EQ(server->gl_integer(0x9047), 0);  // the NVX memory query: absent here
    EXPECT_TRUE(server->has_extension("GL_ARB_texture_swizzle") || !server->extensions().empty());
    EXPECT_FALSE(server->weak().expired());
    std::weak_ptr<GraphicsServer> weak = server->weak();
    server.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(GlTest, ResourceBindingsCacheKeepsBindingsAndZeroesCounters) {
    server->set_program(0);
    server->set_framebuffer(GL_FRAMEBUFFER, 0);
    server->set_texture(3, GL_TEXTURE_2D, std::nullopt);
    EXPECT_EQ(server->pipeline_statistics(), PipelineStatistics{});
    auto texture = *server->create_2d_render_target("T", PixelKind::RGBA8, 2, 2);
    auto cube = *server->create_cube_render_target("C", PixelKind::RGBA8, 2);
    server->invalidate_resource_bindings_cache();
    const std::uint32_t id = backend_object<GlTexture>(texture, "t").id();
    const std::uint32_t cube_id = backend_object<GlTexture>(cube, "c").id();
    server->set_texture(3, GL_TEXTURE_2D, id);
    EXPECT_EQ(server->pipeline_statistics().texture_binding_changes, 1u);
    server->set_texture(3, GL_TEXTURE_2D, id);
    EXPECT_EQ(server->pipeline_statistics().texture_binding_changes, 1u);
    server->set_texture(3, GL_TEXTURE_CUBE_MAP, cube_id);
    EXPECT_EQ(server->pipeline_statistics().texture_binding_changes, 3u);
    server->invalidate_resource_bindings_cache();
    EXPECT_EQ(server->pipeline_statistics(), PipelineStatistics{});
    server->set_texture(3, GL_TEXTURE_CUBE_MAP, cube_id);  // still cached: nothing sent
    EXPECT_EQ(server->pipeline_statistics().texture_binding_changes, 0u);
    GLint bound = 0;
    glActiveTexture(GL_TEXTURE3);
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), cube_id);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    server->set_texture(3, GL_TEXTURE_CUBE_MAP, std::nullopt);
}

// A core profile has one polygon mode for both faces.
TEST_F(GlTest, PolygonFillModeCoversBothFacesOnCore) {
    server->set_polygon_fill_mode(PolygonFace::Front, PolygonFillMode::Line);
    {
        auto state = server->state().borrow();
        EXPECT_EQ(state->front_fill_mode, PolygonFillMode::Line);
        EXPECT_EQ(state->back_fill_mode, PolygonFillMode::Line);
    }
    server->set_polygon_fill_mode(PolygonFace::FrontAndBack, PolygonFillMode::Fill);
    auto state = server->state().borrow();
    EXPECT_EQ(state->front_fill_mode, PolygonFillMode::Fill);
}

TEST_F(GlTest, ClearedBackBufferBlitsIntoATexture) {
    auto back = server->back_buffer();
    back->clear(Viewport{{0, 0}, {64, 64}}, kelvane_core::color::Color{255, 0, 51, 255}, 1.0f, 0);
    auto texture = server->create_2d_render_target("Copy", PixelKind::RGBA8, 4, 4);
    ASSERT_TRUE(texture.has_value());
    auto copy =
        server->create_frame_buffer(std::nullopt, {Attachment{AttachmentKind::Color, *texture, 0, {}}});
    ASSERT_TRUE(copy.has_value()) << copy.error();
    back->blit_to(*copy, 0, 0, 4, 4, 0, 0, 4, 4, true, false, false);
    const auto pixels = (*copy)->read_pixels(ReadTarget::color(0));
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->size(), 64u);
    for (std::size_t i = 0; i < 64; i += 4) {
        EXPECT_EQ((*pixels)[i], 0xFF);
        EXPECT_EQ((*pixels)[i + 1], 0x00);
        EXPECT_EQ((*pixels)[i + 2], 0x33);
        EXPECT_EQ((*pixels)[i + 3], 0xFF);
    }
    EXPECT_FALSE((*copy)->read_pixels(ReadTarget::color(1)).has_value());
    EXPECT_FALSE((*copy)->read_pixels(ReadTarget::depth()).has_value());
    ASSERT_TRUE(server->swap_buffers().has_value());
}

class GlEsTest : public GlTest {
protected:
    ContextRequest context_request() const override { return ContextRequest::EsOnly; }
};

TEST_F(GlEsTest, EsServerCompilesEsShadersAndTimesNothing) {
    EXPECT_TRUE(server->is_gles());
    GPU_FRAME_MICROS = 0;
    const std::string report_before = gpu_report_text();
    GPU_TIMING_DETAIL = true;
    for (int frame = 0; frame < 3; ++frame) {
        auto scope = server->begin_scope("Scene");
        (void)scope;
    }
    ASSERT_TRUE(server->swap_buffers().has_value());
    EXPECT_EQ(GPU_FRAME_MICROS.load(), 0u);
    EXPECT_EQ(gpu_report_text(), report_before);
    GPU_TIMING_DETAIL = false;
    auto program = server->create_program(
        "Es", "layout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n", 0,
        "out vec4 c;\nvoid main() { c = S_SRGBToLinear(vec4(0.5)); }\n", 0, {});
    ASSERT_TRUE(program.has_value()) << program.error();
}

}  // namespace
}  // namespace kelvane_graphics_gl
