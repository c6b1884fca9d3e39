// The pool caustics and the grass blades: the same bytes on one thread as
// on four and as committed, tiling across their edges, the caustic lines'
// brightness at and near a cell edge, the blades' ground where none stands,
// and one build a process.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <oneapi/tbb/global_control.h>

#include "client/scene/textures/detail_noise.hpp"
#include "client/scene/textures/detail_textures.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/track/sha256.hpp"

namespace client::scene::detail_textures::shared_testing {
namespace {

std::string hex_of(std::span<const std::uint8_t> bytes) {
    game::track::Sha256 hash;
    hash.update(bytes);
    std::string hex;
    for (const std::uint8_t b : hash.finish()) hex += fmt::format("{:02x}", b);
    return hex;
}

struct Made {
    const char* name;
    std::vector<std::uint8_t> (*bytes)();
};

std::vector<std::uint8_t> caustic_bytes() {
    return texels(caustic_planes(), nullptr, Pattern::PoolTile);
}
std::vector<std::uint8_t> blade_bytes() {
    return texels(blade_planes(), nullptr, Pattern::Grass);
}

TEST(SharedTextures, TheSameOnOneThreadAsOnFourAndAsCommitted) {
    std::string written;
    for (const Made made : {Made{"caustics", caustic_bytes}, Made{"blades", blade_bytes}}) {
        std::vector<std::uint8_t> one, four;
        {
            tbb::global_control single(tbb::global_control::max_allowed_parallelism, 1);
            one = made.bytes();
        }
        {
            tbb::global_control several(tbb::global_control::max_allowed_parallelism, 4);
            four = made.bytes();
        }
        EXPECT_EQ(one, four) << made.name;
        written += fmt::format("{} {}\n", made.name, hex_of(one));
    }
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/client/tests/golden/shared_textures.txt");
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(written, golden.str()) << "written now:\n" << written;
}

// The largest step between neighbouring columns inside the plane, and the
// step from the last column to the first.
std::pair<float, float> inner_and_seam_steps(const Plane& plane) {
    float inner = 0.0f, seam = 0.0f;
    const auto n = static_cast<std::int64_t>(plane.side);
    for (std::int64_t y = 0; y < n; ++y) {
        for (std::int64_t x = 0; x + 1 < n; ++x)
            inner = std::max(inner, std::abs(plane.at(x + 1, y) - plane.at(x, y)));
        seam = std::max(seam, std::abs(plane.at(0, y) - plane.at(n - 1, y)));
    }
    return {inner, seam};
}

TEST(SharedTextures, TheyTileAcrossTheirEdges) {
    const auto caustics = caustic_planes();
    const auto blades = blade_planes();
    for (const Plane* plane : {&caustics[0], &caustics[1], &caustics[2], &blades[0], &blades[2]}) {
        const auto [inner, seam] = inner_and_seam_steps(*plane);
        EXPECT_LE(seam, inner) << "side " << plane->side;
    }
}

TEST(SharedTextures, CausticLinesAreBrightestOnTheCellEdges) {
    const auto planes = caustic_planes();
    const Plane& red = planes[0];
    ASSERT_EQ(red.side, 512u);
    // 1 on an edge, a half 0.06 cell widths from it.
    EXPECT_EQ(channel_byte(1.0f / (0.0f + 1.0f)), 255);
    EXPECT_EQ(channel_byte(1.0f / (1.0f + 1.0f)), 128);
    const std::vector<std::uint8_t> bytes = texels(planes, nullptr, Pattern::PoolTile);
    std::size_t edge = 0, half = 0;
    for (std::size_t i = 0; i < red.values.size(); ++i) {
        const float e = (1.0f / red.values[i] - 1.0f);  // (border / 0.06)²
        if (bytes[4 * i] == 255) {
            ++edge;
            EXPECT_LT(e, 0.01f) << i;
        }
        // 0.06 cell widths off (or a hair nearer) is a half, the byte 128.
        if (red.values[i] >= 0.5f && red.values[i] < 0.502f) {
            ++half;
            EXPECT_EQ(bytes[4 * i], 128) << i;
            EXPECT_NEAR(e, 1.0f, 0.01f) << i;
        }
        EXPECT_EQ(bytes[4 * i + 3], 255);
    }
    EXPECT_GT(edge, 100u);
    EXPECT_GT(half, 100u);
}

TEST(SharedTextures, BladesStandOverADimGround) {
    const auto [red, green] = blade_field(1024);
    std::size_t bare = 0, covered = 0;
    for (std::size_t i = 0; i < red.values.size(); ++i) {
        if (green.values[i] == 0.3f && red.values[i] <= 0.11f) {
            ++bare;
            EXPECT_EQ(channel_byte(green.values[i]), 77);
            continue;
        }
        ++covered;
        EXPECT_GE(green.values[i], 0.05f) << i;
        EXPECT_LE(green.values[i], 0.95f) << i;
        EXPECT_GT(red.values[i], 0.06f - 0.05f) << i;
    }
    EXPECT_GT(bare, 1000u);
    EXPECT_GT(covered, bare);
}

struct Told {
    std::vector<std::string> lines;
};

void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
    static_cast<Told*>(user)->lines.emplace_back(message);
}

TEST(SharedTextures, EachIsBuiltOnceAProcess) {
    Told told;
    common::log::set_test_sink(keep, &told);
    const auto first = caustics();
    const auto second = caustics();
    const auto blade = blades();
    common::log::set_test_sink(nullptr, nullptr);
    EXPECT_EQ(first.untyped.identity(), second.untyped.identity());
    EXPECT_EQ(blades().untyped.identity(), blade.untyped.identity());
    const auto made = std::count_if(told.lines.begin(), told.lines.end(), [](const std::string& l) {
        return l.starts_with("pool caustics made in ");
    });
    // None when an earlier test of this process built them already.
    EXPECT_LE(made, 1);
}

}  // namespace
}  // namespace client::scene::detail_textures::shared_testing
