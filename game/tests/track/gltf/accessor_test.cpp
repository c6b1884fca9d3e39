#include "gltf/accessor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "game/tests/support/glb_builder.hpp"
#include "game/track/map_glb.hpp"

namespace {

using game::tests::f32_bytes;
using game::tests::GlbBuilder;
using game::tests::u16_bytes;
using namespace ::gltf;
using game::track::read_map_glb;
using ::testing::HasSubstr;

struct Built {
    std::vector<std::uint8_t> bytes;
    Glb glb;
};

Built read(const GlbBuilder& b) {
    Built out{b.build(), {}};
    auto glb = read_map_glb(out.bytes);
    EXPECT_TRUE(glb) << glb.error().message;
    if (glb) out.glb = std::move(*glb);
    return out;
}

std::span<const std::uint8_t> bin_of(const Built& built) {
    return built.glb.bin.value_or(std::span<const std::uint8_t>());
}

TEST(GltfAccessor, ReadsStridedInterleavedElements) {
    GlbBuilder b;
    // Two vertices of (position xyz, one float of something else), 16 bytes each.
    const std::uint32_t view = b.add_view(f32_bytes({1, 2, 3, 99, 4, 5, 6, 99}), 16);
    const std::uint32_t positions = b.add_accessor(view, ComponentType::Float, "VEC3", 2);
    const std::uint32_t other = b.add_accessor(view, ComponentType::Float, "SCALAR", 2, 12);
    const Built built = read(b);
    const auto p = read_vec3(built.glb.document, bin_of(built), positions);
    ASSERT_TRUE(p) << p.error().message;
    EXPECT_EQ(*p, (std::vector<std::array<float, 3>>{{1, 2, 3}, {4, 5, 6}}));
    const auto o = read_floats(built.glb.document, bin_of(built), other);
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, (std::vector<float>{99, 99}));
}

