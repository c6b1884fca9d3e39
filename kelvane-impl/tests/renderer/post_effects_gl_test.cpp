// The post effects on a real GL context (a private Xvfb with Mesa), on
// inputs made in code: tone mapping of chosen HDR texels, FXAA over a flat
// frame, a dark low-contrast pixel and an aliased diagonal, depth of field
// over a checker card with a depth ramp, the CRT look over a checker card,
// and the view chain with the post stage plugged in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/packing.hpp>

#include "kelvane-impl/renderer/crt.hpp"
#include "kelvane-impl/renderer/dof.hpp"
#include "kelvane-impl/renderer/fxaa.hpp"
#include "kelvane-impl/renderer/hdr/hdr_renderer.hpp"
#include "kelvane-impl/renderer/post_stage.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-impl/tests/support/tracing_server.hpp"

namespace kelvane_impl::renderer::post_effects_gl_tests {
namespace {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using kelvane_impl::testing::matches_golden_picture;
using Bytes = std::vector<std::uint8_t>;

// One RGBA16F texel: four halves, red first.
std::array<std::uint16_t, 4> half_texel(glm::vec3 c, float alpha) {
    return {std::uint16_t(glm::packHalf1x16(c.r)), std::uint16_t(glm::packHalf1x16(c.g)),
            std::uint16_t(glm::packHalf1x16(c.b)), std::uint16_t(glm::packHalf1x16(alpha))};
}

// An RGBA16F read-back as RGBA8, for golden pictures.
Bytes rgba8_of_rgba16f(const Bytes& halves) {
    Bytes out(halves.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint16_t h = 0;
        std::memcpy(&h, halves.data() + i * 2, 2);
        out[i] = std::uint8_t(std::lround(std::clamp(glm::unpackHalf1x16(h), 0.0f, 1.0f) * 255.0f));
    }
    return out;
}

// The w × h rectangle at (x, y) of an RGBA8 picture `width` wide.
Bytes crop(const Bytes& rgba, std::size_t width, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    Bytes out;
    out.reserve(w * h * 4);
    for (std::size_t row = y; row < y + h; ++row) {
        const auto* begin = rgba.data() + (row * width + x) * 4;
        out.insert(out.end(), begin, begin + w * 4);
    }
    return out;
}

std::array<std::uint8_t, 4> pixel(const Bytes& rgba, std::size_t width, std::size_t x, std::size_t y) {
    return glt::pixel_at(rgba, width, x, y);
}

class PostEffectsGl : public testing::BuiltInGlTest {
protected:
    kg::GpuTexture texture_of(kg::PixelKind kind, std::size_t w, std::size_t h,
                              std::span<const std::uint8_t> bytes) {
        return glt::texture_2d(*server, kind, w, h, bytes);
    }
    kg::GpuFrameBuffer frame_of(const kg::GpuTexture& texture) {
        auto made = server->create_frame_buffer(
            std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, texture, 0, std::nullopt}});
        EXPECT_TRUE(made.has_value());
        return made ? *made : nullptr;
    }
    kg::GpuFrameBuffer target(kg::PixelKind kind, std::size_t w, std::size_t h) {
        auto texture = server->create_2d_render_target("Target", kind, w, h);
        EXPECT_TRUE(texture.has_value());
        return texture ? frame_of(*texture) : nullptr;
    }
    static Bytes read(const kg::GpuFrameBuffer& frame) {
        return frame->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{});
    }

    // The HDR texels (four floats each) tone-mapped into an RGBA8 frame.
    Bytes tone_mapped(std::size_t w, std::size_t h, const std::vector<float>& texels,
                      float saturation = 1.0f) {
        auto hdr = hdr::HighDynamicRangeRenderer::create(std::uint32_t(w), std::uint32_t(h), *server);
        EXPECT_TRUE(hdr.has_value());
        const auto input = texture_of(kg::PixelKind::RGBA32F, w, h, testing::bytes_of(texels));
        const auto out = target(kg::PixelKind::RGBA8, w, h);
        const kg::Viewport whole{{0, 0}, {std::int32_t(w), std::int32_t(h)}};
        auto drawn = hdr->render(
            hdr::HdrRenderContext{*server, whole, input, out, *uniforms, *resources, saturation, 1.0f});
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return read(out);
    }

    Bytes fxaa(std::size_t w, std::size_t h, const Bytes& rgba, bool high) {
        const auto input = texture_of(kg::PixelKind::RGBA8, w, h, rgba);
        const auto out = target(kg::PixelKind::RGBA8, w, h);
        auto drawn = FxaaRenderer::render(*server, {{0, 0}, {std::int32_t(w), std::int32_t(h)}}, input, out,
                                          *uniforms, *resources, high);
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return read(out);
    }
};

// ---- tone mapping ----------------------------------------------------------

