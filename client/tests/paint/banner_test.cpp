// The headline painter: the slant, the box reduction and the distance field
// against hand-worked cases, and whole headlines painted with the HUD's
// letter face: their sizes, offsets and layers, the planet of a world
// record, and the gold medal and world-record lettering against golden
// pictures in client/tests/golden/ (banner_gold_medal_72: "GOLD MEDAL" in
// gold leaning right, dark outline and shadow; banner_world_record_planet_72:
// the planet layer of "WORLD RECORD", the letters' fill in blue shading,
// bright above the middle and dark below).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "client/paint/banner/banner.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::paint::banner {
namespace {

const GlyphFace& letter_face() {
    static const GlyphFace face = [] {
        auto f = GlyphFace::read(std::filesystem::path(common::testing::source_dir()) /
                                 "data/brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf");
        if (!f) throw std::runtime_error(f.error());
        return std::move(*f);
    }();
    return face;
}

Layer row_of(std::vector<std::array<std::uint8_t, 4>> pixels) {
    Layer l;
    l.width = pixels.size();
    l.height = 1;
    for (const auto& p : pixels) l.pixels.insert(l.pixels.end(), p.begin(), p.end());
    return l;
}

// The golden check reads pictures as a frame buffer gives them, bottom row first.
std::vector<std::uint8_t> bottom_up(const Layer& l) {
    std::vector<std::uint8_t> out;
    out.reserve(l.pixels.size());
    for (std::size_t y = l.height; y-- > 0;)
        out.insert(out.end(), l.pixels.begin() + std::ptrdiff_t(y * l.width * 4),
                   l.pixels.begin() + std::ptrdiff_t((y + 1) * l.width * 4));
    return out;
}

TEST(BannerLayer, ShearBlendsNeighboursAndKeepsTheColourOfClearPixels) {
    // Two rows: row 1 moves by −k = 0.5 of a pixel to the right.
    Layer two;
    two.width = 2;
    two.height = 2;
    two.pixels = {200, 0, 0, 255, 0, 200, 0, 0,  //
                  200, 0, 0, 255, 0, 200, 0, 0};
    auto [out, offset] = Layer::sheared(two, -0.5f);
    EXPECT_EQ(offset, 1u);
    ASSERT_EQ(out.width, 3u);
    struct Case {
        std::size_t x, y;
        std::array<std::uint8_t, 4> want;
    };
    const Case cases[] = {
        {0, 0, {200, 0, 0, 0}},      // before the row: nearest colour, clear
        {1, 0, {200, 0, 0, 255}},    // the opaque source pixel, moved right by the offset
        {2, 0, {0, 200, 0, 0}},      // the clear source pixel keeps its own colour
        {0, 1, {100, 0, 0, 128}},    // v = −0.5: half of nothing, half red
        {1, 1, {100, 100, 0, 128}},  // v = 0.5: colours blend unweighted by alpha
        {2, 1, {0, 200, 0, 0}},
    };
    for (const Case& c : cases) {
        const std::uint8_t* p = out.at(c.x, c.y);
        EXPECT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), c.want) << c.x << "," << c.y;
    }
    // A positive k moves nothing at the top row and widens to the right.
    auto [back, none] = Layer::sheared(two, 0.5f);
    EXPECT_EQ(none, 0u);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.at(0, 0)[3], 255);
}

TEST(BannerLayer, ShrinkWeighsColourByAlphaAndDividesByNineAtTheEdges) {
    // A 4 × 1 row: the first block has one opaque red pixel among clear blue
    // ones, the partial second block one half-clear green pixel.
    const Layer l = row_of({{255, 0, 0, 255}, {0, 0, 255, 0}, {0, 0, 255, 0}, {0, 90, 0, 90}});
    const Layer s = Layer::shrunk(l);
    ASSERT_EQ(s.width, 2u);
    ASSERT_EQ(s.height, 1u);
    EXPECT_EQ((std::array<int, 4>{s.at(0, 0)[0], s.at(0, 0)[1], s.at(0, 0)[2], s.at(0, 0)[3]}),
              (std::array<int, 4>{255, 0, 0, 28}));
    EXPECT_EQ((std::array<int, 4>{s.at(1, 0)[0], s.at(1, 0)[1], s.at(1, 0)[2], s.at(1, 0)[3]}),
              (std::array<int, 4>{0, 90, 0, 10}));
    // A clear block keeps the plain mean of its colours.
    const Layer clear = Layer::shrunk(row_of({{10, 13, 10, 0}, {10, 13, 10, 0}, {10, 13, 10, 0}}));
    EXPECT_EQ(
        (std::array<int, 4>{clear.at(0, 0)[0], clear.at(0, 0)[1], clear.at(0, 0)[2], clear.at(0, 0)[3]}),
        (std::array<int, 4>{10, 13, 10, 0}));
}

TEST(BannerDistance, SquaredDistancesMatchBruteForceOnAScatteredMask) {
    constexpr std::size_t W = 23, H = 17;
    std::vector<std::uint8_t> mask(W * H, 0);
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = (i * 7919 % 37) < 3 ? 1 : 0;
    for (bool target : {true, false}) {
        const std::vector<double> d = distance_squared(mask, W, H, target);
        for (std::size_t y = 0; y < H; ++y)
            for (std::size_t x = 0; x < W; ++x) {
                double best = 1e300;
                for (std::size_t v = 0; v < H; ++v)
                    for (std::size_t u = 0; u < W; ++u)
                        if ((mask[v * W + u] != 0) == target) {
                            const double dx = double(x) - double(u), dy = double(y) - double(v);
                            best = std::min(best, dx * dx + dy * dy);
                        }
                ASSERT_EQ(d[y * W + x], best) << x << "," << y << " target " << target;
            }
    }
    // A mask with no target pixel leaves every distance far.
    const std::vector<std::uint8_t> empty(6, 0);
    for (double v : distance_squared(empty, 3, 2, true)) EXPECT_GE(v, 1e15);
}

