// The post effects' buffers without a GPU: the HDR renderer's targets, the
// depth-of-field buffers and the CRT screen buffer with their names, pixel
// kinds and sizes in the order they are made; refusals at any point leave
// nothing alive; the half viewport and the largest blur of depth of field.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "kelvane-graphics/tests/support/recording_server.hpp"
#include "kelvane-impl/renderer/crt.hpp"
#include "kelvane-impl/renderer/dof.hpp"
#include "kelvane-impl/renderer/hdr/hdr_renderer.hpp"
#include "kelvane-impl/tests/support/refusing_server.hpp"

namespace kelvane_impl::renderer::post_effects_buffers_tests {
namespace {

namespace kg = kelvane_graphics;
using kelvane_graphics::testing::RecordingServer;
using kelvane_impl::testing::NthRefusingServer;

// "name PixelKind Kind" for every texture made, in order.
std::vector<std::string> made_textures(const RecordingServer& server) {
    std::vector<std::string> out;
    for (const auto& t : server.textures)
        out.push_back(fmt::format("{} {} {}", t.name, kg::debug_text(t.pixel_kind), kg::debug_text(t.kind)));
    return out;
}

// Every refusal, first to last, comes back as itself with nothing alive.
template <class Make>
void refusals_leave_nothing(Make make) {
    RecordingServer counting_inner;
    NthRefusingServer counting(counting_inner, 0);
    ASSERT_TRUE(make(counting).has_value());
    ASSERT_GT(counting.creations, 0u);
    for (std::size_t n = 1; n <= counting.creations; ++n) {
        RecordingServer inner;
        NthRefusingServer server(inner, n);
        const auto made = make(server);
        ASSERT_FALSE(made.has_value()) << n;
        EXPECT_EQ(made.error().to_string(), NthRefusingServer::refusal(n).to_string());
        EXPECT_EQ(inner.created.size(), n - 1) << "it stops at the refusal";
        for (const auto& texture : inner.textures) EXPECT_TRUE(texture.object.expired()) << n << texture.name;
    }
}

TEST(HighDynamicRangeRenderer, MakesItsTargetsInOrder) {
    RecordingServer server;
    auto made = hdr::HighDynamicRangeRenderer::create(64, 48, server);
    ASSERT_TRUE(made.has_value()) << made.error();
    std::vector<std::string> expected;
    for (int edge : {64, 32, 16, 8, 4, 2, 1, 1, 1})
        expected.push_back(
            fmt::format("LuminanceTexture R32F Rectangle {{ width: {0}, height: {0} }}", edge));
    expected.push_back("StubHdrLut RGB8 Volume { width: 1, height: 1, depth: 1 }");
    for (const char* name : {"HBlur", "VBlur", "Bloom"})
        expected.push_back(fmt::format("{} RGB10A2 Rectangle {{ width: 64, height: 48 }}", name));
    EXPECT_EQ(made_textures(server), expected);

    const auto& lut = server.textures[9];
    EXPECT_EQ(lut.mip_count, 1u);
    EXPECT_EQ(lut.base_level, 0u);
    EXPECT_EQ(lut.max_level, 1000u);
    EXPECT_EQ(lut.data_size, std::optional<std::size_t>(3)) << "one black texel";
    // Every target is the only colour of a frame buffer without depth.
    ASSERT_EQ(server.frame_buffers.size(), 12u);
    for (const auto& frame : server.frame_buffers) {
        EXPECT_FALSE(frame.depth.has_value());
        EXPECT_EQ(frame.colors.size(), 1u);
    }
    for (std::size_t level = 0; level < 7; ++level)
        EXPECT_EQ(made->downscale_chain[level].size, 64u >> level);
    EXPECT_EQ(made->adaptation_chain.lum_framebuffer.size, 1u);
    EXPECT_FALSE(made->adaptation_chain.swap);
    EXPECT_EQ(made->bloom_renderer.width, 64u);
    EXPECT_EQ(made->bloom_renderer.height, 48u);
}

TEST(HighDynamicRangeRenderer, AnyRefusalComesBackWithNothingLeftAlive) {
    refusals_leave_nothing(
        [](kg::GraphicsServer& server) { return hdr::HighDynamicRangeRenderer::create(64, 48, server); });
}

TEST(DofFrameBuffers, HalfBuffersAreHalfTheFrameAndAtLeastOnePixel) {
    struct Case {
        std::uint32_t width, height, half_width, half_height;
    };
    for (const Case c : {Case{1920, 1080, 960, 540}, Case{641, 3, 320, 1}, Case{1, 1, 1, 1}}) {
        SCOPED_TRACE(fmt::format("{}x{}", c.width, c.height));
        RecordingServer server;
        auto made = DofFrameBuffers::create(server, c.width, c.height);
        ASSERT_TRUE(made.has_value()) << made.error();
        const auto full = fmt::format("Rectangle {{ width: {}, height: {} }}", c.width, c.height);
        const auto half = fmt::format("Rectangle {{ width: {}, height: {} }}", c.half_width, c.half_height);
        EXPECT_EQ(made_textures(server),
                  (std::vector<std::string>{"DofSharp R11G11B10F " + full, "DofHalfA R11G11B10F " + half,
                                            "DofHalfB R11G11B10F " + half}));
        ASSERT_EQ(server.frame_buffers.size(), 3u);
        for (const auto& frame : server.frame_buffers) EXPECT_FALSE(frame.depth.has_value());
        EXPECT_EQ(made->half_b.framebuffer->color_attachments()[0].texture, made->half_b.texture);
    }
    refusals_leave_nothing(
        [](kg::GraphicsServer& server) { return DofFrameBuffers::create(server, 64, 48); });
}

TEST(DepthOfField, HalfViewportAndLargestBlurByTable) {
    struct Case {
        kg::Viewport viewport;
        kg::Viewport half;
    };
    for (const Case c : {
             Case{{{0, 0}, {1920, 1080}}, {{0, 0}, {960, 540}}},
             Case{{{0, 0}, {1920, 1}}, {{0, 0}, {960, 1}}},  // one line high stays one line high
             Case{{{0, 0}, {3, 0}}, {{0, 0}, {1, 1}}},
             Case{{{10, 20}, {7, 5}}, {{10, 20}, {3, 2}}},
         }) {
        SCOPED_TRACE(fmt::format("{}x{}", c.viewport.size.x, c.viewport.size.y));
        const kg::Viewport half = dof::half_viewport(c.viewport);
        EXPECT_EQ(half.position, c.half.position);
        EXPECT_EQ(half.size, c.half.size);
    }
    EXPECT_NEAR(dof::max_circle_of_confusion(1.0f, 1080), 1.62f, 1e-5f);
    EXPECT_EQ(dof::max_circle_of_confusion(2.0f, 1080), dof::max_circle_of_confusion(1.0f, 1080));
    EXPECT_EQ(dof::max_circle_of_confusion(-1.0f, 1080), 0.0f);
    EXPECT_NEAR(dof::max_circle_of_confusion(0.5f, 0), 0.00075f, 1e-9f) << "a height of 0 counts as 1";
}

TEST(CrtScreenBuffer, ColourThenDepthStencilThenTheirFrameBuffer) {
    RecordingServer server;
    auto made = crt::screen_buffer(server, 320, 180);
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(made_textures(server),
              (std::vector<std::string>{"CrtScreen RGBA8 Rectangle { width: 320, height: 180 }",
                                        "CrtScreenDepthStencil D24S8 Rectangle { width: 320, "
                                        "height: 180 }"}));
    EXPECT_EQ(server.textures[0].mip_count, 1u);
    EXPECT_EQ(server.textures[0].max_level, 1000u);
    EXPECT_FALSE(server.textures[0].data_size.has_value());
    ASSERT_EQ(server.frame_buffers.size(), 1u);
    const auto& frame = server.frame_buffers[0];
    ASSERT_TRUE(frame.depth.has_value());
    EXPECT_EQ(frame.depth->kind, kg::AttachmentKind::DepthStencil);
    EXPECT_EQ(frame.depth->texture.lock(), server.textures[1].object.lock());
    ASSERT_EQ(frame.colors.size(), 1u);
    EXPECT_EQ(frame.colors[0].texture.lock(), server.textures[0].object.lock());
    EXPECT_EQ(frame.colors[0].level, 0u);

    refusals_leave_nothing([](kg::GraphicsServer& s) { return crt::screen_buffer(s, 320, 180); });
}

TEST(CrtSettings, OnAboveATenthOfAPercentOfStrength) {
    EXPECT_FALSE(CrtSettings{}.is_on());
    EXPECT_FALSE(CrtSettings{.strength = 0.001f}.is_on());
    EXPECT_TRUE(CrtSettings{.strength = 0.0011f}.is_on());
}

}  // namespace
}  // namespace kelvane_impl::renderer::post_effects_buffers_tests
