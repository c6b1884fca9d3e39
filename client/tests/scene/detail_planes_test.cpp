// Planes, slope encoding and statistics, and the noise primitives the
// detail patterns are built from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "client/scene/textures/detail_noise.hpp"
#include "client/scene/textures/detail_plane.hpp"

namespace client::scene::detail_textures {
namespace {

Plane numbered_plane(std::size_t side) {
    return Plane::make(side,
                       [side](std::uint32_t x, std::uint32_t y) { return static_cast<float>(y * side + x); });
}

TEST(DetailPlane, PositionsWrapOnBothAxes) {
    const Plane p = numbered_plane(4);
    struct Case {
        std::int64_t x, y;
        float column, row;
    };
    for (const Case c :
         {Case{-1, -1, 3, 3}, Case{4, 5, 0, 1}, Case{0, 0, 0, 0}, Case{-5, 9, 3, 1}, Case{2, -4, 2, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(p.at(c.x, c.y), c.row * 4 + c.column);
    }
}

TEST(DetailPlane, TheSameValuesOnAnyNumberOfThreads) {
    // Rows go to different threads; the order of the values must not.
    const auto f = [](std::uint32_t x, std::uint32_t y) { return std::sin(0.37f * x) * std::cos(0.11f * y); };
    const auto many = Plane::make(257, f);
    std::vector<float> serial;
    for (std::uint32_t y = 0; y < 257; ++y)
        for (std::uint32_t x = 0; x < 257; ++x) serial.push_back(f(x, y));
    EXPECT_EQ(many.values, serial);
    const auto [a, b] = Plane::pair(33, [](std::uint32_t x, std::uint32_t y) {
        return std::pair{float(x), float(y)};
    });
    EXPECT_EQ(a.at(5, 7), 5.0f);
    EXPECT_EQ(b.at(5, 7), 7.0f);
}

TEST(DetailPlane, AConstantPlaneIsFlatAndLosesEverythingItNeverHad) {
    const Plane flat = Plane::make(1024, [](std::uint32_t, std::uint32_t) { return 0.37f; });
    const auto [ex, ey, scale] = encode_slopes(flat);
    EXPECT_EQ(scale, 0.001f);
    for (const Plane* p : {&ex, &ey})
        for (const float v : p->values) ASSERT_EQ(v, 0.5f);
    const SlopeStatistics stats = slope_statistics(flat, scale);
    EXPECT_EQ(stats.slope_variance, 1e-12);
    EXPECT_EQ(stats.half_lost_mip, 0.0f);
    // 1024 → 512 … 4: eight halvings after level 0.
    ASSERT_EQ(stats.losses.size(), 9u);
    EXPECT_EQ(stats.losses[0], 0.0);
    for (std::size_t k = 1; k < stats.losses.size(); ++k) EXPECT_EQ(stats.losses[k], 1.0);
}

TEST(DetailPlane, ARampSlopesByOneButWhereItWraps) {
    const std::size_t side = 16;
    const Plane ramp =
        Plane::make(side, [](std::uint32_t x, std::uint32_t) { return static_cast<float>(x) / 16.0f; });
    const auto [sx, sy] = ramp.slopes();
    for (std::int64_t y = 0; y < 16; ++y)
        for (std::int64_t x = 0; x < 16; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            EXPECT_EQ(sy.at(x, y), 0.0f);
            if (x == 0 || x == 15)
                EXPECT_EQ(sx.at(x, y), -7.0f);  // the top of the ramp meets its foot
            else
                EXPECT_EQ(sx.at(x, y), 1.0f);
        }
}

TEST(DetailPlane, SlopesEncodeIntoTheChannelRange) {
    const Plane slopes = Plane::make(2, [](std::uint32_t x, std::uint32_t y) {
        const float s[] = {-4.0f, 1.0f, 0.0f, 9.0f};
        return s[y * 2 + x];
    });
    const Plane e = encode_slopes_in(slopes, 2.0f);
    EXPECT_EQ(e.values, (std::vector<float>{0.0f, 0.75f, 0.5f, 1.0f}));
    const Plane two = Plane::make(2, [](std::uint32_t x, std::uint32_t) { return float(x); });
    const Plane c = two.centred_by(0.5, 0.5);
    EXPECT_FLOAT_EQ(c.at(0, 0), 0.35f);
    EXPECT_FLOAT_EQ(c.at(1, 0), 0.65f);
}

// A sine along x: its central-difference slope is A·N·sin(2πf/N)·cos(…), so
// the variance is half its squared amplitude, and the 99.5th percentile of
// |slopes| (half of which are the zero y slopes) is that of |cos| at 99 %.
TEST(DetailPlane, TheStatisticsOfASineMatchItsFormulas) {
    const std::size_t side = 256;
    const double amplitude = 0.001, cycles = 8.0;
    const Plane wave = Plane::make(side, [&](std::uint32_t x, std::uint32_t) {
        return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * cycles * x / side));
    });
    const double peak = amplitude * side * std::sin(2.0 * std::numbers::pi * cycles / side);
    const auto [ex, ey, scale] = encode_slopes(wave);
    EXPECT_NEAR(scale, peak * std::cos(std::numbers::pi / 2 * 0.01), peak * 0.01);
    const SlopeStatistics loose = slope_statistics(wave, 1e9f);
    EXPECT_NEAR(loose.slope_variance, peak * peak / 2.0, peak * peak * 1e-4);
    // Box filtering a sine of 8 cycles keeps most of it for a few levels:
    // half is gone where a texel spans about a quarter of a cycle.
    EXPECT_GT(loose.half_lost_mip, 2.0f);
    EXPECT_LT(loose.half_lost_mip, 5.0f);
    const Plane fine = Plane::make(side, [&](std::uint32_t x, std::uint32_t) {
        return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * 64.0 * x / side));
    });
    EXPECT_LT(slope_statistics(fine, 1e9f).half_lost_mip, loose.half_lost_mip);
    // The saturated slopes count at the scale, never beyond it: the variance
    // is that of the cosine clamped to half its peak, over the 32 samples of
    // a cycle (about 0.195 peak², against 0.5 peak² unclamped).
    const SlopeStatistics clamped = slope_statistics(wave, static_cast<float>(peak / 2.0));
    double clamped_squares = 0.0;
    for (int j = 0; j < 32; ++j) {
        const double c = std::cos(2.0 * std::numbers::pi * j / 32.0);
        clamped_squares += std::min(c * c, 0.25);
    }
    EXPECT_NEAR(clamped.slope_variance, peak * peak * clamped_squares / 32.0, peak * peak * 1e-4);
    // A plane of side 4 is never halved.
    EXPECT_EQ(slope_statistics(Plane::make(4, [](std::uint32_t x, std::uint32_t) { return float(x); }), 1.0f)
                  .half_lost_mip,
              0.0f);
}