TEST(GltfAccessor, WidensAndNormalisesIntegerComponents) {
    struct Case {
        ComponentType type;
        bool normalized;
        std::vector<std::uint8_t> bytes;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {ComponentType::UnsignedByte, true, {0, 255, 51, 0}, {0.0f, 1.0f, 0.2f, 0.0f}},
        {ComponentType::Byte, true, {0x81, 0x80, 127, 0}, {-1.0f, -1.0f, 1.0f, 0.0f}},
        {ComponentType::Byte, false, {0x80, 5, 0, 0}, {-128.0f, 5.0f, 0.0f, 0.0f}},
        {ComponentType::UnsignedShort, true, u16_bytes({65535, 0}), {1.0f, 0.0f}},
        {ComponentType::Short, true, u16_bytes({0x8000, 0x7FFF}), {-1.0f, 1.0f}},
        {ComponentType::UnsignedShort, false, u16_bytes({300, 7}), {300.0f, 7.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        GlbBuilder b;
        const std::uint32_t view = b.add_view(c.bytes);
        const std::uint32_t accessor =
            b.add_accessor(view, c.type, "SCALAR", c.expected.size(), 0, c.normalized);
        const Built built = read(b);
        const auto values = read_floats(built.glb.document, bin_of(built), accessor);
        ASSERT_TRUE(values) << values.error().message;
        EXPECT_EQ(*values, c.expected);
    }
}

TEST(GltfAccessor, SkipsThePaddingOfMatrixColumns) {
    GlbBuilder b;
    // A MAT2 of bytes: each two-byte column is padded to four.
    const std::uint32_t view = b.add_view(std::vector<std::uint8_t>{1, 2, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE});
    const std::uint32_t accessor = b.add_accessor(view, ComponentType::UnsignedByte, "MAT2", 1);
    const Built built = read(b);
    const auto values = read_floats(built.glb.document, bin_of(built), accessor);
    ASSERT_TRUE(values) << values.error().message;
    EXPECT_EQ(*values, (std::vector<float>{1, 2, 3, 4}));
}

TEST(GltfAccessor, ReadsIndicesOfEveryWidth) {
    for (const ComponentType type :
         {ComponentType::UnsignedByte, ComponentType::UnsignedShort, ComponentType::UnsignedInt}) {
        SCOPED_TRACE(static_cast<int>(type));
        GlbBuilder b;
        const std::uint32_t accessor = b.add_indices({0, 2, 1, 200}, type);
        const Built built = read(b);
        const auto indices = read_indices(built.glb.document, bin_of(built), accessor);
        ASSERT_TRUE(indices) << indices.error().message;
        EXPECT_EQ(*indices, (std::vector<std::uint32_t>{0, 2, 1, 200}));
    }
    GlbBuilder b;
    const std::uint32_t floats = b.add_positions({{1, 2, 3}});
    const Built built = read(b);
    EXPECT_FALSE(read_indices(built.glb.document, bin_of(built), floats));
}

TEST(GltfAccessor, SparseElementsReplaceDenseOnesOrZeros) {
    GlbBuilder b;
    const std::uint32_t dense = b.add_positions({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    b.make_sparse(dense, {0, 2}, ComponentType::UnsignedShort, {10, 10, 10, 30, 30, 30});
    const std::uint32_t zeros = b.add_accessor(std::nullopt, ComponentType::Float, "VEC3", 3);
    b.make_sparse(zeros, {1}, ComponentType::UnsignedByte, {7, 8, 9});
    const Built built = read(b);
    const auto d = read_vec3(built.glb.document, bin_of(built), dense);
    ASSERT_TRUE(d) << d.error().message;
    EXPECT_EQ(*d, (std::vector<std::array<float, 3>>{{10, 10, 10}, {2, 2, 2}, {30, 30, 30}}));
    const auto z = read_vec3(built.glb.document, bin_of(built), zeros);
    ASSERT_TRUE(z) << z.error().message;
    EXPECT_EQ(*z, (std::vector<std::array<float, 3>>{{0, 0, 0}, {7, 8, 9}, {0, 0, 0}}));
}

TEST(GltfAccessor, RefusesDataItCannotTrust) {
    static constexpr float inf = std::numeric_limits<float>::infinity();
    static constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::uint32_t (*make)(GlbBuilder&);
        const char* message;
    };
    const Case cases[] = {
        {"infinite position",
         [](GlbBuilder& b) {
             return b.add_positions({{0, 0, 0}, {1, inf, 0}});
         },
         "accessor 0 holds a number that is not finite, in element 1"},
        {"not-a-number position",
         [](GlbBuilder& b) {
             return b.add_positions({{nan, 0, 0}});
         },
         "not finite, in element 0"},
        {"sparse indices falling",
         [](GlbBuilder& b) {
             const std::uint32_t a = b.add_positions({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
             b.make_sparse(a, {2, 1}, ComponentType::UnsignedInt, {0, 0, 0, 0, 0, 0});
             return a;
         },
         "sparse index 1 of accessor 0 is 1, but the indices must rise strictly"},
        {"sparse index past the elements",
         [](GlbBuilder& b) {
             const std::uint32_t a = b.add_positions({{1, 1, 1}});
             b.make_sparse(a, {4}, ComponentType::UnsignedInt, {0, 0, 0});
             return a;
         },
         "is 4, but the indices must rise strictly and stay below the accessor's 1 elements"},
        {"sparse infinity",
         [](GlbBuilder& b) {
             const std::uint32_t a = b.add_positions({{1, 1, 1}});
             b.make_sparse(a, {0}, ComponentType::UnsignedInt, {inf, 0, 0});
             return a;
         },
         "not finite"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GlbBuilder b;
        const std::uint32_t accessor = c.make(b);
        const Built built = read(b);
        const auto values = read_floats(built.glb.document, bin_of(built), accessor);
        ASSERT_FALSE(values);
        EXPECT_THAT(values.error().message, HasSubstr(c.message));
    }
}

TEST(GltfAccessor, ReadsNothingOutsideTheBinaryChunk) {
    GlbBuilder b;
    const std::uint32_t accessor = b.add_positions({{1, 2, 3}});
    const Built built = read(b);
    // The same document against a missing or shorter chunk than it was checked with.
    const auto missing = read_floats(built.glb.document, {}, accessor);
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().message, HasSubstr("reaches past the 0 bytes of the binary chunk"));
    const auto shorter = read_floats(built.glb.document, bin_of(built).first(8), accessor);
    ASSERT_FALSE(shorter);

    Document external = built.glb.document;
    external.buffers[0].uri = "map.bin";
    const auto outside = read_floats(external, bin_of(built), accessor);
    ASSERT_FALSE(outside);
    EXPECT_THAT(outside.error().message, HasSubstr("names an outside file that is never opened"));
}

}  // namespace