TEST_F(PostEffectsGl, ToneMapEncodesToSrgbAndCopiesAlpha) {
    if (!server) GTEST_SKIP();
    const Bytes out = tone_mapped(2, 2,
                                  {0.0031308f, 0.5f, 1.0f, 0.25f,  // the knee of the curve, mid grey, white
                                   3.0f, 40.0f, 1.5f, 1.0f,        // above 1
                                   0.2f, 0.4f, 0.6f, 0.75f,        //
                                   0.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_EQ(out.size(), 16u);
    EXPECT_NEAR(out[0], 0.0404 * 255.0, 1.0);
    EXPECT_NEAR(out[1], 0.7354 * 255.0, 1.0);
    EXPECT_EQ(out[2], 255);
    EXPECT_EQ(out[3], 64) << "alpha 0.25 copied";
    EXPECT_EQ((std::array<std::uint8_t, 4>{out[4], out[5], out[6], out[7]}),
              (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(out[11], 191);
    EXPECT_EQ((std::array<std::uint8_t, 4>{out[12], out[13], out[14], out[15]}),
              (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    const Bytes grey = tone_mapped(
        2, 2,
        {0.2f, 0.4f, 0.6f, 0.75f, 0.9f, 0.1f, 0.3f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.5f},
        0.0f);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(grey[i * 4], grey[i * 4 + 1]) << "saturation 0 gives grey";
        EXPECT_EQ(grey[i * 4 + 1], grey[i * 4 + 2]);
    }
    EXPECT_NEAR(grey[8], 0.299 * 255.0, 1.0) << "pure red's luma";
}

TEST_F(PostEffectsGl, ToneMapOfOneBrightPixelLeavesItsNeighboursAlone) {
    if (!server) GTEST_SKIP();
    std::vector<float> plain(9 * 4);
    for (std::size_t i = 0; i < 9; ++i) {
        plain[i * 4 + 0] = 0.2f;
        plain[i * 4 + 1] = 0.3f;
        plain[i * 4 + 2] = 0.4f;
        plain[i * 4 + 3] = 1.0f;
    }
    std::vector<float> bright = plain;
    for (int c = 0; c < 3; ++c) bright[4 * 4 + std::size_t(c)] = 40.0f;  // the centre: far above white
    Bytes expected = tone_mapped(3, 3, plain);
    const Bytes out = tone_mapped(3, 3, bright);
    for (int c = 0; c < 4; ++c) expected[4 * 4 + std::size_t(c)] = 255;
    EXPECT_EQ(out, expected) << "no bloom: the neighbours' bytes are as they were";
}

// ---- FXAA ------------------------------------------------------------------

TEST_F(PostEffectsGl, FxaaReturnsAFlatFrameUnchanged) {
    if (!server) GTEST_SKIP();
    Bytes flat(8 * 8 * 4);
    for (std::size_t i = 0; i < 64; ++i) {
        flat[i * 4] = 100;
        flat[i * 4 + 1] = 150;
        flat[i * 4 + 2] = 200;
        flat[i * 4 + 3] = 128;
    }
    EXPECT_EQ(fxaa(8, 8, flat, false), flat);
    EXPECT_EQ(fxaa(8, 8, flat, true), flat);
}

TEST_F(PostEffectsGl, ADarkLowContrastPixelIsLeftByFxaaAndTakenByFxaaHigh) {
    if (!server) GTEST_SKIP();
    // Grey 9 around a centre of grey 12: lumas 0.188 and 0.217, a contrast
    // of 0.029, below "FXAA"'s minimum of 0.0312 but above "FXAAHigh"'s.
    Bytes frame(5 * 5 * 4);
    for (std::size_t i = 0; i < 25; ++i) {
        const std::uint8_t grey = i == 12 ? 12 : 9;
        frame[i * 4] = frame[i * 4 + 1] = frame[i * 4 + 2] = grey;
        frame[i * 4 + 3] = 128;
    }
    EXPECT_EQ(fxaa(5, 5, frame, false), frame);
    const Bytes high = fxaa(5, 5, frame, true);
    EXPECT_EQ(pixel(high, 5, 2, 2)[3], 255) << "processed, so opaque";
    EXPECT_EQ(pixel(high, 5, 0, 0), (std::array<std::uint8_t, 4>{9, 9, 9, 128})) << "a corner far from it";
}

TEST_F(PostEffectsGl, FxaaSmoothsAnAliasedDiagonal) {
    if (!server) GTEST_SKIP();
    // A staircase of one-pixel steps, bright above a shallow line, half
    // transparent, so that what FXAA touched shows by its alpha.
    constexpr std::size_t size = 64;
    Bytes frame(size * size * 4);
    for (std::size_t y = 0; y < size; ++y) {
        for (std::size_t x = 0; x < size; ++x) {
            const bool above = 3 * y > x + 40;
            std::uint8_t* p = frame.data() + (y * size + x) * 4;
            p[0] = above ? 240 : 30;
            p[1] = above ? 220 : 40;
            p[2] = above ? 90 : 70;
            p[3] = 128;
        }
    }
    for (const auto& [high, golden] :
         {std::tuple{false, "post_fxaa_diagonal"}, std::tuple{true, "post_fxaa_high_diagonal"}}) {
        SCOPED_TRACE(golden);
        const Bytes out = fxaa(size, size, frame, high);
        std::size_t changed = 0;
        for (std::size_t i = 0; i < size * size; ++i) {
            if (std::equal(out.begin() + std::ptrdiff_t(i * 4), out.begin() + std::ptrdiff_t(i * 4 + 4),
                           frame.begin() + std::ptrdiff_t(i * 4)))
                continue;
            ++changed;
            EXPECT_EQ(out[i * 4 + 3], 255) << "pixel " << i;
        }
        EXPECT_GT(changed, size) << "the edge was smoothed";
        EXPECT_TRUE(matches_golden_picture(golden, out, size, size));
    }
}

// ---- depth of field --------------------------------------------------------

// A 1920 × 1080 checker card of 4-pixel squares with a depth ramp: near
// (2 m) in the lower rows, from 5 m to 500 m between rows 780 and 900, sky
// above; alpha bits counting 0..3 along each row.
struct DofCard {
    static constexpr std::size_t width = 1920;
    static constexpr std::size_t height = 1080;
    static constexpr float near_plane = 0.1f;
    static constexpr float far_plane = 1000.0f;

    static glm::mat4 view_projection() {
        return glm::perspective(glm::radians(60.0f), float(width) / float(height), near_plane, far_plane);
    }
    static float distance(std::size_t y) {
        if (y < 780) return 2.0f;
        const float t = float(y - 780) / 120.0f;
        return 5.0f + 495.0f * t * t;
    }
    // The depth the projection gives a point `d` metres ahead.
    static float depth(float d) {
        const float n = near_plane, f = far_plane;
        const float z = (f + n) / (f - n) - 2.0f * f * n / ((f - n) * d);
        return z * 0.5f + 0.5f;
    }
    static bool sky(std::size_t y) { return y >= 900; }
    static Bytes colours() {
        Bytes out(width * height * 8);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                // Values the float buffers of depth of field hold exactly.
                const bool light = ((x / 4) + (y / 4)) % 2 == 0;
                const glm::vec3 c =
                    light ? glm::vec3(0.875f, 0.625f, 0.1875f) : glm::vec3(0.09375f, 0.1875f, 0.5f);
                const auto texel = half_texel(c, float(x % 4) / 3.0f);
                std::memcpy(out.data() + (y * width + x) * 8, texel.data(), 8);
            }
        }
        return out;
    }
    static std::vector<float> depths(bool all_near = false, bool all_far = false) {
        std::vector<float> out(width * height);
        for (std::size_t y = 0; y < height; ++y) {
            const float d = all_near  ? depth(2.0f)
                            : all_far ? depth(300.0f)
                            : sky(y)  ? 1.0f
                                      : depth(distance(y));
            for (std::size_t x = 0; x < width; ++x) out[y * width + x] = d;
        }
        return out;
    }
};

class DepthOfFieldGl : public PostEffectsGl {
protected:
    // The card through depth of field; the scene frame read back (RGBA16F:
    // floats like the view's HDR frame, with an alpha to watch).
    Bytes blurred(dof::DofSettings settings, kg::Viewport viewport = {{0, 0}, {1920, 1080}}) {
        return blurred(DofCard::colours(), DofCard::depths(), settings, viewport);
    }
    Bytes blurred(const Bytes& colours, const std::vector<float>& depths, dof::DofSettings settings,
                  kg::Viewport viewport = {{0, 0}, {1920, 1080}}) {
        const auto frame_texture =
            texture_of(kg::PixelKind::RGBA16F, DofCard::width, DofCard::height, colours);
        const auto frame = frame_of(frame_texture);
        const auto depth =
            texture_of(kg::PixelKind::R32F, DofCard::width, DofCard::height, testing::bytes_of(depths));
        auto buffers = DofFrameBuffers::create(*server, DofCard::width, DofCard::height);
        EXPECT_TRUE(buffers.has_value());
        auto drawn = dof::render(*server, dof::DofView{viewport, DofCard::view_projection()}, settings,
                                 *buffers, *resources, *uniforms, depth, frame);
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        if (drawn) {
            EXPECT_EQ(drawn->draw_calls, 3u);
        }
        return read(frame);
    }
};

TEST_F(DepthOfFieldGl, NearAndSkyPixelsKeepTheirColourAndEveryAlphaIsKept) {
    if (!server) GTEST_SKIP();
    const Bytes before = DofCard::colours();
    const Bytes after = blurred({1.0f, 5.0f});
    ASSERT_EQ(after.size(), before.size());
    std::size_t softened = 0;
    for (std::size_t y = 0; y < DofCard::height; ++y) {
        for (std::size_t x = 0; x < DofCard::width; ++x) {
            const std::size_t at = (y * DofCard::width + x) * 8;
            std::uint64_t a = 0, b = 0;
            std::memcpy(&a, after.data() + at, 8);
            std::memcpy(&b, before.data() + at, 8);
            ASSERT_EQ(a >> 48u, b >> 48u) << "alpha at " << x << ", " << y;
            if (y < 780 || DofCard::sky(y)) {
                ASSERT_EQ(a, b) << "a near or sky pixel at " << x << ", " << y;
            } else if (a != b) {
                ++softened;
            }
        }
    }
    EXPECT_GT(softened, DofCard::width * 60) << "the far rows were softened";
}

TEST_F(DepthOfFieldGl, StrengthAboveOneActsAsOne) {
    if (!server) GTEST_SKIP();
    EXPECT_EQ(blurred({2.0f, 5.0f}), blurred({1.0f, 5.0f}));
}

TEST_F(DepthOfFieldGl, ABrightSpotBlursBrighterThanTheSameSpotClippedAtOne) {
    if (!server) GTEST_SKIP();
    // A far card of dark grey with a 16-pixel square of `light` in its middle;
    // the green of the frame read back along the middle row.
    const auto row_through_spot = [&](float light) {
        Bytes colours(DofCard::width * DofCard::height * 8);
        for (std::size_t y = 0; y < DofCard::height; ++y) {
            for (std::size_t x = 0; x < DofCard::width; ++x) {
                const bool spot = x >= 952 && x < 968 && y >= 532 && y < 548;
                const auto texel = half_texel(glm::vec3(spot ? light : 0.05f), 1.0f);
                std::memcpy(colours.data() + (y * DofCard::width + x) * 8, texel.data(), 8);
            }
        }
        const Bytes out = blurred(colours, DofCard::depths(false, true), {1.0f, 5.0f});
        std::vector<float> row(DofCard::width);
        for (std::size_t x = 0; x < DofCard::width; ++x) {
            std::uint16_t green = 0;
            std::memcpy(&green, out.data() + (540 * DofCard::width + x) * 8 + 2, 2);
            row[x] = glm::unpackHalf1x16(green);
        }
        return row;
    };
    const std::vector<float> bright = row_through_spot(4.0f);
    const std::vector<float> clipped = row_through_spot(1.0f);
    ASSERT_EQ(bright.size(), DofCard::width);
    // The blur spreads the spot past its edge; what it spreads of a spot of 4
    // is more than what it spreads of the same spot held at 1, and the blurred
    // spot keeps light above 1 for the encode to clip.
    EXPECT_GT(bright[960], 1.0f);
    EXPECT_GT(bright[969], 0.05f + 0.1f) << "blurred past the spot's edge";
    for (const std::size_t x : {949u, 950u, 951u, 968u, 969u, 970u}) {
        SCOPED_TRACE(x);
        EXPECT_GT(bright[x] - 0.05f, 1.5f * (clipped[x] - 0.05f));
    }
}

TEST_F(DepthOfFieldGl, TheDepthRampCardMatchesItsGoldenCrop) {
    if (!server) GTEST_SKIP();
    // maxCoc is 1.62 pixels at 1080 lines: the crop spans the sharp near
    // rows, the ramp softening towards the horizon and the sharp sky.
    // Shown opaque: the alpha bits count along each row (kept, as the test
    // above checks) and would only stripe the picture.
    Bytes picture = rgba8_of_rgba16f(blurred({1.0f, 5.0f}));
    for (std::size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    EXPECT_TRUE(matches_golden_picture("post_dof_depth_ramp_crop",
                                       crop(picture, DofCard::width, 832, 712, 256, 256), 256, 256));
}

// ---- the CRT look ----------------------------------------------------------

class CrtGl : public PostEffectsGl {
protected:
    static constexpr std::size_t width = 160;
    static constexpr std::size_t height = 120;

    // 10-pixel squares: red, green and blue squares in turn against warm white.
    static Bytes checker() {
        const std::array<std::array<std::uint8_t, 3>, 4> palette{
            {{200, 60, 50}, {40, 170, 90}, {50, 90, 210}, {230, 220, 200}}};
        Bytes out(width * height * 4);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; ++x) {
                const std::size_t i = x / 10, j = y / 10;
                const auto& c = palette[(i + j) % 2 == 0 ? (i + j / 2) % 3 : 3];
                std::uint8_t* p = out.data() + (y * width + x) * 4;
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                p[3] = 100;
            }
        }
        return out;
    }
    static Bytes flat(std::uint8_t grey) {
        Bytes out(width * height * 4, grey);
        for (std::size_t i = 0; i < width * height; ++i) out[i * 4 + 3] = 255;
        return out;
    }

    Bytes through_crt(const CrtSettings& settings, float seconds, const Bytes& source_pixels) {
        auto screen = crt::screen_buffer(*server, width, height);
        EXPECT_TRUE(screen.has_value());
        if (!screen) return {};
        const auto& colour = (*screen)->color_attachments()[0].texture;
        EXPECT_TRUE(colour
                        ->set_data(kg::texture_kind::Rectangle{width, height}, kg::PixelKind::RGBA8, 1,
                                   std::span<const std::uint8_t>(source_pixels))
                        .has_value());
        const auto out = target(kg::PixelKind::RGBA8, width, height);
        auto drawn = crt::render(*server, {{0, 0}, {std::int32_t(width), std::int32_t(height)}}, settings,
                                 seconds, *screen, out, *resources, *uniforms);
        EXPECT_TRUE(drawn.has_value()) << (drawn ? "" : drawn.error().to_string());
        return read(out);
    }

    static CrtSettings full_look() {
        return CrtSettings{.strength = 1.0f,
                           .curve = 0.5f,
                           .scanlines = 0.6f,
                           .lines = 240.0f,
                           .grille = 0.4f,
                           .glow = 0.3f,
                           .fringe = 0.5f,
                           .vignette = 0.6f,
                           .vignette_size = 0.4f,
                           .black_level = 0.3f,
                           .roll = 0.5f};
    }
};

TEST_F(CrtGl, StrengthAloneBendsSlightlyKeepsPixelsSharpAndSaturates) {
    if (!server) GTEST_SKIP();
    const Bytes source = checker();
    const Bytes out = through_crt(CrtSettings{.strength = 1.0f}, 0.0f, source);
    ASSERT_EQ(out.size(), source.size());
    std::set<std::array<std::uint8_t, 4>> colours;
    for (std::size_t i = 0; i < width * height; ++i) colours.insert(pixel(out, width, i % width, i / width));
    EXPECT_EQ(colours.size(), 4u) << "every pixel is one of the card's four colours, none a blend";
    for (const auto& c : colours) {
        EXPECT_EQ(c[3], 255) << "opaque";
    }
    // Red (200, 60, 50) a tenth more saturated, in linear light.
    const auto red = pixel(out, width, 5, 5);
    EXPECT_GT(int(red[0]), 200);
    EXPECT_LT(int(red[1]), 60);
    EXPECT_TRUE(matches_golden_picture("post_crt_strength_only", out, width, height));
}

TEST_F(CrtGl, TheFullLookAtTwoTimesMatchesItsGoldens) {
    if (!server) GTEST_SKIP();
    const Bytes at_0 = through_crt(full_look(), 0.0f, checker());
    const Bytes at_2 = through_crt(full_look(), 2.0f, checker());
    EXPECT_NE(at_0, at_2) << "the band rolls";
    for (const Bytes* out : {&at_0, &at_2}) {
        for (std::size_t i = 0; i < width * height; ++i) ASSERT_EQ((*out)[i * 4 + 3], 255);
    }
    EXPECT_TRUE(matches_golden_picture("post_crt_full_look_0s", at_0, width, height));
    EXPECT_TRUE(matches_golden_picture("post_crt_full_look_2s", at_2, width, height));
}

TEST_F(CrtGl, NoLinesCountAsOne) {
    if (!server) GTEST_SKIP();
    CrtSettings none = full_look();
    none.lines = 0.0f;
    CrtSettings one = full_look();
    one.lines = 1.0f;
    EXPECT_EQ(through_crt(none, 1.0f, checker()), through_crt(one, 1.0f, checker()));
}

TEST_F(CrtGl, GrilleColumnsKeepRedGreenBlueInTurn) {
    if (!server) GTEST_SKIP();
    const Bytes out = through_crt(CrtSettings{.strength = 1.0f, .grille = 1.0f}, 0.0f, flat(90));
    for (std::size_t x = 0; x < 9; ++x) {
        SCOPED_TRACE(x);
        const auto p = pixel(out, width, 40 + x, 60);
        const std::size_t kept = (40 + x) % 3;
        for (std::size_t c = 0; c < 3; ++c) {
            if (c != kept) {
                EXPECT_GT(int(p[kept]), int(p[c]) + 8);
            }
        }
    }
}

TEST_F(CrtGl, VignetteSizeMovesWhereTheCornersBeginToDarken) {
    if (!server) GTEST_SKIP();
    // Quarter pixel positions from the centre: o = |uv − 0.5| per axis.
    const auto at = [&](const Bytes& out, float ox, float oy) {
        const auto x = std::size_t((0.5f + ox) * float(width));
        const auto y = std::size_t((0.5f + oy) * float(height));
        return int(pixel(out, width, x, y)[0]);
    };
    const Bytes small =
        through_crt(CrtSettings{.strength = 1.0f, .vignette = 1.0f, .vignette_size = 0.0f}, 0.0f, flat(160));
    const Bytes large =
        through_crt(CrtSettings{.strength = 1.0f, .vignette = 1.0f, .vignette_size = 1.0f}, 0.0f, flat(160));
    const int centre = at(small, 0.0f, 0.0f);
    EXPECT_EQ(at(small, 0.44f, 0.44f), centre) << "size 0: nothing inside 0.46";
    EXPECT_LT(at(small, 0.495f, 0.495f), centre - 10) << "size 0: the very corner";
    EXPECT_EQ(at(large, 0.03f, 0.03f), centre) << "size 1: nothing inside 0.05";
    EXPECT_LT(at(large, 0.2f, 0.2f), centre - 10) << "size 1: well inside";
    EXPECT_EQ(at(large, 0.2f, 0.0f), centre) << "only pixels near two edges at once darken";
}

// ---- the view chain with the post stage ------------------------------------

// The IEC sRGB encode of linear light, as the code an 8-bit target stores.
int srgb_code(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    const double encoded = v < 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return int(std::lround(encoded * 255.0));
}

// Linear light that encodes to `code` + `fraction` (of one code).
float linear_of_code(double code) {
    const double e = code / 255.0;
    return float(e < 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4));
}

// One packed small-float channel: `mantissa_bits` of mantissa, 5 of exponent.
float small_float(std::uint32_t bits, int mantissa_bits) {
    const std::uint32_t mantissa = bits & ((1u << mantissa_bits) - 1u);
    const int exponent = int(bits >> mantissa_bits);
    const float scale = float(1u << mantissa_bits);
    if (exponent == 0) return std::ldexp(float(mantissa) / scale, -14);
    return std::ldexp(1.0f + float(mantissa) / scale, exponent - 15);
}

// An R11G11B10F read-back as linear RGB floats.
std::vector<glm::vec3> floats_of_r11g11b10(const Bytes& packed) {
    std::vector<glm::vec3> out(packed.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::uint32_t v = 0;
        std::memcpy(&v, packed.data() + i * 4, 4);
        out[i] = {small_float(v & 0x7FFu, 6), small_float((v >> 11u) & 0x7FFu, 6), small_float(v >> 22u, 5)};
    }
    return out;
}

}  // namespace

