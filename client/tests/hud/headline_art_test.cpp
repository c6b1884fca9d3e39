// The headline looks' generated pictures: the world map's sea, dry belt and
// ice, and the spark streak's heat and coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string_view>

#include "client/hud/headline_art.hpp"
#include "client/hud/hud.hpp"
#include "common/panic.hpp"
#include "common/tests/support/panic_text.hpp"
#include "kelvane-texture/picture/encode.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::hud {
namespace {

std::array<std::uint8_t, 4> pixel(const Rgba8Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t(y) * p.width + x) * 4;
    return {p.pixels[i], p.pixels[i + 1], p.pixels[i + 2], p.pixels[i + 3]};
}

std::uint8_t round_byte(double channel) {
    return std::uint8_t(std::lround(255.0 * channel));
}

TEST(HeadlineArt, AllSeaIsOceanColouredByLatitude) {
    const std::vector<std::uint8_t> black(4, 0);
    const Rgba8Picture map = world_map(2, 2, black);
    ASSERT_EQ(map.pixels.size(), 16u);
    const double a = 45.0 / 70.0;  // both rows sit at 45 degrees north and south
    const std::array<std::uint8_t, 4> ocean{round_byte(0.10 + 0.16 * a), round_byte(0.36 + 0.24 * a),
                                            round_byte(0.74 + 0.16 * a), 255};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x) EXPECT_EQ(pixel(map, x, y), ocean) << x << ", " << y;
}

TEST(HeadlineArt, LandDriesAt25DegreesAndFreezesInTheSouth) {
    // 180 rows: row y sits at latitude 90 - (y + 0.5); 24.5 is the row 65.
    const std::uint32_t width = 12, height = 180;
    const std::vector<std::uint8_t> white(std::size_t(width) * height, 255);
    const Rgba8Picture map = world_map(width, height, white);
    for (std::uint32_t x = 0; x < width; ++x) {
        const float n = world_noise(x, 65);
        const double desert = 1.0 - std::abs((24.5 - 25.0) / 12.0);
        const double dryness = std::clamp((0.55 + 0.45 * n) * desert, 0.0, 1.0);
        EXPECT_EQ(pixel(map, x, 65),
                  (std::array<std::uint8_t, 4>{round_byte(0.36 + 0.48 * dryness), round_byte(0.72),
                                               round_byte(0.30 + 0.14 * dryness), 255}))
            << x;
    }
    // With no noise at exactly 25 degrees the colour is (0.624, 0.72, 0.377).
    EXPECT_NEAR(0.36 + 0.48 * 0.55, 0.624, 1e-9);
    // Every land pixel south of 60 degrees south is ice.
    for (std::uint32_t y = 151; y < height; ++y)
        EXPECT_EQ(pixel(map, 3, y), (std::array<std::uint8_t, 4>{237, 242, 247, 255})) << y;
    // The noise is constant over 6 × 6 blocks.
    EXPECT_EQ(world_noise(0, 0), world_noise(5, 5));
    EXPECT_NE(world_noise(0, 0), world_noise(6, 0));
}

TEST(HeadlineArt, AMaskOfTheWrongSizeStops) {
    const std::vector<std::uint8_t> three(3, 0);
    common::PanicCatcher catcher;
    EXPECT_THROW(world_map(2, 2, three), common::PanicCaught);
}

TEST(HeadlineArt, TheSparkStreakIsBrightestAcrossItsMiddle) {
    const Rgba8Picture streak = spark_streak();
    ASSERT_EQ(streak.width, 64u);
    ASSERT_EQ(streak.height, 16u);
    ASSERT_EQ(streak.pixels.size(), 4096u);
    for (std::uint32_t y = 0; y < 16; ++y) EXPECT_EQ(pixel(streak, 0, y)[0], 0) << "no heat before 35 %";
    for (std::uint32_t x = 0; x < 64; ++x) {
        std::uint8_t most = 0;
        for (std::uint32_t y = 0; y < 16; ++y) most = std::max(most, pixel(streak, x, y)[3]);
        EXPECT_EQ(pixel(streak, x, 7)[3], most) << x;
        EXPECT_EQ(pixel(streak, x, 8)[3], most) << x;
        EXPECT_EQ(pixel(streak, x, 7)[1], 0);
        EXPECT_EQ(pixel(streak, x, 7)[2], 0);
    }
    // The head at 88 % of the length is the brightest column.
    EXPECT_GT(pixel(streak, 56, 8)[3], pixel(streak, 40, 8)[3]);
    EXPECT_GT(pixel(streak, 56, 8)[3], pixel(streak, 63, 8)[3]);
}