TEST(DetailNoise, NoiseIsZeroAtCornersAndRepeatsWithPeriodOne) {
    struct Grid {
        std::uint32_t nx, ny, seed;
    };
    for (const Grid g :
         {Grid{1, 1, 3}, Grid{4, 4, 12}, Grid{8, 128, 136}, Grid{512, 512, 14}, Grid{16, 2, 99}}) {
        SCOPED_TRACE(::testing::Message() << g.nx << "x" << g.ny);
        for (std::uint32_t i = 0; i <= g.nx; i += std::max(1u, g.nx / 4))
            for (std::uint32_t j = 0; j <= g.ny; j += std::max(1u, g.ny / 4))
                EXPECT_EQ(stretched_noise(g.nx, g.ny, g.seed, float(i) / float(g.nx), float(j) / float(g.ny)),
                          0.0f);
        float lo = 0.0f, hi = 0.0f;
        for (std::uint32_t y = 0; y < 64; ++y)
            for (std::uint32_t x = 0; x < 64; ++x) {
                const float u = (x * 16 + 3.5f) / 1024.0f, v = (y * 16 + 7.5f) / 1024.0f;
                const float n = stretched_noise(g.nx, g.ny, g.seed, u, v);
                ASSERT_EQ(n, stretched_noise(g.nx, g.ny, g.seed, u + 1.0f, v));
                ASSERT_EQ(n, stretched_noise(g.nx, g.ny, g.seed, u, v + 1.0f));
                lo = std::min(lo, n);
                hi = std::max(hi, n);
            }
        EXPECT_GE(lo, -1.0001f);
        EXPECT_LE(hi, 1.0001f);
        // A grid of one cell has one gradient at all four corners, which
        // leaves only the small gap between a coordinate and its fade.
        EXPECT_GT(hi - lo, g.nx * g.ny == 1 ? 0.1f : 0.5f);
    }
}

