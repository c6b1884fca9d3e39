// The BUMPER lettering: the size search, the picture's rows and columns
// from glyphs, and the word drawn in the committed display face.

#include <gtest/gtest.h>

#include <filesystem>

#include "client/effects/bumpers/words.hpp"
#include "client/scene/assets.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-texture/texture.hpp"

namespace client {
namespace bumper_words_test_cases {

TEST(BumperLettering, TheSizeSearchFillsElevenRowsWithTheCapitals) {
    struct Case {
        const char* what;
        std::function<std::uint32_t(float)> cap_height;
        float px;
    };
    for (const Case& c : std::vector<Case>{
             {"11 px at 11.0 and 12 at 11.25: stays", [](float px) { return px < 11.2f ? 11u : 12u; }, 11.0f},
             {"too tall everywhere: stops at 4.0", [](float) { return 20u; }, 4.0f},
             {"one pixel a size: raised to 11.75",
              [](float px) { return static_cast<std::uint32_t>(std::floor(px)); }, 11.75f},
             {"grows from 11.0 while the next step stays below 12",
              [](float px) { return static_cast<std::uint32_t>(std::floor(px * 0.8f)); }, 14.75f},
             {"lowered until it fits, then raised to the last that does",
              [](float px) { return static_cast<std::uint32_t>(std::floor(px * 1.5f)); }, 7.75f},
         })
        EXPECT_FLOAT_EQ(effects::bumpers::pixel_size(c.cap_height), c.px) << c.what;
}

paint::Glyph glyph(std::uint32_t width, std::uint32_t height, std::int32_t ymin, std::uint8_t fill) {
    paint::Glyph g;
    g.width = width;
    g.height = height;
    g.ymin = ymin;
    g.coverage.assign(static_cast<std::size_t>(width) * height, fill);
    for (std::uint32_t r = 0; r < height; ++r) g.coverage[r * width] = static_cast<std::uint8_t>(r);
    return g;
}

TEST(BumperLettering, GlyphsStandOnTheBottomEdgeOneColumnApartAndAreCut) {
    // On the baseline; reaching two rows above the top; reaching two below it.
    const std::vector<paint::Glyph> glyphs{glyph(2, 5, 0, 200), glyph(1, 13, 0, 100), glyph(3, 4, -2, 50)};
    const effects::bumpers::WordPicture picture = effects::bumpers::word_picture(glyphs);
    ASSERT_EQ(picture.width, 2u + 1u + 3u + 2u);
    ASSERT_EQ(picture.grey.size(), 11u * picture.width);
    const auto at = [&](std::uint32_t row, std::uint32_t column) {
        return picture.grey[row * picture.width + column];
    };
    // The first glyph fills rows 6..10 of columns 0..1, its own row r on row 6 + r.
    EXPECT_EQ(at(5, 1), 0);
    EXPECT_EQ(at(6, 0), 0);
    EXPECT_EQ(at(10, 0), 4);
    EXPECT_EQ(at(10, 1), 200);
    EXPECT_EQ(at(8, 2), 0);  // the gap
    // The tall one lost its two top rows: picture row 0 holds its row 2.
    EXPECT_EQ(at(0, 3), 2);
    EXPECT_EQ(at(10, 3), 12);
    // The low one lost its two rows below the baseline: rows 9..10 hold its rows 0..1.
    EXPECT_EQ(at(8, 5), 0);
    EXPECT_EQ(at(9, 5), 0);
    EXPECT_EQ(at(10, 5), 1);
    EXPECT_EQ(at(10, 7), 50);
    const auto rgba = effects::bumpers::led_pixels(picture);
    ASSERT_EQ(rgba.size(), picture.grey.size() * 4);
    EXPECT_EQ((std::array<std::uint8_t, 4>{rgba[40 + 0], rgba[41], rgba[42], rgba[43]}),
              (std::array<std::uint8_t, 4>{at(1, 2), 0, 0, 255}));
}

struct BumperLetteringFont : ::testing::Test {
    BumperLetteringFont() : before(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~BumperLetteringFont() override { std::filesystem::current_path(before); }
    std::filesystem::path before;
};

TEST_F(BumperLetteringFont, DrawsTheWordInTheDisplayFace) {
    const effects::bumpers::Lettering lettering = effects::bumpers::words();
    // The face's six capitals side by side, one column apart, at the size
    // its B fills the rows.
    EXPECT_EQ(lettering.width, 79u);
    auto face =
        paint::GlyphFace::from_bytes(scene::assets::read(std::string(effects::bumpers::lettering_font)));
    ASSERT_TRUE(face.has_value());
    EXPECT_EQ(effects::bumpers::lettering_px(*face), 16.75f);
    std::uint32_t widths = 0;
    for (const char c : effects::bumpers::word)
        widths += face->rasterise(face->glyph_index(static_cast<char32_t>(c)),
                                  effects::bumpers::lettering_px(*face))
                      ->width;
    EXPECT_EQ(lettering.width, widths + 5);
    auto texture = lettering.texture.data_ref();
    const auto* rect = std::get_if<kelvane_texture::texture_kind::Rectangle>(
        &static_cast<const kelvane_texture::TextureKind::variant&>(texture->kind()));
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->width, lettering.width);
    EXPECT_EQ(rect->height, 11u);
    EXPECT_EQ(texture->pixel_kind(), kelvane_texture::TexturePixelKind::RGBA8);
    EXPECT_EQ(texture->minification_filter(), kelvane_texture::TextureMinificationFilter::Nearest);
    EXPECT_EQ(texture->magnification_filter(), kelvane_texture::TextureMagnificationFilter::Nearest);
    const auto& bytes = texture->bytes();
    ASSERT_EQ(bytes.size(), 11u * lettering.width * 4);
    std::size_t lit = 0;
    std::vector<std::size_t> rows_lit(11, 0);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        EXPECT_EQ(bytes[i + 1], 0);
        EXPECT_EQ(bytes[i + 2], 0);
        EXPECT_EQ(bytes[i + 3], 255);
        if (bytes[i] > 127) {
            ++lit;
            ++rows_lit[i / 4 / lettering.width];
        }
    }
    // Capitals fill the picture from its top row to its bottom one.
    EXPECT_GT(rows_lit.front(), 0u);
    EXPECT_GT(rows_lit.back(), 0u);
    EXPECT_GT(lit, 11u * lettering.width / 4);
}

TEST(BumperLettering, AMissingFontStopsTheLoadNamingIt) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    const std::string said = common::testing::panic_text([] { (void)effects::bumpers::words(); });
    std::filesystem::current_path(before);
    EXPECT_EQ(
        said.rfind("cannot read data/brand/Velarkin-Brand-Package/07-Fonts/BlackOpsOne-Regular.ttf: ", 0), 0u)
        << said;
    const std::string broken = common::testing::panic_text([] {
        (void)effects::bumpers::words_from({1, 2, 3, 4}, "fonts/broken.ttf");
    });
    EXPECT_EQ(broken.rfind("cannot parse fonts/broken.ttf: ", 0), 0u) << broken;
}

}  // namespace bumper_words_test_cases
}  // namespace client
