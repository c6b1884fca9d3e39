#include <gtest/gtest.h>

#include <memory>
#include <variant>

#include "client/paint/decals/flag_picture.hpp"
#include "client/paint/decals/framed.hpp"
#include "client/paint/decals/sources.hpp"

namespace client::paint::decals {
namespace framed_test {

using game::wire::style::Rgb;

Sources stock_sources(std::shared_ptr<const Picture> logo = nullptr) {
    Sources s;
    s.fonts = {{0, stock_font()}, {3, nullptr}};
    if (logo) s.logos = {{5, logo}};
    return s;
}

Pixels square(std::uint32_t w, std::uint32_t h) {
    Pixels p{w, h, {}};
    for (std::uint32_t i = 0; i < w * h; ++i) p.rgba.insert(p.rgba.end(), {200, 100, std::uint8_t(i), 255});
    return p;
}

TEST(FramedPictures, LetteringShowsTheNumberOrDoubleZeroAndNothingForBlankNames) {
    FramedStyle number;
    number.source = FramedSource::Number;
    const Picture none = bake_style(number, CarFacts{"ANN", std::nullopt, "DE"}, stock_sources());
    const Picture zeros = bake_style(number, CarFacts{"00", 5, "DE"}, stock_sources());
    FramedStyle name;
    name.source = FramedSource::Name;
    EXPECT_EQ(none, bake_style(name, CarFacts{"00", 5, "DE"}, stock_sources()));
    EXPECT_NE(none, bake_style(number, CarFacts{"ANN", 7, "DE"}, stock_sources()));
    ASSERT_TRUE(std::holds_alternative<Pixels>(zeros));
    EXPECT_TRUE(std::holds_alternative<Blank>(bake_style(name, CarFacts{"   ", 7, "DE"}, stock_sources())));
    EXPECT_TRUE(std::holds_alternative<Blank>(letters(" \t ", *stock_font(), 1, 2, 3)));
    FramedStyle fetched_font = name;
    fetched_font.font = 3;  // could not be fetched
    EXPECT_TRUE(
        std::holds_alternative<Blank>(bake_style(fetched_font, CarFacts{"ANN", 7, "DE"}, stock_sources())));
    // Two glyphs side by side at 96 px/em: about a glyph's height tall.
    const Pixels two = std::get<Pixels>(letters("00", *stock_font(), 9, 8, 7));
    EXPECT_GT(two.width, 80u);
    EXPECT_GT(two.height, 60u);
    EXPECT_LT(two.height, 100u);
    EXPECT_EQ(two.rgba[0], 9);
}

TEST(FramedPictures, FramesHaveTheirSizes) {
    struct Case {
        std::uint8_t frame;
        std::uint8_t percent;
        std::uint32_t w, h;
        std::uint32_t canvas_w, canvas_h;
        std::int64_t x, y;
        float ring;
    };
    const std::vector<Case> cases = {
        {0, 100, 10, 6, 14, 10, 2, 2, -1},
        {3, 100, 256, 192, 420, 420, 82, 114, 12.4546f},
        {4, 100, 256, 192, 368, 304, 56, 56, 15.36f},
        {3, 25, 4, 3, 0, 0, -1, -1, 1.5f},
        {4, 25, 4, 3, 0, 0, -1, -1, 1.5f},
    };
    for (const Case& c : cases) {
        const FrameSizes z = frame_sizes(float(c.w), float(c.h), c.frame, c.percent);
        if (c.ring > 0) {
            EXPECT_NEAR(z.ring, c.ring, 1e-4f) << int(c.frame);
        }
        if (c.canvas_w == 0) continue;
        const Pixels in = square(c.w, c.h);
        const Pixels out = draw_frame(in, c.frame, c.percent, Rgb{255, 255, 255});
        EXPECT_EQ(out.width, c.canvas_w) << int(c.frame);
        EXPECT_EQ(out.height, c.canvas_h) << int(c.frame);
        // The picture's top-left pixel where it is placed, unchanged.
        const std::size_t at = (std::size_t(c.y) * out.width + std::size_t(c.x)) * 4;
        EXPECT_EQ(std::vector<std::uint8_t>(out.rgba.begin() + at, out.rgba.begin() + at + 4),
                  std::vector<std::uint8_t>(in.rgba.begin(), in.rgba.begin() + 4));
    }
    EXPECT_NEAR(frame_sizes(256, 192, 3, 100).radius, 207.5765f, 1e-3f);
    EXPECT_NEAR(frame_sizes(256, 192, 4, 100).padding, 53.76f, 1e-4f);
    // "plain" draws nothing but the picture on a 2 pixel margin.
    const Pixels in = square(10, 6);
    const Pixels plain = draw_frame(in, 0, 100, Rgb{0, 0, 0});
    for (std::uint32_t y = 0; y < plain.height; ++y)
        for (std::uint32_t x = 0; x < plain.width; ++x) {
            const bool inside = x >= 2 && x < 12 && y >= 2 && y < 8;
            const std::size_t o = (std::size_t(y) * plain.width + x) * 4;
            if (!inside) {
                EXPECT_EQ(plain.rgba[o + 3], 0);
                continue;
            }
            const std::size_t i = (std::size_t(y - 2) * 10 + (x - 2)) * 4;
            for (int k = 0; k < 4; ++k) ASSERT_EQ(plain.rgba[o + k], in.rgba[i + k]);
        }
    // A roundel's ring is dark just inside its edge, its body the accent.
    const Pixels flag = std::get<Pixels>(flag_picture("DE"));
    const Pixels roundel = draw_frame(flag, 3, 100, Rgb{10, 200, 30});
    const std::size_t mid = 210;
    const auto pixel = [&](std::size_t x) {
        const std::size_t o = (mid * roundel.width + x) * 4;
        return std::vector<int>{roundel.rgba[o], roundel.rgba[o + 1], roundel.rgba[o + 2],
                                roundel.rgba[o + 3]};
    };
    EXPECT_EQ(pixel(0)[3], 0);
    EXPECT_EQ(pixel(10), (std::vector<int>{16, 16, 18, 255}));
    EXPECT_EQ(pixel(40), (std::vector<int>{10, 200, 30, 255}));
}

TEST(FramedPictures, LogosAndLetteringTakeTheirColours) {
    const auto logo = std::make_shared<const Picture>(Pixels{2, 1, {10, 20, 30, 77, 40, 50, 60, 255}});
    FramedStyle tinted;
    tinted.source = FramedSource::Logo;
    tinted.logo = 5;
    tinted.frame = 1;
    tinted.color = Rgb{255, 0, 0};
    const Pixels t = std::get<Pixels>(bake_style(tinted, CarFacts{}, stock_sources(logo)));
    const FrameSizes z = frame_sizes(2, 1, 1, tinted.frame_size_percent);
    const std::size_t at = (std::size_t(std::lround(z.top)) * t.width + std::size_t(std::lround(z.left))) * 4;
    EXPECT_EQ(t.rgba[at + 3], 77);
    EXPECT_EQ(t.rgba[at + 4 + 3], 255);
    EXPECT_EQ(t.rgba[at + 4], 255);
    EXPECT_EQ(t.rgba[at + 4 + 1], 0);
    FramedStyle own = tinted;
    own.color.reset();
    own.frame = 0;
    const Pixels o = std::get<Pixels>(bake_style(own, CarFacts{}, stock_sources(logo)));
    const std::size_t first = (2 * o.width + 2) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(o.rgba.begin() + first, o.rgba.begin() + first + 8),
              std::get<Pixels>(*logo).rgba);

