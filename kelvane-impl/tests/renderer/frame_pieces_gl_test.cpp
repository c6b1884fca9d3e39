// The frame's copies and the unlit look on a real GL context (a private Xvfb
// with Mesa): a texture stretched over a viewport and nothing outside it, a
// frame read back bottom row first (a 0 × 0 frame as 1 × 1), and colours
// going through the unlit passes and coming back as they were.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-impl/renderer/frame_copy.hpp"
#include "kelvane-impl/renderer/unlit.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"

namespace kelvane_impl::renderer {
namespace {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using kelvane_core::color::Color;

class FramePiecesGl : public testing::BuiltInGlTest {
protected:
    kg::GpuFrameBuffer target(kg::PixelKind kind, std::int32_t width, std::int32_t height) {
        auto texture =
            server->create_2d_render_target("Target", kind, std::size_t(width), std::size_t(height));
        EXPECT_TRUE(texture.has_value());
        auto made = server->create_frame_buffer(std::nullopt,
                                                {{kg::AttachmentKind::Color, *texture, 0, std::nullopt}});
        EXPECT_TRUE(made.has_value());
        return *made;
    }
    static std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& rgba, std::int32_t width,
                                             std::int32_t x, std::int32_t y) {
        const std::size_t at = 4 * std::size_t(y * width + x);
        return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
    }
};

TEST_F(FramePiecesGl, BlitStretchesTheTextureOverTheViewportOnly) {
    if (!server) GTEST_SKIP();
    // 2 × 2, rows from the bottom: red, green / blue, white.
    const std::vector<std::uint8_t> texels{255, 0, 0,   255, 0,   255, 0,   255,
                                           0,   0, 255, 255, 255, 255, 255, 255};
    const auto source = glt::texture_2d(*server, kg::PixelKind::RGBA8, 2, 2, texels);
    const auto frame = target(kg::PixelKind::RGBA8, 8, 4);
    frame->clear(kg::Viewport{{0, 0}, {8, 4}}, Color{0, 0, 0, 255}, std::nullopt, std::nullopt);
    const auto drawn = blit_sampled(frame, source, kg::Viewport{{4, 0}, {4, 4}}, resources->shaders.blit,
                                    resources->quad, resources->nearest_clamp_sampler, *uniforms);
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    EXPECT_EQ(drawn->triangles, 2u);
    const auto rgba = *frame->read_pixels(kg::ReadTarget::color(0));
    const struct {
        std::int32_t x, y;
        std::array<std::uint8_t, 4> expected;
    } cases[] = {
        {0, 0, {0, 0, 0, 255}},   {3, 3, {0, 0, 0, 255}},        // left of the viewport: untouched
        {4, 0, {255, 0, 0, 255}}, {7, 0, {0, 255, 0, 255}},      // the bottom row
        {4, 3, {0, 0, 255, 255}}, {7, 3, {255, 255, 255, 255}},  // the top row
    };
    for (const auto& c : cases) EXPECT_EQ(pixel(rgba, 8, c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST_F(FramePiecesGl, ACopyOfTheTexturesOwnSizeReadsTexelForTexelAndAStretchedOneFilters) {
    if (!server) GTEST_SKIP();
    // 16 × 8 texels that differ from each neighbour in every channel, so a
    // filter that mixed in any neighbour would show.
    constexpr std::int32_t width = 16;
    constexpr std::int32_t height = 8;
    std::vector<std::uint8_t> texels;
    for (std::int32_t i = 0; i < width * height; ++i) {
        texels.insert(texels.end(), {std::uint8_t(37 * i), std::uint8_t(101 * i + 7),
                                     std::uint8_t(59 * i + 3), std::uint8_t(255 - 13 * i)});
    }
    const auto source = glt::texture_2d(*server, kg::PixelKind::RGBA8, width, height, texels);

    const struct {
        const char* name;
        kg::Viewport viewport;
        const kg::GpuSampler* expected;
    } cases[] = {
        {"the whole texture", {{0, 0}, {width, height}}, &resources->nearest_clamp_sampler},
        {"the same size further in", {{4, 2}, {width, height}}, &resources->nearest_clamp_sampler},
        {"squeezed to half width", {{0, 0}, {width / 2, height}}, &resources->linear_clamp_sampler},
        {"stretched to twice the height", {{0, 0}, {width, 2 * height}}, &resources->linear_clamp_sampler},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(&copy_sampler(*resources, source, c.viewport), c.expected) << c.name;
    }

    // The copy of the texture's own size gives back every texel exactly, as
    // the linear filter does: which of the two reads it cannot be seen.
    for (const kg::GpuSampler* sampler :
         {&resources->nearest_clamp_sampler, &resources->linear_clamp_sampler}) {
        const auto frame = target(kg::PixelKind::RGBA8, width, height);
        const auto drawn = blit_sampled(frame, source, kg::Viewport{{0, 0}, {width, height}},
                                        resources->shaders.blit, resources->quad, *sampler, *uniforms);
        ASSERT_TRUE(drawn.has_value()) << drawn.error();
        EXPECT_EQ(*frame->read_pixels(kg::ReadTarget::color(0)), texels);
    }
}

TEST_F(FramePiecesGl, AFrameReadsBackBottomRowFirstAndANullSizeAsOnePixel) {
    if (!server) GTEST_SKIP();
    // Three rows of four texels, given bottom row first as GL takes them.
    std::vector<std::uint8_t> texels;
    for (std::uint8_t row = 0; row < 3; ++row) {
        for (std::uint8_t column = 0; column < 4; ++column) {
            texels.insert(texels.end(), {std::uint8_t(10 * row), std::uint8_t(50 * column), 7, 255});
        }
    }
    const auto picture = glt::texture_2d(*server, kg::PixelKind::RGBA8, 4, 3, texels);
    auto frame =
        server->create_frame_buffer(std::nullopt, {{kg::AttachmentKind::Color, picture, 0, std::nullopt}});
    ASSERT_TRUE(frame.has_value());
    const auto captured = read_frame(*server, *frame, {4, 3});
    ASSERT_TRUE(captured.has_value()) << captured.error();
    EXPECT_EQ(captured->width, 4u);
    EXPECT_EQ(captured->height, 3u);
    ASSERT_TRUE(captured->pixels.has_value());
    EXPECT_EQ(*captured->pixels, texels);

    const auto tiny = read_frame(*server, *frame, {0, 0});
    ASSERT_TRUE(tiny.has_value()) << tiny.error();
    EXPECT_EQ(tiny->width, 1u);
    EXPECT_EQ(tiny->height, 1u);
    ASSERT_TRUE(tiny->pixels.has_value());
    EXPECT_EQ(*tiny->pixels, (std::vector<std::uint8_t>{0, 0, 7, 255}));
}

TEST_F(FramePiecesGl, UnlitPassesGiveTheDiffuseColourBackAndKeepTheClearColourWhereNothingWasDrawn) {
    if (!server) GTEST_SKIP();
    auto shader = unlit::create_shader(*server);
    ASSERT_TRUE(shader.has_value()) << shader.error();
    // Four texels, one of them empty (alpha 0, what the geometry buffer
    // holds where no geometry was drawn).
    const std::vector<std::uint8_t> diffuse_texels{220, 40,  40,  255, 40, 200, 60, 255,
                                                   3,   128, 250, 255, 90, 90,  90, 0};
    const auto diffuse = glt::texture_2d(*server, kg::PixelKind::RGBA8, 2, 2, diffuse_texels);
    const auto hdr = target(kg::PixelKind::RGB10A2, 2, 2);
    const Color clear{60, 70, 80, 255};
    hdr->clear(kg::Viewport{{0, 0}, {2, 2}}, clear, std::nullopt, std::nullopt);
    const kg::Viewport whole{{0, 0}, {2, 2}};
    ASSERT_TRUE(unlit::linearise(*shader, *resources, *uniforms, diffuse, hdr, whole).has_value());
    const auto ldr = target(kg::PixelKind::RGBA8, 2, 2);
    ASSERT_TRUE(unlit::encode(*shader, *resources, *uniforms, hdr->color_attachments()[0].texture, ldr, whole)
                    .has_value());
    const auto rgba = *ldr->read_pixels(kg::ReadTarget::color(0));
    // The clear colour went in as it is and is encoded on the way out.
    const auto encoded_clear = [](std::uint8_t c) {
        return std::uint8_t(std::lround(std::pow(c / 255.0, 1.0 / 2.2) * 255.0));
    };
    const std::array<std::array<int, 3>, 4> expected{
        {{220, 40, 40},
         {40, 200, 60},
         {3, 128, 250},
         {encoded_clear(clear.r), encoded_clear(clear.g), encoded_clear(clear.b)}}};
    for (std::size_t p = 0; p < 4; ++p) {
        for (std::size_t c = 0; c < 3; ++c) {
            // Ten bits of linear light lose the darkest shades most.
            EXPECT_NEAR(rgba[4 * p + c], expected[p][c], expected[p][c] < 16 ? 8 : 2) << p << " " << c;
        }
        EXPECT_EQ(rgba[4 * p + 3], 255);
    }
}

}  // namespace
}  // namespace kelvane_impl::renderer