// Paints fixed linear texels over the whole HDR frame after the forward
// pass, as a plug-in's HDR pass would. Reflected by name, so outside the
// anonymous namespace.
class PostChainHdrPaint final : public SceneRenderPass {
public:
    explicit PostChainHdrPaint(kg::GpuFrameBuffer source, glm::ivec2 size)
        : source_(std::move(source)), size_(size) {}
    kelvane_core::reflect::TypeId source_type_id() const override {
        return kelvane_core::reflect::type_id_of<PostChainHdrPaint>;
    }
    kg::GpuResult<RenderPassStatistics> on_hdr_render(SceneRenderPassContext& context) override {
        source_->blit_to(context.frame_buffer, 0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, true, false,
                         false);
        return RenderPassStatistics{};
    }
    kg::GpuResult<RenderPassStatistics> on_ldr_render(SceneRenderPassContext&) override {
        return RenderPassStatistics{};
    }

private:
    kg::GpuFrameBuffer source_;
    glm::ivec2 size_;
};

namespace {

class PostChainGl : public ::testing::Test {
protected:
    void SetUp() override {
        KELVANE_REQUIRE_DISPLAY();
        // One ambient-occlusion kernel and noise for every run: the golden
        // pictures hold the occlusion too, and a kernel drawn afresh moved
        // now and then more of their pixels than the check allows.
        ::setenv("KELVANE_SSAO_SEED", "1", 1);
        auto gl = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
        ASSERT_TRUE(gl.has_value()) << gl.error();
        gl_server = *gl;
        server = std::make_shared<kelvane_impl::testing::TracingServer>(gl_server);
        auto made = Renderer::create(server, {160, 90}, manager);
        ASSERT_TRUE(made.has_value()) << made.error();
        renderer.emplace(std::move(*made));
        renderer->back_buffer = testing::screen(*server, {160, 90});
    }
    void TearDown() override {
        renderer.reset();
        server.reset();
        gl_server.reset();
        ::unsetenv("KELVANE_SSAO_SEED");
    }