// A grey PNG of the given rows, as the land picture comes.
std::vector<std::uint8_t> grey_png(std::uint32_t width, std::uint32_t height,
                                   std::vector<std::uint8_t> grey) {
    kelvane_texture::picture::Picture picture{kelvane_texture::picture::Layout::L8, width, height,
                                              std::move(grey)};
    auto png = kelvane_texture::picture::encode(picture, kelvane_texture::picture::WriteFormat::Png);
    EXPECT_TRUE(png.has_value());
    return png ? std::move(*png) : std::vector<std::uint8_t>{};
}

TEST(HeadlineArt, TheLandPictureIsReadAsGrey) {
    // A white column of land beside a black one of sea.
    const std::vector<std::uint8_t> png = grey_png(2, 2, {255, 0, 255, 0});
    const Rgba8Picture map = world_map(png);
    const Rgba8Picture direct = world_map(2, 2, std::vector<std::uint8_t>{255, 0, 255, 0});
    EXPECT_EQ(map.width, 2u);
    EXPECT_EQ(map.height, 2u);
    EXPECT_EQ(map.pixels, direct.pixels);
    EXPECT_NE(pixel(map, 0, 0), pixel(map, 1, 0));
}

TEST(HeadlineArt, BrokenLooksStopNamingTheirFile) {
    const HeadlineAssets assets = HeadlineAssets::load(VELARKIN_SOURCE_DIR);
    const std::vector<std::uint8_t> not_a_picture{'n', 'o', 'p', 'e'};
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string_view opens;
    };
    const std::array<Case, 3> cases{{
        {"globe shader", [&] { globe_material("(name: ", assets.world_land); },
         "data/shaders/globe_face.ron failed to parse: "},
        {"land", [&] { globe_material(assets.globe_face, not_a_picture); },
         "data/ui/world_land.png does not decode: "},
        {"spark shader", [&] { spark_material("not a shader"); },
         "data/shaders/firework_spark.ron failed to parse: "},
    }};
    for (const Case& c : cases) {
        const std::string said = common::testing::panic_text(c.make);
        EXPECT_EQ(said.substr(0, c.opens.size()), c.opens) << c.what << ": " << said;
    }
}

TEST(HeadlineArt, TheGlobeShowsTheWorldMapRoundAndStopsAtThePoles) {
    const HeadlineAssets assets = HeadlineAssets::load(VELARKIN_SOURCE_DIR);
    const kelvane_material::MaterialResource globe = globe_material(assets.globe_face, assets.world_land);
    auto material = globe.data_ref();
    EXPECT_EQ(material->shader.data_ref()->definition.name, "GlobeFace");
    const auto* properties = material->binding_ref("properties");
    ASSERT_NE(properties, nullptr);
    const auto* scroll = properties->as_property_group()->property_ref("scroll");
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(std::get<kelvane_material::material_property::Float>(*scroll).value, 0.0f);
    const auto* map_binding = material->binding_ref("globeMap");
    ASSERT_NE(map_binding, nullptr);
    ASSERT_NE(map_binding->as_texture(), nullptr);
    ASSERT_TRUE(map_binding->as_texture()->value);
    auto map = map_binding->as_texture()->value->data_ref();
    const Rgba8Picture expected = world_map(assets.world_land);
    EXPECT_EQ(expected.width, 720u);
    EXPECT_EQ(expected.height, 360u);
    EXPECT_EQ(map->kind(),
              (kelvane_texture::TextureKind{kelvane_texture::texture_kind::Rectangle{720, 360}}));
    EXPECT_EQ(map->pixel_kind(), kelvane_texture::TexturePixelKind::RGBA8);
    EXPECT_TRUE(map->bytes() == expected.pixels);
    EXPECT_EQ(map->s_wrap_mode(), kelvane_texture::TextureWrapMode::Repeat);
    EXPECT_EQ(map->t_wrap_mode(), kelvane_texture::TextureWrapMode::ClampToEdge);
    EXPECT_EQ(map->minification_filter(), kelvane_texture::TextureMinificationFilter::Linear);
}

TEST(HeadlineArt, TheSparksShowTheStreakThroughTheirOwnShader) {
    const HeadlineAssets assets = HeadlineAssets::load(VELARKIN_SOURCE_DIR);
    const SparkLook look = spark_material(assets.firework_spark);
    EXPECT_EQ(look.material.data_ref()->shader.data_ref()->definition.name, "FireworkSpark");
    auto streak = look.streak.data_ref();
    EXPECT_EQ(streak->kind(),
              (kelvane_texture::TextureKind{kelvane_texture::texture_kind::Rectangle{64, 16}}));
    EXPECT_TRUE(streak->bytes() == spark_streak().pixels);
    // Nothing is set on the material: the widget's colour and the streak say all.
    EXPECT_EQ(look.material.data_ref()->binding_ref("properties"), nullptr);
}

}  // namespace
}  // namespace client::hud
