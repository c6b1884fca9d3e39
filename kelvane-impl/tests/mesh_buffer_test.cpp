// Vertex and triangle buffers: layouts built from descriptors and their
// refusals, the layout hash, views, counted write accesses, and the saved
// forms with the checks a loaded buffer passes.

#include <gtest/gtest.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace kelvane_impl::scene::mesh::buffer {
namespace {

namespace kv = kelvane_core::visitor;
using U = VertexAttributeUsage;
using T = VertexAttributeDataType;
using vertex::AnimatedVertex;
using vertex::StaticVertex;

VertexAttributeDescriptor descriptor(U usage, T type, std::uint8_t size, std::uint8_t location) {
    return {usage, type, size, 0, location, false};
}

const std::vector<VertexAttributeDescriptor> small_layout = {descriptor(U::Position, T::F32, 3, 0),
                                                             descriptor(U::TexCoord0, T::F32, 2, 1),
                                                             descriptor(U::Color, T::U8, 4, 2)};

VertexBuffer small_buffer(std::size_t count) {
    auto buffer = VertexBuffer::new_with_layout(small_layout, count,
                                                BytesStorage(std::vector<std::uint8_t>(count * 24, 0)));
    EXPECT_TRUE(buffer.has_value());
    return std::move(*buffer);
}

TEST(VertexLayout, OffsetsAndSizesFollowTheDescriptors) {
    struct Case {
        std::string name;
        std::vector<VertexAttributeDescriptor> layout;
        std::vector<std::uint8_t> offsets;
        std::uint8_t vertex_size;
    };
    const std::vector<Case> cases = {
        {"position, uv, colour", small_layout, {0, 12, 20}, 24},
        {"static vertex",
         {StaticVertex::layout().begin(), StaticVertex::layout().end()},
         {0, 12, 20, 32, 48, 56},
         64},
        {"animated vertex",
         {AnimatedVertex::layout().begin(), AnimatedVertex::layout().end()},
         {0, 12, 20, 32, 48, 64},
         68},
        {"no attributes", {}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = VertexBuffer::new_with_layout(c.layout, 0, BytesStorage());
        ASSERT_TRUE(buffer.has_value()) << buffer.error().to_string();
        EXPECT_EQ(buffer->vertex_size(), c.vertex_size);
        ASSERT_EQ(buffer->layout().size(), c.offsets.size());
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_EQ(buffer->layout()[i].offset, c.offsets[i]);
            const VertexAttribute* by_usage = buffer->attribute(c.layout[i].usage);
            ASSERT_NE(by_usage, nullptr);
            EXPECT_EQ(*by_usage, buffer->layout()[i]);
        }
    }
    const std::vector<StaticVertex> records(3);
    auto statics = VertexBuffer::new_from_vertices(std::span<const StaticVertex>(records));
    ASSERT_TRUE(statics.has_value());
    EXPECT_EQ(statics->layout_hash(), 0x4b6a08afc16231c2ull);
    EXPECT_EQ(statics->data().alignment(), 4u);
    EXPECT_EQ(statics->vertex_count(), 3u);
}

TEST(VertexLayout, RefusalsAreReportedInOrder) {
    struct Case {
        std::string name;
        std::vector<VertexAttributeDescriptor> layout;
        std::size_t count;
        std::size_t bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"same usage and location: usage first",
         {descriptor(U::Position, T::F32, 3, 0), descriptor(U::Position, T::F32, 3, 0)},
         0,
         0,
         "A duplicate of a descriptor was found."},
        {"same location",
         {descriptor(U::Position, T::F32, 3, 4), descriptor(U::Normal, T::F32, 3, 4)},
         0,
         0,
         "Duplicate shader locations were found 4."},
        {"uniqueness before sizes",
         {descriptor(U::Position, T::F32, 0, 0), descriptor(U::Position, T::F32, 3, 1)},
         0,
         0,
         "A duplicate of a descriptor was found."},
        {"size 0",
         {descriptor(U::Position, T::F32, 0, 0)},
         0,
         0,
         "Invalid attribute size 0. Must be either 1, 2, 3 or 4"},
        {"size 5",
         {descriptor(U::Position, T::F32, 5, 0)},
         0,
         0,
         "Invalid attribute size 5. Must be either 1, 2, 3 or 4"},
        {"usage Count", {descriptor(U::Count, T::F32, 3, 0)}, 0, 0, "Invalid attribute usage Count."},
        {"wider than 255 bytes",
         {descriptor(U::Custom0, T::F32, 4, 0), descriptor(U::Custom1, T::F32, 4, 1),
          descriptor(U::Custom2, T::F32, 4, 2), descriptor(U::Custom3, T::F32, 4, 3),
          descriptor(U::Custom4, T::F32, 4, 4), descriptor(U::Custom5, T::F32, 4, 5),
          descriptor(U::Custom6, T::F32, 4, 6), descriptor(U::Custom7, T::F32, 4, 7),
          descriptor(U::TexCoord0, T::F32, 4, 8), descriptor(U::TexCoord1, T::F32, 4, 9),
          descriptor(U::TexCoord2, T::F32, 4, 10), descriptor(U::TexCoord3, T::F32, 4, 11),
          descriptor(U::TexCoord4, T::F32, 4, 12), descriptor(U::TexCoord5, T::F32, 4, 13),
          descriptor(U::TexCoord6, T::F32, 4, 14), descriptor(U::TexCoord7, T::F32, 4, 15)},
         0,
         0,
         "Vertex size 256 is over 255 bytes."},
        {"data too long", small_layout, 4, 100, "Invalid data size. Expected 96, got 100."},
        {"no attributes, some bytes", {}, 7, 1, "Invalid data size. Expected 0, got 1."},
        {"vertex count past 32 bits",
         {},
         std::size_t{1} << 32,
         0,
         "Vertex count 4294967296 is over 4294967295."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = VertexBuffer::new_with_layout(c.layout, c.count,
                                                    BytesStorage(std::vector<std::uint8_t>(c.bytes)));
        ASSERT_FALSE(buffer.has_value());
        EXPECT_EQ(buffer.error().to_string(), c.text);
    }
    auto empty = VertexBuffer::new_with_layout({}, 7, BytesStorage());
    EXPECT_TRUE(empty.has_value());
}

TEST(VertexViews, ReadWriteAndRefuseOutsideTheAttribute) {
    VertexBuffer buffer = small_buffer(2);
    {
        auto access = buffer.modify();
        auto view = access.get_mut(1);
        ASSERT_TRUE(view.has_value());
        EXPECT_TRUE(view->write_vec3(U::Position, {1.0f, 2.0f, 3.0f}).has_value());
        EXPECT_EQ(view->write_vec3(U::Normal, {}).error().to_string(),
                  "No attribute with such usage: Normal");
        // The colour holds 4 bytes: no room for four floats.
        EXPECT_EQ(view->write_vec4(U::Color, {}).error().debug(), "SizeMismatch { expected: 16, actual: 4 }");
        EXPECT_FALSE(access.get_mut(2).has_value());
    }
    EXPECT_EQ(buffer.modifications_count(), 1u);
    EXPECT_EQ(*buffer.get(1)->read_vec3(U::Position), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(*buffer.get(0)->read_vec2(U::TexCoord0), glm::vec2(0.0f));
    EXPECT_EQ(buffer.get(0)->read_vec3(U::Normal).error().debug(), "NoSuchAttribute(Normal)");
    std::size_t seen = 0;
    for (const auto view : buffer.iter()) seen += view.bytes().size();
    EXPECT_EQ(seen, 48u);
}

TEST(VertexBufferWrites, PushesCheckTheRecordSize) {
    std::vector<StaticVertex> records(2);
    records[1].position = {4.0f, 5.0f, 6.0f};
    auto buffer = VertexBuffer::new_from_vertices(std::span<const StaticVertex>(records.data(), 1));
    ASSERT_TRUE(buffer.has_value());
    const VertexBuffer before = *buffer;
    {
        auto access = buffer->modify();
        struct Small {
            std::array<float, 6> values{};
            static std::span<const VertexAttributeDescriptor> layout() { return small_layout; }
        };
        const std::array<Small, 1> small{};
        auto refused = access.push_vertices(std::span<const Small>(small));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().to_string(), "Invalid vertex size. Expected 64, got 24.");
    }
    EXPECT_EQ(buffer->raw_data(), before.raw_data());
    EXPECT_EQ(buffer->vertex_count(), 1u);
    {
        auto access = buffer->modify();
        ASSERT_TRUE(access.push_vertices(std::span<const StaticVertex>(records.data() + 1, 1)).has_value());
    }
    EXPECT_EQ(buffer->vertex_count(), 2u);
    EXPECT_EQ(buffer->data().alignment(), 1u);
    EXPECT_EQ(*buffer->get(1)->read_vec3(U::Position), glm::vec3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(buffer->modifications_count(), 2u);
}

TEST(TriangleBufferWrites, OffsetAppendsAndCounts) {
    TriangleBuffer triangles;
    {
        auto access = triangles.modify();
        const std::vector<TriangleDefinition> piece = {{{0, 1, 2}}, {{0, 2, 3}}};
        access.push_triangles_iter_with_offset(10, piece);
    }
    const std::vector<TriangleDefinition> expected = {{{10, 11, 12}}, {{10, 12, 13}}};
    EXPECT_EQ(triangles.triangles(), expected);
    EXPECT_EQ(triangles.modifications_count(), 1u);
}

// The saved forms.

std::vector<std::uint8_t> saved_bytes(VertexBuffer& buffer) {
    kv::Visitor writer;
    EXPECT_TRUE(buffer.visit("Buffer", writer).has_value());
    auto bytes = writer.save_binary_to_memory();
    EXPECT_TRUE(bytes.has_value());
    return *bytes;
}

template <class B>
kv::VisitResult read_from(B& buffer, const std::vector<std::uint8_t>& bytes,
                          std::string_view name = "Buffer") {
    auto reader = kv::Visitor::load_from_memory(bytes);
    if (!reader) return kv::fail(reader.error());
    return buffer.visit(name, *reader);
}

TEST(VertexBufferForm, RoundTripsEverything) {
    VertexBuffer buffer = small_buffer(3);
    {
        auto access = buffer.modify();
        (void)access.get_mut(2)->write_vec3(U::Position, {7.0f, 8.0f, 9.0f});
    }
    VertexBuffer read;
    ASSERT_TRUE(read_from(read, saved_bytes(buffer)).has_value());
    EXPECT_EQ(read, buffer);
    EXPECT_EQ(read.layout_hash(), buffer.layout_hash());
    EXPECT_EQ(read.modifications_count(), 1u);
    EXPECT_EQ(read.data().alignment(), 1u);
}

// A buffer's saved tree with one change made by `edit` on the written form.
std::vector<std::uint8_t> edited(VertexBuffer buffer, const std::function<void(kv::Visitor&)>& edit) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Buffer");
        EXPECT_TRUE(region.has_value());
        EXPECT_TRUE(
            kv::visit(const_cast<std::vector<VertexAttribute>&>(buffer.layout()), "DenseLayout", writer));
        SparseLayout sparse = buffer.sparse_layout();
        EXPECT_TRUE(kv::visit(sparse, "SparseLayout", writer));
        std::uint8_t size = buffer.vertex_size();
        std::uint32_t count = buffer.vertex_count();
        EXPECT_TRUE(kv::visit(size, "VertexSize", writer));
        EXPECT_TRUE(kv::visit(count, "VertexCount", writer));
        edit(writer);
    }
    return *writer.save_binary_to_memory();
}