    // The three cubes seen by a camera with these settings; the view's
    // finished frame, and its HDR frame after depth of field.
    std::pair<Bytes, Bytes> drawn(scene::camera::CameraBuilder camera,
                                  const std::function<void(scene::SceneRenderingOptions&)>& options = {}) {
        scene::Scene scene = testing::three_cubes();
        if (options) testing::set_options(scene, options);
        (void)scene.graph.add_node(
            std::move(camera)
                .with_projection(scene::camera::PerspectiveProjection{glm::radians(60.0f), 0.1f, 100.0f})
                .build_node());
        server->scopes.clear();
        auto frame = testing::draw_frame(*renderer, handle, scene, manager);
        EXPECT_TRUE(frame.has_value() && *frame != nullptr);
        if (!frame || *frame == nullptr) return {};
        return {(*frame)->ldr_scene_frame->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{}),
                (*frame)->hdr_scene_frame->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{})};
    }
    static scene::camera::CameraBuilder camera() {
        const glm::vec3 eye(0, 4, 9);
        return scene::camera::CameraBuilder(
            testing::placed(eye, testing::looking_along(glm::vec3(0, 0.5f, 0) - eye)));
    }

    // The view's frame when the HDR frame holds `texels` (160 × 90 linear
    // RGBA, rows from the bottom) ahead of the encode: its finished frame.
    Bytes finished_from(const std::vector<float>& texels) {
        auto texture =
            glt::texture_2d(*gl_server, kg::PixelKind::RGBA32F, 160, 90, testing::bytes_of(texels));
        auto source = server->create_frame_buffer(
            std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, texture, 0, std::nullopt}});
        EXPECT_TRUE(source.has_value());
        if (!source) return {};
        renderer->scene_passes.push_back(std::make_shared<SceneRenderPassCell>(
            SceneRenderPassCell{std::make_unique<PostChainHdrPaint>(*source, glm::ivec2(160, 90)), false}));
        Bytes shown = drawn(camera()).first;
        renderer->scene_passes.clear();
        return shown;
    }
    void set_fxaa(bool on) {
        QualitySettings quality = renderer->quality_settings;
        quality.use_fxaa = on;
        ASSERT_TRUE(renderer->set_quality_settings(quality).has_value());
    }

    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> gl_server;
    std::shared_ptr<kelvane_impl::testing::TracingServer> server;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    std::optional<Renderer> renderer;
    const SceneHandle handle{0, 1};
};

