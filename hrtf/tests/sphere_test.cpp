// Reading spheres: what a good file gives, and how every malformed or
// hostile file is refused.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support/counting_allocator.hpp"
#include "hrtf/sphere.hpp"
#include "hrtf/testing/hrir_writer.hpp"

namespace hrtf {
namespace {

using testing::HrirFile;
using testing::ramp_point;
using testing::write_hrir;

std::expected<HrirSphere, HrtfError> read_bytes(const std::vector<std::uint8_t>& bytes) {
    SpanByteReader reader(bytes);
    return read_sphere(reader);
}

// Three points of length 4 at 44,100 Hz joined by one face.
HrirFile triangle_file() {
    HrirFile file;
    file.length = 4;
    file.indices = {0, 1, 2};
    for (std::uint32_t i = 0; i < 3; ++i) file.points.push_back(ramp_point(i, 4));
    return file;
}

TEST(HrirSphereRead, AFileAtTheEngineRateLoadsItsExactValues) {
    const HrirFile file = triangle_file();
    auto sphere = read_bytes(write_hrir(file));
    ASSERT_TRUE(sphere.has_value()) << sphere.error().debug();
    EXPECT_EQ(sphere->length, 4u);
    EXPECT_TRUE(sphere->byte_table.empty());
    ASSERT_EQ(sphere->faces.size(), 1u);
    EXPECT_EQ(sphere->faces[0], (Face{{0, 1, 2}}));
    ASSERT_EQ(sphere->points.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sphere->points[i], file.points[i]) << "point " << i;
    }
    EXPECT_EQ(sphere->points[2].position, (std::array<float, 3>{2.0f, 1.0f, -1.0f}));
    EXPECT_EQ(sphere->points[1].first_response, (std::vector<float>{1.25f, 1.5f, 1.75f, 2.0f}));
}

TEST(HrirSphereRead, NoIndicesMeansNoFaces) {
    HrirFile file = triangle_file();
    file.indices.clear();
    auto sphere = read_bytes(write_hrir(file));
    ASSERT_TRUE(sphere.has_value()) << sphere.error().debug();
    EXPECT_TRUE(sphere->faces.empty());
    EXPECT_EQ(sphere->points.size(), 3u);
}

TEST(HrirSphereRead, BytesAfterTheLastPointAreIgnored) {
    auto bytes = write_hrir(triangle_file());
    const auto clean = read_bytes(bytes);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5});
    const auto padded = read_bytes(bytes);
    ASSERT_TRUE(clean.has_value() && padded.has_value());
    EXPECT_EQ(*clean, *padded);
}

TEST(HrirSphereRead, ACopyIsEqualAndIndependent) {
    auto sphere = read_bytes(write_hrir(triangle_file()));
    ASSERT_TRUE(sphere.has_value());
    sphere->byte_table = {7, 8};
    HrirSphere copy = *sphere;
    EXPECT_EQ(copy, *sphere);
    copy.points[0].first_response[0] = 99.0f;
    copy.faces[0].indices[0] = 2;
    copy.byte_table.push_back(9);
    EXPECT_EQ(sphere->points[0].first_response[0], 0.25f);
    EXPECT_EQ(sphere->faces[0].indices[0], 0u);
    EXPECT_EQ(sphere->byte_table.size(), 2u);
}

struct BadFile {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* text;
    const char* debug;
};

std::vector<BadFile> bad_files() {
    std::vector<BadFile> cases;
    auto with = [](auto change) {
        HrirFile file = triangle_file();
        change(file);
        return write_hrir(file);
    };
    cases.push_back({"magic HRIX", with([](HrirFile& f) { f.magic = 0x58495248; }), "Invalid file format",
                     "InvalidFileFormat"});
    cases.push_back(
        {"length 0", with([](HrirFile& f) { f.length = 0; }), "Invalid length 0", "InvalidLength(0)"});
    cases.push_back({"index count 4", with([](HrirFile& f) { f.indices.push_back(1); }),
                     "Invalid file format", "InvalidFileFormat"});
    cases.push_back({"index 3 of 3 points", with([](HrirFile& f) { f.indices[2] = 3; }),
                     "Invalid file format", "InvalidFileFormat"});
    cases.push_back(
        {"rate 0", with([](HrirFile& f) { f.sample_rate = 0; }), "Invalid file format", "InvalidFileFormat"});
    cases.push_back({"rate 1,000,000", with([](HrirFile& f) { f.sample_rate = 1'000'000; }),
                     "Invalid file format", "InvalidFileFormat"});
    const char* eof_debug = "IoError(UnexpectedEof(\"unexpected end of file\"))";
    auto cut = write_hrir(triangle_file());
    cut.resize(cut.size() - 6);  // inside the last point's second response
    cases.push_back({"cut in the last response", cut, "unexpected end of file", eof_debug});
    cases.push_back({"20-byte header claiming 4,294,967,295 points", with([](HrirFile& f) {
                         f.indices.clear();
                         f.points.clear();
                         f.point_count = 4'294'967'295u;
                     }),
                     "unexpected end of file", eof_debug});
    cases.push_back({"header cut short", with([](HrirFile& f) { f.points.clear(); }),
                     "unexpected end of file", eof_debug});
    cases.back().bytes.resize(11);
    cases.push_back({"counts that pass 64 bits", with([](HrirFile& f) {
                         f.length = 4'294'967'295u;
                         f.point_count = 4'294'967'295u;
                     }),
                     "unexpected end of file", eof_debug});
    return cases;
}

TEST(HrirSphereRead, MalformedFilesAreRefusedWithTheirError) {
    for (const BadFile& bad : bad_files()) {
        SCOPED_TRACE(bad.name);
        common::testing::MemoryWatch watch(std::size_t{64} << 20);
        const auto sphere = read_bytes(bad.bytes);
        ASSERT_FALSE(sphere.has_value());
        EXPECT_EQ(sphere.error().to_string(), bad.text);
        EXPECT_EQ(sphere.error().debug(), bad.debug);
        EXPECT_FALSE(watch.refused());
        EXPECT_LT(watch.peak(), std::size_t{64} << 20);
    }
}

TEST(HrirSphereRead, AHugeClaimedPointCountAllocatesNothingLarge) {
    HrirFile file;
    file.length = 512;
    file.point_count = 4'294'967'295u;
    const auto bytes = write_hrir(file);
    ASSERT_EQ(bytes.size(), 20u);
    common::testing::MemoryWatch watch;
    const auto sphere = read_bytes(bytes);
    ASSERT_FALSE(sphere.has_value());
    EXPECT_TRUE(sphere.error().is<IoError>());
    EXPECT_LT(watch.peak(), std::size_t{64} << 10);
}

TEST(HrirSphereRead, ErrorsShowTheirTextThroughFormatAndStreams) {
    const HrtfError error = errors::InvalidLength{0};
    EXPECT_EQ(fmt::format("{}", error), "Invalid length 0");
    std::ostringstream out;
    out << HrtfError(errors::InvalidFileFormat{});
    EXPECT_EQ(out.str(), "Invalid file format");
}

}  // namespace
}  // namespace hrtf
