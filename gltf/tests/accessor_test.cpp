#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gltf/accessor.hpp"
#include "gltf/glb.hpp"
#include "gltf/tests/support/file_builder.hpp"

namespace {

using gltf::testing::FileBuilder;
using ::testing::HasSubstr;
using namespace gltf;

// Buffers that name files are read from whatever bytes the caller found for
// them, and from nothing else.
TEST(GltfBuffers, ReadsNamedBuffersOnlyThroughTheCallersBytes) {
    const std::string text = R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":12,"uri":"a.bin"},{"byteLength":12,"uri":"b.bin"}],
        "bufferViews":[{"buffer":0,"byteLength":12},{"buffer":1,"byteLength":12}],
        "accessors":[{"bufferView":0,"componentType":5126,"type":"VEC3","count":1},
                     {"bufferView":1,"componentType":5126,"type":"VEC3","count":1}]})";
    const auto doc = parse_document(text, std::nullopt);
    ASSERT_TRUE(doc) << doc.error().message;

    const float values[3] = {1.5f, -2.0f, 3.25f};
    const Bytes a(reinterpret_cast<const std::uint8_t*>(values), sizeof values);
    const std::vector<std::optional<Bytes>> found = {a};  // b.bin was not found
    const BufferSource source = BufferSource::buffers(found);

    const auto first = read_vec3(*doc, source, 0);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (std::vector<std::array<float, 3>>{{1.5f, -2.0f, 3.25f}}));

    const auto second = read_vec3(*doc, source, 1);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, "buffer view 1 lies in buffer 1, whose bytes were not found");

    // Bytes shorter than the buffer the file declared.
    const std::vector<std::optional<Bytes>> short_found = {a.first(8)};
    const auto cut = read_vec3(*doc, BufferSource::buffers(short_found), 0);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().message, "buffer view 0 reaches past the 8 bytes of buffer 0");
}

TEST(GltfBuffers, ZerosNeverOutgrowTheFileAndItsBuffers) {
    // The file declares a large buffer; the caller finds a small one.
    const std::string text = R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":100000000,"uri":"huge.bin"}],
        "accessors":[{"componentType":5126,"type":"VEC3","count":8000000}]})";
    const auto doc = parse_document(text, std::nullopt);
    ASSERT_TRUE(doc) << doc.error().message;
    const std::vector<std::uint8_t> small(16, 0);
    const std::vector<std::optional<Bytes>> found = {Bytes(small)};
    const auto zeros = read_floats(*doc, BufferSource::buffers(found), 0);
    ASSERT_FALSE(zeros);
    EXPECT_THAT(zeros.error().message,
                HasSubstr("accessor 0 describes more bytes than the file and its buffers"));
}

TEST(GltfAccessor, ReadsUnsignedComponentsOfAnyShapeAndKeepsFloatsWhenAsked) {
    FileBuilder b;
    const std::uint32_t joints =
        b.add_data<std::uint16_t>({1, 2, 3, 400, 5, 6, 7, 8}, ComponentType::UnsignedShort, "VEC4");
    const std::uint32_t weights =
        b.add_data<std::uint8_t>({255, 0, 0, 0}, ComponentType::UnsignedByte, "VEC4", true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::uint32_t odd = b.add_floats({nan, 1.0f, 2.0f}, "VEC3");
    const std::uint32_t floats = b.add_floats({1, 2, 3, 4}, "VEC4");
    const auto bytes = b.glb();
    const auto glb = read_glb(bytes);
    ASSERT_TRUE(glb) << glb.error().message;
    const BufferSource source = BufferSource::glb_chunk(*glb->bin);

    const auto j = read_unsigned(glb->document, source, joints);
    ASSERT_TRUE(j) << j.error().message;
    EXPECT_EQ(*j, (std::vector<std::uint32_t>{1, 2, 3, 400, 5, 6, 7, 8}));
    // Normalised components come raw; the caller scales them.
    const auto w = read_unsigned(glb->document, source, weights);
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, (std::vector<std::uint32_t>{255, 0, 0, 0}));
    EXPECT_FALSE(read_unsigned(glb->document, source, floats));

    EXPECT_FALSE(read_floats(glb->document, source, odd));
    const auto kept = read_floats(glb->document, source, odd, Finite::Allowed);
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_TRUE(std::isnan((*kept)[0]));
    EXPECT_EQ((*kept)[2], 2.0f);
}

// Where the elements lie, for readers that copy them straight to their place:
// every element inside its view, and nothing handed out for accessors whose
// values are not all in their buffer view.
TEST(GltfAccessor, DenseElementsLieInsideTheirView) {
    const std::string text = R"({"asset":{"version":"2.0"},
        "buffers":[{"byteLength":64}],
        "bufferViews":[{"buffer":0,"byteOffset":8,"byteLength":48,"byteStride":16},
                       {"buffer":0,"byteOffset":0,"byteLength":8}],
        "accessors":[{"bufferView":0,"byteOffset":4,"componentType":5126,"type":"VEC3","count":3},
                     {"componentType":5126,"type":"VEC3","count":3},
                     {"bufferView":1,"componentType":5123,"type":"SCALAR","count":4},
                     {"bufferView":1,"componentType":5123,"type":"SCALAR","count":4,
                      "sparse":{"count":1,"indices":{"bufferView":1,"componentType":5123},
                                "values":{"bufferView":1}}}]})";
    const auto doc = parse_document(text, 64);
    ASSERT_TRUE(doc) << doc.error().message;
    std::vector<std::uint8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);

    struct Case {
        std::uint32_t accessor;
        std::size_t found;     // bytes the caller found for the buffer
        std::ptrdiff_t first;  // from the buffer's start
        std::uint64_t stride, count;
        std::uint32_t size;
        const char* message;  // empty: the elements are handed out
    };
    const Case cases[] = {
        {0, 64, 12, 16, 3, 12, ""},
        {2, 64, 0, 2, 4, 2, ""},
        {0, 40, 0, 0, 0, 0, "buffer view 0 reaches past the 40 bytes of the binary chunk"},
        {1, 64, 0, 0, 0, 0, "accessor 1 has no buffer view of its own elements alone"},
        {3, 64, 0, 0, 0, 0, "accessor 3 has no buffer view of its own elements alone"},
        {4, 64, 0, 0, 0, 0, "accessor 4 does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accessor);
        const auto source = BufferSource::glb_chunk(Bytes(bytes).first(c.found));
        const auto dense = dense_elements(*doc, source, c.accessor);
        if (std::string_view(c.message).empty()) {
            ASSERT_TRUE(dense) << dense.error().message;
            EXPECT_EQ(dense->first - bytes.data(), c.first);
            EXPECT_EQ(dense->stride, c.stride);
            EXPECT_EQ(dense->count, c.count);
            EXPECT_EQ(dense->size, c.size);
            EXPECT_EQ(dense->element(2) - bytes.data(), c.first + static_cast<std::ptrdiff_t>(2 * c.stride));
        } else {
            ASSERT_FALSE(dense);
            EXPECT_EQ(dense.error().message, c.message);
        }
    }
}

}  // namespace