TEST_F(PostChainGl, ExposureAdaptationAndGradingChangeNothing) {
    if (!server) GTEST_SKIP();
    const auto plain = drawn(camera());
    ASSERT_FALSE(plain.first.empty());
    const auto other = drawn(camera()
                                 .with_exposure(scene::camera::exposure::Auto{0.5f, 2.0f})
                                 .with_hdr_adaptation_speed(3.0f)
                                 .with_color_grading_enabled(true));
    EXPECT_EQ(other.first, plain.first);
}

TEST_F(PostChainGl, WithoutFxaaWorkFrameZeroIsWhatTheViewShows) {
    if (!server) GTEST_SKIP();
    QualitySettings quality = renderer->quality_settings;
    quality.use_fxaa = false;
    ASSERT_TRUE(renderer->set_quality_settings(quality).has_value());
    scene::Scene scene = testing::three_cubes();
    (void)scene.graph.add_node(camera().build_node());
    auto frame = testing::draw_frame(*renderer, handle, scene, manager);
    ASSERT_TRUE(frame.has_value() && *frame != nullptr);
    const Bytes shown = (*frame)->ldr_scene_frame->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{});
    const Bytes mapped =
        (*frame)->ldr_temp_frames[0]->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{});
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown, mapped);
}

TEST_F(PostChainGl, DepthOfFieldRunsOnlyWhenStrengthAndStartAreAboveZero) {
    if (!server) GTEST_SKIP();
    const auto sharp = drawn(camera(), [](scene::SceneRenderingOptions& o) { o.dof_strength = 0.0f; });
    ASSERT_FALSE(sharp.second.empty());
    struct Case {
        const char* name;
        float strength, start;
        bool runs;
    };
    for (const Case c : {Case{"strength 0.001", 0.001f, 1.0f, false}, Case{"start 0", 1.0f, 0.0f, false},
                         Case{"start below 0", 1.0f, -3.0f, false}, Case{"both on", 1.0f, 1.0f, true}}) {
        SCOPED_TRACE(c.name);
        const auto hdr = drawn(camera(), [&](scene::SceneRenderingOptions& o) {
                             o.dof_strength = c.strength;
                             o.dof_start = c.start;
                         }).second;
        const bool ran =
            std::find(server->scopes.begin(), server->scopes.end(), "DepthOfField") != server->scopes.end();
        EXPECT_EQ(ran, c.runs);
        // At 90 lines the largest blur is a seventh of a pixel: even when it
        // runs, the composite takes the sharp copy everywhere.
        EXPECT_EQ(hdr, sharp.second);
    }
}