TEST(VertexBufferForm, OlderFormsAndMissingFields) {
    VertexBuffer buffer = small_buffer(1);
    // The list form of the bytes and no hash: the old hash stays.
    const auto old_form = edited(buffer, [](kv::Visitor& w) {
        std::vector<std::uint8_t> bytes(24, 5);
        ASSERT_TRUE(kv::visit(bytes, "Data", w));
    });
    VertexBuffer read = small_buffer(0);
    const std::uint64_t hash_before = read.layout_hash();
    ASSERT_TRUE(read_from(read, old_form).has_value());
    EXPECT_EQ(read.raw_data(), std::vector<std::uint8_t>(24, 5));
    EXPECT_EQ(read.layout_hash(), hash_before);

    VertexBuffer fresh;
    ASSERT_TRUE(read_from(fresh, old_form).has_value());
    EXPECT_EQ(fresh.layout_hash(), 0u);
}

TEST(VertexBufferForm, BrokenFilesAreRefusedAndTheBufferKept) {
    struct Case {
        std::string name;
        std::function<void(kv::Visitor&)> data;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"too few bytes",
         [](kv::Visitor& w) {
             ASSERT_TRUE(w.add_field("Data", kv::PodArray{0, 1, std::vector<std::uint8_t>(100)}));
         },
         "user defined error: The vertex buffer holds 100 bytes, not 4 vertices of 24 bytes."},
        {"element size 4",
         [](kv::Visitor& w) {
             ASSERT_TRUE(w.add_field("Data", kv::PodArray{0, 4, std::vector<std::uint8_t>(96)}));
         },
         "user defined error: Pod array \"Data\" has element size 4, expected 1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexBuffer kept = small_buffer(2);
        const VertexBuffer before = kept;
        auto r = read_from(kept, edited(small_buffer(4), c.data));
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().to_string(), c.text);
        EXPECT_EQ(kept, before);
    }
}