    // Lettering without a colour: black on roundels and boxes, white otherwise.
    for (const auto& [frame, ink] : {std::pair{3, 0}, {4, 0}, {0, 255}, {1, 255}, {2, 255}}) {
        FramedStyle name;
        name.source = FramedSource::Name;
        name.frame = std::uint8_t(frame);
        const Pixels p = std::get<Pixels>(bake_style(name, CarFacts{"I", 1, ""}, stock_sources()));
        std::size_t solid = 0;
        const auto bare = std::get<Pixels>(letters("I", *stock_font(), 1, 1, 1));
        const FrameSizes z = frame_sizes(float(bare.width), float(bare.height), std::uint8_t(frame), 100);
        const std::size_t x0 = std::size_t(std::lround(z.left)), y0 = std::size_t(std::lround(z.top));
        for (std::size_t y = 0; y < bare.height; ++y)
            for (std::size_t x = 0; x < bare.width; ++x)
                if (bare.rgba[(y * bare.width + x) * 4 + 3] == 255) {
                    const std::size_t q = ((y0 + y) * p.width + x0 + x) * 4;
                    ASSERT_EQ(p.rgba[q], ink) << frame;
                    ++solid;
                }
        EXPECT_GT(solid, 100u);
    }
}

}  // namespace framed_test
}  // namespace client::paint::decals