TEST_F(PostChainGl, ANewRendererFinishesEveryViewWithTheEncodeAndFxaa) {
    if (!server) GTEST_SKIP();
    EXPECT_TRUE(renderer->quality_settings.use_fxaa);
    const auto frame = drawn(camera());
    ASSERT_FALSE(frame.first.empty());
    for (const char* scope : {"HDR", "ToneMap", "FXAA"}) {
        SCOPED_TRACE(scope);
        EXPECT_NE(std::find(server->scopes.begin(), server->scopes.end(), scope), server->scopes.end());
    }
    // The cubes' edges are smoothed: the finished frame is work frame 1,
    // not the bare encode of work frame 0.
    set_fxaa(false);
    const auto unsmoothed = drawn(camera());
    EXPECT_EQ(std::find(server->scopes.begin(), server->scopes.end(), "FXAA"), server->scopes.end());
    EXPECT_NE(unsmoothed.first, frame.first);
    // The frames agree away from edges: only a small share of pixels moves.
    std::size_t moved = 0;
    for (std::size_t i = 0; i < frame.first.size(); i += 4)
        moved += frame.first[i] != unsmoothed.first[i] || frame.first[i + 1] != unsmoothed.first[i + 1] ||
                 frame.first[i + 2] != unsmoothed.first[i + 2];
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, frame.first.size() / 4 / 5);
    EXPECT_TRUE(matches_golden_picture("post_chain_three_cubes_fxaa", frame.first, 160, 90));
    EXPECT_TRUE(matches_golden_picture("post_chain_three_cubes_no_fxaa", unsmoothed.first, 160, 90));
}