TEST(TriangleBufferForm, BlobOfTwelveBytesATriangle) {
    TriangleBuffer triangles(std::vector<TriangleDefinition>{{{0, 1, 2}}, {{2, 1, 3}}, {{4, 5, 6}}});
    kv::Visitor writer;
    ASSERT_TRUE(triangles.visit("Triangles", writer).has_value());
    const auto& node = writer.node(writer.node(writer.root_handle()).children[0]);
    const auto& blob = std::get<std::vector<std::uint8_t>>(node.fields[0].kind);
    EXPECT_EQ(blob.size(), 36u);
    TriangleBuffer read;
    ASSERT_TRUE(read_from(read, *writer.save_binary_to_memory(), "Triangles").has_value());
    EXPECT_EQ(read.triangles(), triangles.triangles());

    kv::Visitor odd;
    {
        auto region = odd.enter_region("Triangles");
        ASSERT_TRUE(odd.add_field("Data", std::vector<std::uint8_t>(25)));
    }
    TriangleBuffer kept = triangles;
    auto r = read_from(kept, *odd.save_binary_to_memory(), "Triangles");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(),
              "user defined error: \"Data\" holds 25 bytes, not a whole number of 12-byte triangles.");
    EXPECT_EQ(kept.triangles(), triangles.triangles());
}

}  // namespace
}  // namespace kelvane_impl::scene::mesh::buffer
