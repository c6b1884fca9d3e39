// The headline looks' generated pictures: the world map's sea, dry belt and
// ice, and the spark streak's heat and coverage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/hud/headline_art.hpp"
#include "common/panic.hpp"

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

}  // namespace
}  // namespace client::hud