TEST_F(PostChainGl, RampsOfLinearLightComeOutOnTheSrgbCurveDownToTheDarkestCodes) {
    if (!server) GTEST_SKIP();
    // The encode is what is measured: FXAA would move the ramps' steps.
    set_fxaa(false);
    struct Ramp {
        const char* name;
        float top;  // the linear value of the rightmost column
    };
    for (const Ramp ramp : {Ramp{"grey 0..1", 1.0f}, Ramp{"dark: codes 0..20", linear_of_code(20.4)}}) {
        SCOPED_TRACE(ramp.name);
        std::vector<float> texels;
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 160; ++x) {
                const float v = ramp.top * float(x) / 159.0f;
                texels.insert(texels.end(), {v, v, v, 1.0f});
            }
        const Bytes shown = finished_from(texels);
        ASSERT_EQ(shown.size(), std::size_t{160} * 90 * 4);
        std::set<int> codes;
        int worst_rg = 0, worst_b = 0;
        for (int y = 0; y < 90; y += 7)
            for (int x = 0; x < 160; ++x) {
                const int want = srgb_code(ramp.top * float(x) / 159.0f);
                const auto got = pixel(shown, 160, std::size_t(x), std::size_t(y));
                worst_rg = std::max({worst_rg, std::abs(got[0] - want), std::abs(got[1] - want)});
                worst_b = std::max(worst_b, std::abs(got[2] - want));
                codes.insert(got[1]);
            }
        // Red and green keep six mantissa bits, blue five.
        EXPECT_LE(worst_rg, 1);
        EXPECT_LE(worst_b, 2);
        if (ramp.top < 0.5f) {
            for (int code = 0; code <= 20; ++code) EXPECT_TRUE(codes.contains(code)) << "code " << code;
        }
    }
}

