// The cloud noise volume: the same bytes on one worker as on four, every
// channel stretched over the whole byte range, the noises tiling, and one
// shared texture built once.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <oneapi/tbb/task_arena.h>

#include "client/scene/textures/cloud_noise.hpp"
#include "common/log.hpp"
#include "game/track/sha256.hpp"

namespace client::scene::cloud_noise {
namespace {

std::string sha256_hex(const std::vector<std::uint8_t>& bytes) {
    game::track::Sha256 hash;
    hash.update(bytes);
    std::string hex;
    for (const std::uint8_t b : hash.finish()) hex += fmt::format("{:02x}", b);
    return hex;
}

std::vector<std::uint8_t> bytes_on(int threads) {
    tbb::task_arena arena(threads);
    std::vector<std::uint8_t> out;
    arena.execute([&] { out = bytes(); });
    return out;
}

TEST(CloudNoise, TheSameBytesOnAnyNumberOfThreadsAndTheFullRange) {
    const std::vector<std::uint8_t> one = bytes_on(1);
    const std::vector<std::uint8_t> four = bytes_on(4);
    ASSERT_EQ(one.size(), std::size_t{128} * 128 * 128 * 4);
    EXPECT_EQ(sha256_hex(one), sha256_hex(four));
    EXPECT_EQ(sha256_hex(one), "fbe642669f621d0686220b64ee52c8a0e943fe81214477941d7ee07971e7554a");
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE(channel);
        std::uint8_t lo = 255, hi = 0;
        for (std::size_t i = static_cast<std::size_t>(channel); i < one.size(); i += 4) {
            lo = std::min(lo, one[i]);
            hi = std::max(hi, one[i]);
        }
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 255);
    }
}

TEST(CloudNoise, EveryNoiseRepeatsAcrossTheTexture) {
    for (const std::uint32_t cells : {3u, 4u, 6u, 16u}) {
        SCOPED_TRACE(cells);
        for (const glm::vec3 p : {glm::vec3(0.1f, 0.2f, 0.3f), glm::vec3(0.7f, 0.05f, 0.9f)}) {
            for (const glm::vec3 shift : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
                EXPECT_NEAR(worley(p, cells, 7), worley(p + shift, cells, 7), 1e-4f);
                EXPECT_NEAR(perlin(p, cells, 7), perlin(p + shift, cells, 7), 1e-4f);
            }
        }
    }
    // At a lattice point the gradient noise is zero; the Worley value stays in [0, 1].
    EXPECT_NEAR(perlin(glm::vec3(0.25f, 0.5f, 0.75f), 4, 3), 0.0f, 1e-6f);
    const float w = worley(glm::vec3(0.3f), 8, 1);
    EXPECT_GE(w, 0.0f);
    EXPECT_LE(w, 1.0f);
    EXPECT_EQ(cell_hash3(1, 2, 3, 4), cell_hash3(1, 2, 3, 4));
    EXPECT_NE(cell_hash3(1, 2, 3, 4), cell_hash3(1, 2, 3, 5));
}

class CloudNoiseLines : public ::testing::Test {
protected:
    CloudNoiseLines() {
        common::log::set_test_sink(
            [](std::string_view target, common::log::Level, std::string_view message, void* user) {
                if (target == "velarkin_client::cloud_noise")
                    static_cast<std::vector<std::string>*>(user)->emplace_back(message);
            },
            &lines_);
    }
    ~CloudNoiseLines() override { common::log::set_test_sink(nullptr, nullptr); }
    std::vector<std::string> lines_;
};

TEST_F(CloudNoiseLines, ABuildIsTimedInOneLine) {
    const auto made = build();
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_TRUE(lines_[0].starts_with("cloud noise: 128x128x128 texels in ")) << lines_[0];
    EXPECT_TRUE(lines_[0].ends_with(" ms")) << lines_[0];
    auto data = made.data_ref();
    EXPECT_EQ(data->kind(),
              kelvane_texture::TextureKind(kelvane_texture::texture_kind::Volume{128, 128, 128}));
    EXPECT_EQ(data->s_wrap_mode(), kelvane_texture::TextureWrapMode::Repeat);
    EXPECT_EQ(data->r_wrap_mode(), kelvane_texture::TextureWrapMode::Repeat);
}

// Another test of this process may have asked for the texture first: then
// neither call builds; either way at most one does.
TEST_F(CloudNoiseLines, TwoCallsShareOneTexture) {
    const auto first = texture();
    const auto second = texture();
    EXPECT_EQ(first, second);
    EXPECT_LE(lines_.size(), 1u);
}

}  // namespace
}  // namespace client::scene::cloud_noise
