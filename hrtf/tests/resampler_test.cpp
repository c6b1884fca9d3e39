// Resampling responses to 44,100 Hz: output lengths, accuracy against the
// signal itself, independence between responses, and a golden fixture.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <vector>

#include "hrtf/resampler.hpp"
#include "hrtf/sphere.hpp"
#include "hrtf/testing/hrir_writer.hpp"

namespace hrtf {
namespace {

using testing::HrirFile;
using testing::ramp_point;
using testing::write_hrir;

HrirSphere read_ok(const std::vector<std::uint8_t>& bytes) {
    SpanByteReader reader(bytes);
    auto sphere = read_sphere(reader);
    if (!sphere) ADD_FAILURE() << sphere.error().debug();
    return sphere.value_or(HrirSphere{});
}

TEST(HrirResampling, EveryResponseAndTheLengthTakeTheResampledLength) {
    struct Case {
        std::uint32_t rate;
        std::uint32_t length;
        std::size_t expected;
    };
    for (const Case c : {Case{48'000, 480, 441}, Case{22'050, 100, 200}, Case{44'100, 7, 7},
                         Case{8'000, 3, 17}, Case{384'000, 1, 1}, Case{96'000, 1'001, 460}}) {
        SCOPED_TRACE(c.rate);
        HrirFile file;
        file.sample_rate = c.rate;
        file.length = c.length;
        file.points = {ramp_point(0, c.length), ramp_point(1, c.length)};
        const HrirSphere sphere = read_ok(write_hrir(file));
        EXPECT_EQ(sphere.length, c.expected);
        for (const HrirPoint& point : sphere.points) {
            EXPECT_EQ(point.first_response.size(), c.expected);
            EXPECT_EQ(point.second_response.size(), c.expected);
        }
    }
}

TEST(HrirResampling, ResponsesAtTheEngineRateAreUnchangedBitForBit) {
    HrirFile file;
    file.length = 5;
    HrirPoint point;
    point.first_response = {std::nanf(""), -0.0f, 1e-40f, 3.4e38f, -1.0f};
    point.second_response = {std::numeric_limits<float>::infinity(), 0.1f, 0.2f, 0.3f, 0.4f};
    file.points = {point};
    const HrirSphere sphere = read_ok(write_hrir(file));
    ASSERT_EQ(sphere.points.size(), 1u);
    EXPECT_EQ(
        std::memcmp(sphere.points[0].first_response.data(), point.first_response.data(), 5 * sizeof(float)),
        0);
    EXPECT_EQ(
        std::memcmp(sphere.points[0].second_response.data(), point.second_response.data(), 5 * sizeof(float)),
        0);
}

TEST(HrirResampling, ASineKeepsItsShapeAndAConstantItsLevel) {
    const Resampler resampler(48'000);
    std::vector<float> sine(4'800);
    std::vector<float> constant(4'800, 1.0f);
    for (std::size_t n = 0; n < sine.size(); ++n) {
        sine[n] = static_cast<float>(
            std::sin(2.0 * std::numbers::pi * 1'000.0 * static_cast<double>(n) / 48'000.0));
    }
    const std::vector<float> sine_out = resampler.process(sine);
    const std::vector<float> constant_out = resampler.process(constant);
    ASSERT_EQ(sine_out.size(), 4'410u);
    ASSERT_EQ(constant_out.size(), 4'410u);
    double worst_sine = 0.0;
    double worst_constant = 0.0;
    for (std::size_t k = 130; k + 130 < sine_out.size(); ++k) {
        const double expected =
            std::sin(2.0 * std::numbers::pi * 1'000.0 * static_cast<double>(k) / 44'100.0);
        worst_sine = std::max(worst_sine, std::abs(sine_out[k] - expected));
        worst_constant = std::max(worst_constant, std::abs(constant_out[k] - 1.0));
    }
    EXPECT_LT(worst_sine, 1e-3);
    EXPECT_LT(worst_constant, 1e-6);
}

TEST(HrirResampling, AResponseResamplesTheSameAfterAnyOther) {
    const Resampler resampler(22'050);
    const std::vector<float> quiet(64, 0.0f);
    std::vector<float> loud(64);
    for (std::size_t i = 0; i < loud.size(); ++i) loud[i] = (i % 2 == 0 ? 1.0f : -1.0f) * 1e6f;
    const std::vector<float> alone = resampler.process(quiet);
    (void)resampler.process(loud);
    EXPECT_EQ(resampler.process(quiet), alone);

    // Within a file too: the same response reads alike after a loud one.
    HrirFile file;
    file.sample_rate = 22'050;
    file.length = 64;
    HrirPoint first;
    first.first_response = loud;
    first.second_response = quiet;
    HrirPoint second;
    second.first_response = quiet;
    second.second_response = quiet;
    file.points = {first, second};
    const HrirSphere sphere = read_ok(write_hrir(file));
    ASSERT_EQ(sphere.points.size(), 2u);
    EXPECT_EQ(sphere.points[0].second_response, alone);
    EXPECT_EQ(sphere.points[1].first_response, alone);
}

std::vector<std::uint8_t> read_fixture(const char* name) {
    const auto path = std::filesystem::path(VELARKIN_SOURCE_DIR) / "hrtf/tests/data" / name;
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A committed 48 kHz file of one point with 64-sample responses (a decaying
// click and its echo); its first outputs pin the resampler's arithmetic.
TEST(HrirResampling, TheCommittedFixtureGivesItsGoldenOutputs) {
    const auto bytes = read_fixture("click_48k.hrir");
    ASSERT_EQ(bytes.size(), 20u + 12 + 2 * 64 * 4);
    const HrirSphere sphere = read_ok(bytes);
    ASSERT_EQ(sphere.points.size(), 1u);
    ASSERT_EQ(sphere.length, 59u);
    // Bit patterns of the f32 outputs, checked against a separate double-precision
    // evaluation of the same sums when they were committed.
    const std::uint32_t golden[16] = {1064209416, 1059868733, 995192534,  3201271053, 3206196603, 3200180453,
                                      3182206616, 1048227603, 1050669925, 1049030010, 1027333235, 3184363651,
                                      3192589755, 3188849456, 3177275571, 1031006248};
    for (std::size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sphere.points[0].first_response[k]), golden[k])
            << "output " << k << " is " << sphere.points[0].first_response[k];
    }
}

}  // namespace
}  // namespace hrtf