TEST_F(PostChainGl, LightAboveOneStaysInTheHdrFrameAndClipsOnlyInTheEncode) {
    if (!server) GTEST_SKIP();
    scene::Scene scene = scene::Scene::create();
    testing::set_options(scene, [](scene::SceneRenderingOptions& o) {
        o.clear_color = kelvane_core::color::Color{0, 0, 0, 255};
        o.ambient_lighting_color = kelvane_core::color::Color{0, 0, 0, 255};
    });
    (void)testing::add_ground(scene, {0, 0, 0}, 12.0f, kelvane_core::color::Color{255, 255, 255, 255});
    (void)scene::light::point::PointLightBuilder(
        scene::light::BaseLightBuilder(testing::placed({0, 1.5f, 0}).with_cast_shadows(false))
            .with_intensity(4.0f))
        .with_radius(6.0f)
        .build(scene.graph);
    const glm::vec3 eye(0, 6, 0.01f);
    (void)scene.graph.add_node(
        scene::camera::CameraBuilder(testing::placed(eye, testing::looking_along(glm::vec3(0) - eye)))
            .with_projection(scene::camera::PerspectiveProjection{glm::radians(60.0f), 0.1f, 100.0f})
            .build_node());
    auto frame = testing::draw_frame(*renderer, handle, scene, manager);
    ASSERT_TRUE(frame.has_value() && *frame != nullptr);
    const auto hdr = floats_of_r11g11b10(
        (*frame)->hdr_scene_frame->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{}));
    const Bytes shown = (*frame)->ldr_scene_frame->read_pixels(kg::ReadTarget::color(0)).value_or(Bytes{});
    ASSERT_EQ(hdr.size(), std::size_t{160} * 90);
    // Under the light: well above 1 in the HDR frame, white on the screen.
    const glm::vec3 centre = hdr[45 * 160 + 80];
    EXPECT_GT(std::min({centre.r, centre.g, centre.b}), 1.5f);
    EXPECT_EQ(pixel(shown, 160, 80, 45), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    // Farther out the pool falls below 1 and the encode shows its slope.
    const glm::vec3 edge = hdr[45 * 160 + 2];
    EXPECT_LT(edge.g, 1.0f);
    EXPECT_LT(pixel(shown, 160, 2, 45)[1], 255);
}

}  // namespace
}  // namespace kelvane_impl::renderer::post_effects_gl_tests
