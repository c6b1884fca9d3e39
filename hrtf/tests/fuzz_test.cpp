// Hostile bytes: seeded mutations and every truncation of small good files
// give a sphere or an HrtfError, within the memory cap, never a crash.

#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "hrtf/sphere.hpp"
#include "hrtf/testing/hrir_writer.hpp"

namespace hrtf {
namespace {

using common::testing::Bytes;

std::vector<Bytes> seeds() {
    std::vector<Bytes> out;
    for (std::uint32_t rate : {44'100u, 48'000u, 22'050u}) {
        testing::HrirFile file;
        file.sample_rate = rate;
        file.length = 6;
        file.indices = {0, 1, 2, 2, 1, 0};
        for (std::uint32_t i = 0; i < 3; ++i) file.points.push_back(testing::ramp_point(i, 6));
        out.push_back(testing::write_hrir(file));
    }
    return out;
}

// Whether the reader took the bytes; a sphere it gives is always whole.
bool read(const Bytes& bytes) {
    SpanByteReader reader(bytes);
    auto sphere = read_sphere(reader);
    if (!sphere) {
        EXPECT_FALSE(sphere.error().to_string().empty());
        return false;
    }
    for (const HrirPoint& point : sphere->points) {
        EXPECT_EQ(point.first_response.size(), sphere->length);
        EXPECT_EQ(point.second_response.size(), sphere->length);
    }
    for (const Face& face : sphere->faces) {
        for (std::size_t index : face.indices) EXPECT_LT(index, sphere->points.size());
    }
    return true;
}

TEST(HrirFuzz, MutatedFilesGiveASphereOrAnError) {
    common::testing::FuzzOptions options;
    options.tokens = {"HRIR", std::string("\x44\xac\x00\x00", 4), std::string("\xff\xff\xff\xff", 4)};
    const auto report = common::testing::fuzz_reader("hrir files", seeds(), 1000, 20261217, read, options);
    EXPECT_GT(report.accepted, 3u);
}

TEST(HrirFuzz, EveryTruncationIsTheEndOfFileError) {
    for (const Bytes& seed : seeds()) {
        for (std::size_t size = 0; size < seed.size(); ++size) {
            const Bytes cut(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(size));
            SpanByteReader reader(cut);
            const auto sphere = read_sphere(reader);
            ASSERT_FALSE(sphere.has_value()) << size;
            EXPECT_EQ(sphere.error().to_string(), "unexpected end of file") << size;
        }
    }
}

}  // namespace
}  // namespace hrtf