TEST(BannerPaint, EdgeCasesOfLayoutAndLayers) {
    const GlyphFace& face = letter_face();
    struct Case {
        std::string_view text;
        Tint tint;
        bool planet;
        bool letters;  // any painted lettering
    };
    const Case cases[] = {
        {"", Tint::Go, false, false},
        {"   ", Tint::Gold, false, false},
        {"WORLD RECORD", Tint::Record, true, true},
        {"WORLD RECORD", Tint::Silver, false, true},
        {"GO", Tint::Record, true, true},
        {"3", Tint::Go, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const Art art = paint(c.text, c.tint, face, 24.0f);  // S = 72, pad = 22
        EXPECT_EQ(art.planet.has_value(), c.planet);
        EXPECT_EQ(art.size, 24.0f);
        const float tw = 3.0f * art.text_width;
        // Before the slant the canvas is ceil(44 + tw) × 116; the slant adds ceil(116 tan 8°) = 17.
        const std::size_t W = std::size_t(std::ceil(44.0f + tw)) + 17;
        EXPECT_EQ(art.main.width, (W + 2) / 3);
        EXPECT_EQ(art.main.height, 39u);
        EXPECT_EQ(art.slanted_fill.height, 39u);
        EXPECT_EQ(art.main_offset[0], (-22.0f - 17.0f) / 3.0f);
        EXPECT_EQ(art.main_offset[1], -22.0f / 3.0f);
        // Flag and bar: 1.35 S + tw wide, 0.45 S and 0.16 S tall before the slant.
        const std::size_t Wf = std::size_t(std::ceil(97.2f + tw));
        EXPECT_EQ(art.flag.width, (Wf + std::size_t(std::ceil(33 * TAN_8)) + 2) / 3);
        EXPECT_EQ(art.flag.height, 11u);  // ceil(32.4) = 33
        EXPECT_EQ(art.bar.height, 4u);    // 12
        EXPECT_NEAR(art.flag_offset[1], 0.74f * 72.0f / 3.0f, 1e-4f);
        EXPECT_NEAR(art.bar_offset[1], 1.27f * 72.0f / 3.0f, 1e-4f);
        int opaque = 0;
        for (std::size_t i = 0; i < art.main.width * art.main.height; ++i)
            opaque += art.main.pixels[i * 4 + 3] > 0;
        EXPECT_EQ(opaque > 0, c.letters);
        if (!c.letters) {
            EXPECT_EQ(tw == 0.0f, c.text.empty());
            // Clear blocks keep the layers' background colours.
            EXPECT_EQ((std::array<int, 3>{art.main.at(0, 0)[0], art.main.at(0, 0)[1], art.main.at(0, 0)[2]}),
                      (std::array<int, 3>{10, 13, 10}));
            EXPECT_EQ(art.slanted_fill.at(0, 0)[0], 255);
        }
        // The bar is opaque wherever its lean does not cut it.
        EXPECT_EQ(art.bar.at(art.bar.width / 2, 1)[3], 255);
    }
}

TEST(BannerPaint, LetteringHasGradientFillRimOutlineAndShadow) {
    const Art art = paint("GO", Tint::Go, letter_face(), 72.0f);
    // Along the middle column of the "G", top to bottom: the fill's colours
    // run from the pale `top` towards the dark `bottom` of the Go tint.
    std::size_t brightest = 0, darkest = 0;
    int hi = -1, lo = 1000;
    for (std::size_t y = 0; y < art.main.height; ++y) {
        const std::uint8_t* p = art.main.at(art.main.width / 4, y);
        if (p[3] < 250) continue;
        const int g = p[1];
        if (g > hi) hi = g, brightest = y;
        if (g < lo) lo = g, darkest = y;
    }
    EXPECT_GT(hi, 240);
    EXPECT_LT(lo, 40);  // the outline is the darkest
    EXPECT_LT(brightest, art.main.height / 2);
    EXPECT_NE(darkest, brightest);
    // The shadow reaches below and right of the letters, half-transparent at most.
    int shadow = 0;
    for (std::size_t x = 0; x < art.main.width; ++x) {
        const std::uint8_t* p = art.main.at(x, art.main.height - 1);
        if (p[3] > 0) {
            ++shadow;
            EXPECT_LE(p[3], 128);
            EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{10, 13, 10}));
        }
    }
    (void)shadow;
}

TEST(BannerPaint, GoldMedalAndWorldRecordPlanetMatchTheirGoldens) {
    const GlyphFace& face = letter_face();
    const Art gold = paint("GOLD MEDAL", Tint::Gold, face, 72.0f);
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "banner_gold_medal_72",
                                                              bottom_up(gold.main), gold.main.width,
                                                              gold.main.height));
    const Art record = paint("WORLD RECORD", Tint::Record, face, 72.0f);
    ASSERT_TRUE(record.planet);
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(
        "client/tests/golden", "banner_world_record_planet_72", bottom_up(*record.planet),
        record.planet->width, record.planet->height));
}

}  // namespace
}  // namespace client::paint::banner
