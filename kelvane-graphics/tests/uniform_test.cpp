// std140 packing: the bytes of each value kind and of arrays by table, the
// capacity limit, std140_size of a property list, and packing without
// allocating.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/panic.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-graphics/uniform.hpp"

namespace kelvane_graphics {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes u32(std::uint32_t v) {
    Bytes out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}
Bytes f32(float v) {
    return u32(std::bit_cast<std::uint32_t>(v));
}
Bytes zeros(std::size_t n) {
    return Bytes(n, 0);
}
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

template <std::size_t N>
Bytes bytes_of(const BytesStorage<N>& storage) {
    return Bytes(storage.bytes().begin(), storage.bytes().end());
}

TEST(UniformBuffer, PacksEveryKindByStd140) {
    using Buffer = UniformBuffer<16384>;
    const struct {
        std::string name;
        std::function<void(Buffer&)> pack;
        Bytes expected;  // after finish
    } cases[] = {
        {"u32 then vec3", [](Buffer& b) { b.push(std::uint32_t{7}).push(glm::vec3(1, 2, 3)); },
         cat({u32(7), zeros(12), f32(1), f32(2), f32(3), zeros(4)})},
        {"vec2 after u32 lands at 8", [](Buffer& b) { b.push(std::uint32_t{1}).push(glm::vec2(5, 6)); },
         cat({u32(1), zeros(4), f32(5), f32(6)})},
        {"i32, f32 and bool", [](Buffer& b) { b.push(std::int32_t{-2}).push(0.5f).push(true).push(false); },
         cat({u32(0xFFFF'FFFE), f32(0.5f), u32(1), u32(0)})},
        {"vec4 after f32", [](Buffer& b) { b.push(1.0f).push(glm::vec4(1, 2, 3, 4)); },
         cat({f32(1), zeros(12), f32(1), f32(2), f32(3), f32(4)})},
        {"mat2 columns padded", [](Buffer& b) { b.push(glm::mat2(1, 2, 3, 4)); },
         cat({f32(1), f32(2), zeros(8), f32(3), f32(4), zeros(8)})},
        {"mat3 columns padded", [](Buffer& b) { b.push(glm::mat3(1, 2, 3, 4, 5, 6, 7, 8, 9)); },
         cat({f32(1), f32(2), f32(3), zeros(4), f32(4), f32(5), f32(6), zeros(4), f32(7), f32(8), f32(9),
              zeros(4)})},
        {"mat4 column after column", [](Buffer& b) { b.push(glm::mat4(2.0f)); },
         cat({f32(2), zeros(16), f32(2), zeros(16), f32(2), zeros(16), f32(2)})},
        {"colour as floats over 255",
         [](Buffer& b) {
             b.push(std::uint32_t{9}).push(kelvane_core::color::Color{255, 0, 51, 255});
         },
         cat({u32(9), zeros(12), f32(1.0f), f32(0.0f), f32(0.2f), f32(1.0f)})},
        {"three f32 in five slots",
         [](Buffer& b) {
             const float v[] = {1, 2, 3};
             b.push_slice_with_max_size(std::span<const float>(v), 5);
         },
         cat({f32(1), zeros(12), f32(2), zeros(12), f32(3), zeros(12), zeros(32)})},
        {"empty slice, no slots",
         [](Buffer& b) {
             b.push(std::uint32_t{3});
             b.push_slice_with_max_size(std::span<const float>(), 0);
             b.push(std::uint32_t{4});
         },
         cat({u32(3), u32(4), zeros(8)})},
        {"six values, four slots",
         [](Buffer& b) {
             const std::uint32_t v[] = {1, 2, 3, 4, 5, 6};
             b.push_slice_with_max_size(std::span<const std::uint32_t>(v), 4);
         },
         cat({u32(1), zeros(12), u32(2), zeros(12), u32(3), zeros(12), u32(4), zeros(12)})},
        {"mat3 elements take 48",
         [](Buffer& b) {
             const glm::mat3 v[] = {glm::mat3(1.0f)};
             b.push_slice_with_max_size(std::span<const glm::mat3>(v), 2);
         },
         cat({f32(1), zeros(16), f32(1), zeros(16), f32(1), zeros(4), zeros(48)})},
        {"mat2 elements take 32",
         [](Buffer& b) {
             b.push(1.0f);
             const glm::mat2 v[] = {glm::mat2(1, 2, 3, 4)};
             b.push_slice_with_max_size(std::span<const glm::mat2>(v), 2);
         },
         cat({f32(1), zeros(12), f32(1), f32(2), zeros(8), f32(3), f32(4), zeros(8), zeros(32)})},
        {"vec3 elements padded to 16",
         [](Buffer& b) {
             const glm::vec3 v[] = {{1, 2, 3}, {4, 5, 6}};
             b.push_slice_with_max_size(std::span<const glm::vec3>(v), 2);
         },
         cat({f32(1), f32(2), f32(3), zeros(4), f32(4), f32(5), f32(6), zeros(4)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer buffer;
        c.pack(buffer);
        const auto storage = buffer.finish();
        EXPECT_EQ(bytes_of(storage), c.expected);
        EXPECT_EQ(storage.len() % 16, 0u);
    }
    // The unpadded length before finish.
    Buffer buffer;
    buffer.push(std::uint32_t{1}).push(glm::vec3(0.0f));
    EXPECT_EQ(buffer.len(), 28u);
    EXPECT_EQ(buffer.finish().len(), 32u);
}

TEST(UniformBuffer, AWriteThatDoesNotFitStops) {
    common::PanicCatcher catcher;
    UniformBuffer<16384> buffer;
    const std::vector<float> filler(4095, 1.0f);
    for (float f : filler) buffer.push(f);
    buffer.push(2.0f);  // 16384 bytes
    ASSERT_EQ(buffer.len(), 16384u);
    // finish on a full storage adds nothing.
    EXPECT_EQ(UniformBuffer<16384>(buffer).finish().len(), 16384u);

    // 16381 bytes held: the padding to 16384 fits, the value does not.
    BytesStorage<16384> storage;
    const Bytes head(16381, 0xAB);
    storage.write_bytes(head);
    try {
        storage.push_padding(4);
        Std140<std::uint32_t>::write(7u, storage);
        FAIL() << "the write should have stopped";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "assertion failed: new_len <= self.capacity()");
    }
    EXPECT_EQ(storage.len(), 16384u);

    UniformBuffer<16> small;
    small.push(1.0f);
    try {
        small.push(glm::vec4(1.0f));
        FAIL() << "the write should have stopped";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "assertion failed: new_len <= self.capacity()");
    }
    EXPECT_EQ(small.len(), 16u);  // padded, nothing of the vector written
}

TEST(UniformBuffer, PackingTheInstanceBlockAllocatesNothing) {
    const glm::mat4 world(1.0f);
    const glm::mat4 wvp(2.0f);
    std::vector<glm::vec4> weights(32, glm::vec4(0.25f));
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    UniformBuffer<1024> buffer;
    buffer.push(world).push(wvp).push(std::uint32_t{3}).push(true);
    buffer.push_slice_with_max_size(std::span<const glm::vec4>(weights), 32);
    const auto block = buffer.finish();
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
    EXPECT_EQ(block.len(), 64u + 64u + 16u + 32u * 16u);
}

TEST(UniformBuffer, Std140SizeFollowsThePackingRules) {
    namespace gp = gpu_program;
    namespace pk = gp::property_kind;
    auto prop = [](gp::ShaderPropertyKind kind) {
        return gp::ShaderProperty{gp::ImmutableString("p"), kind};
    };
    const struct {
        std::string name;
        std::vector<gp::ShaderProperty> properties;
        std::size_t size;
    } cases[] = {
        {"empty", {}, 0},
        {"u32 then vec3", {prop(pk::UInt{}), prop(pk::Vector3{})}, 32},
        {"u32 then vec2", {prop(pk::UInt{}), prop(pk::Vector2{})}, 16},
        {"bool, int, float, colour",
         {prop(pk::Bool{}), prop(pk::Int{}), prop(pk::Float{}), prop(pk::Color{})},
         32},
        {"matrices", {prop(pk::Matrix2{}), prop(pk::Matrix3{}), prop(pk::Matrix4{})}, 32 + 48 + 64},
        {"arrays of max_len",
         {prop(pk::Float{}), prop(pk::FloatArray{{1, 2}, 5}), prop(pk::Matrix3Array{{}, 2})},
         16 + 80 + 96},
        {"vectors in arrays",
         {prop(pk::Vector2Array{{}, 1}), prop(pk::Vector3Array{{}, 1}), prop(pk::Vector4Array{{}, 1}),
          prop(pk::IntArray{{}, 1}), prop(pk::UIntArray{{}, 1}), prop(pk::Matrix2Array{{}, 1}),
          prop(pk::Matrix4Array{{}, 1})},
         16 * 5 + 32 + 64},
        {"zero-length array adds nothing", {prop(pk::UInt{}), prop(pk::FloatArray{{}, 0})}, 16},
        {"absurd max_len saturates", {prop(pk::Matrix4Array{{}, SIZE_MAX / 2})}, SIZE_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std140_size(c.properties), c.size);
    }
    // The same list packed gives the same size.
    UniformBuffer<16384> buffer;
    const float values[] = {1, 2};
    buffer.push(0.0f).push_slice_with_max_size(std::span<const float>(values), 5);
    buffer.push_slice_with_max_size(std::span<const glm::mat3>(), 2);
    EXPECT_EQ(buffer.finish().len(), 16u + 80u + 96u);
}

}  // namespace
}  // namespace kelvane_graphics