TEST(DetailNoise, FeaturesAppearOnlyInCellsBelowTheDensity) {
    int stones = 0, chips = 0;
    for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 128; ++x) {
            const float u = texel_centre(x * 8), v = texel_centre(y * 8);
            for (const Feature f : {stone(64, 13, u, v, 0.0f, 0.3f, 0.5f, 0.8f),
                                    chip(64, 164, u, v, 0.0f, 0.1f, 0.2f, 0.03f)}) {
                ASSERT_EQ(f.cover, 0.0f);
                ASSERT_EQ(f.profile, 0.0f);
                ASSERT_EQ(f.tint, 0.0f);
            }
            const Feature s = stone(64, 13, u, v, 1.0f, 0.3f, 0.5f, 0.0f);
            const Feature c = chip(64, 164, u, v, 1.0f, 0.1f, 0.2f, 0.0f);
            stones += s.cover == 1.0f;
            chips += c.cover == 1.0f;
            EXPECT_GE(s.cover, 0.0f);
            EXPECT_LE(s.cover, 1.0f);
            EXPECT_GE(c.profile, 0.0f);
            EXPECT_LE(c.profile, 1.0f);
        }
    // With density 1 every cell has its feature: a good share of samples lie inside one.
    EXPECT_GT(stones, 128 * 128 / 10);
    EXPECT_GT(chips, 128 * 128 / 10);
    // A facet's border distance is positive inside its cell and the offset points from its feature.
    const FacetSample f = facet(40, 154, 0.3f, 0.7f);
    EXPECT_GT(f.border, 0.0f);
    EXPECT_LT(std::hypot(f.offset_x, f.offset_y), 2.0f);
}

TEST(DetailNoise, BoardsSitInThirtyTwoRowsWithSeamsAtEveryEnd) {
    EXPECT_EQ(board_at(0.5f, std::nextafter(1.0f, 0.0f)).row, 31u);
    EXPECT_EQ(board_at(0.5f, 0.0f).row, 0u);
    int two_board_rows = 0;
    for (std::uint32_t j = 0; j < 32; ++j) {
        SCOPED_TRACE(j);
        const float v = (32.0f * j + 16.0f) / 1024.0f;  // the middle of row j
        const float shift = unit_of(cell_hash(j, 1, 131));
        EXPECT_EQ(board_at(shift, v).gap, 1.0f);  // the row's end, x = 0
        EXPECT_EQ(board_at(shift + 200.0f / 1024.0f, v).gap, 0.0f);
        EXPECT_EQ(board_at(shift + 200.0f / 1024.0f, (32.0f * j + 0.2f) / 1024.0f).gap,
                  1.0f);  // the row's side
        if ((cell_hash(j, 0, 131) & 1u) == 0) continue;
        ++two_board_rows;
        const float joint = 512.0f * ((unit_of(cell_hash(j, 11, 131)) - 0.5f) * 0.4f + 1.0f);
        const Board before = board_at(shift + (joint - 0.1f) / 1024.0f, v);
        const Board after = board_at(shift + (joint + 0.1f) / 1024.0f, v);
        EXPECT_EQ(before.gap, 1.0f);
        EXPECT_EQ(after.gap, 1.0f);
        EXPECT_NE(before.id, after.id);
    }
    EXPECT_GT(two_board_rows, 4);
}

TEST(DetailNoise, CavitiesAreOpenOnFlatsAndCloseInPits) {
    Plane flat = Plane::make(64, [](std::uint32_t, std::uint32_t) { return 0.2f; });
    for (const std::size_t i :
         {std::size_t{0}, std::size_t{63}, std::size_t{64 * 31 + 17}, std::size_t{64 * 64 - 1}})
        EXPECT_EQ(cavities(flat, 64.0f, i), 1.0f);
    flat.values[64 * 10 + 10] = 0.1f;  // a pit, next to the edge-wrapped neighbourhood
    EXPECT_LT(cavities(flat, 64.0f, 64 * 10 + 10), 0.5f);
    EXPECT_EQ(cavities(flat, 64.0f, 64 * 40 + 40), 1.0f);
    // A pit at the corner sees its neighbours across both edges.
    Plane corner = Plane::make(64, [](std::uint32_t, std::uint32_t) { return 0.2f; });
    corner.values[0] = 0.1f;
    EXPECT_FLOAT_EQ(cavities(corner, 64.0f, 0), cavities(flat, 64.0f, 64 * 10 + 10));
}

}  // namespace
}  // namespace client::scene::detail_textures
