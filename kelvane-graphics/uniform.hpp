#pragma once
// Uniform packing: the renderer writes the values of one uniform block, in
// the order of the block's declaration, into bytes laid out by GLSL's std140
// rules, and uploads them to a GPU uniform buffer.
//
// What callers may rely on:
// - The storage is an inline array of N bytes: packing never allocates, and
//   `finish` hands the storage over by value.
// - Each value pads to its alignment, then writes its bytes (`Std140`):
//   u32, i32, f32 and bool (as the u32 1 or 0) align to 4; vec2 to 8; vec3,
//   vec4, matrices and `Color` to 16. vec3 writes 12 bytes with nothing after
//   it; a matrix writes its columns column-major, each padded to 16 bytes; a
//   `Color` writes its four channels as floats divided by 255.
// - `push_slice_with_max_size` writes exactly `max_len` elements, each
//   starting on 16 bytes and padded to a multiple of 16: the values first (at
//   most `max_len`), then zero elements.
// - A write that does not fit stops the program with "assertion failed:
//   new_len <= self.capacity()" and writes nothing of that value. The
//   capacity is the caller's limit to respect.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include <glm/mat2x2.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "common/panic.hpp"
#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/gpu_program/shader_property.hpp"

namespace kelvane_graphics {

namespace detail {
[[noreturn]] void storage_overflow();
}  // namespace detail

// A fixed-capacity byte storage: a length and an inline array of N bytes.
template <std::size_t N>
class BytesStorage {
public:
    static constexpr std::size_t capacity() { return N; }

    std::size_t len() const { return len_; }
    std::span<const std::uint8_t> bytes() const { return {bytes_.data(), len_}; }

    // Appends the bytes; stops the program when they do not fit.
    void write_bytes(std::span<const std::uint8_t> data) {
        if (data.size() > N - len_) detail::storage_overflow();
        if (!data.empty()) std::memcpy(bytes_.data() + len_, data.data(), data.size());
        len_ += data.size();
    }

    // Appends zero bytes until the length is a multiple of `alignment` (a
    // power of two).
    void push_padding(std::size_t alignment) {
        const std::size_t remainder = len_ & (alignment - 1);
        if (remainder == 0) return;
        const std::size_t pad = alignment - remainder;
        if (pad > N - len_) detail::storage_overflow();
        std::memset(bytes_.data() + len_, 0, pad);
        len_ += pad;
    }

private:
    // Never read past len_, so not cleared: packing a block costs only what
    // it writes.
    std::array<std::uint8_t, N> bytes_;
    std::size_t len_ = 0;
};

// The std140 layout of one value type: its alignment and its bytes.
template <class T>
struct Std140;

namespace detail {

template <std::size_t N, class... Words>
void write_words(BytesStorage<N>& storage, const Words&... words) {
    static_assert(((sizeof(Words) == 4) && ...));
    std::array<std::uint8_t, 4 * sizeof...(Words)> out;
    std::size_t at = 0;
    ((std::memcpy(out.data() + at, &words, 4), at += 4), ...);
    storage.write_bytes(out);
}

// Each column of C rows padded to 16 bytes, column after column.
template <std::size_t N, int C, int R>
void write_matrix(BytesStorage<N>& storage, const glm::mat<C, R, float>& m) {
    std::array<std::uint8_t, 16 * C> out{};
    for (int column = 0; column < C; ++column) {
        for (int row = 0; row < R; ++row) {
            const float value = m[column][row];
            std::memcpy(out.data() + 16 * column + 4 * row, &value, 4);
        }
    }
    storage.write_bytes(out);
}

}  // namespace detail

// The 32-bit scalars: four bytes as they are in memory (little-endian).
template <class T>
requires(std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t> ||
         std::is_same_v<T, float>) struct Std140<T> {
    static constexpr std::size_t alignment = 4;
    static constexpr std::size_t size = 4;
    template <std::size_t N>
    static void write(const T& v, BytesStorage<N>& s) {
        detail::write_words(s, v);
    }
};
template <>
struct Std140<bool> {
    static constexpr std::size_t alignment = 4;
    static constexpr std::size_t size = 4;
    template <std::size_t N>
    static void write(const bool& v, BytesStorage<N>& s) {
        const std::uint32_t word = v ? 1 : 0;
        detail::write_words(s, word);
    }
};
template <>
struct Std140<glm::vec2> {
    static constexpr std::size_t alignment = 8;
    static constexpr std::size_t size = 8;
    template <std::size_t N>
    static void write(const glm::vec2& v, BytesStorage<N>& s) {
        detail::write_words(s, v.x, v.y);
    }
};
template <>
struct Std140<glm::vec3> {
    static constexpr std::size_t alignment = 16;
    static constexpr std::size_t size = 12;
    template <std::size_t N>
    static void write(const glm::vec3& v, BytesStorage<N>& s) {
        detail::write_words(s, v.x, v.y, v.z);
    }
};
template <>
struct Std140<glm::vec4> {
    static constexpr std::size_t alignment = 16;
    static constexpr std::size_t size = 16;
    template <std::size_t N>
    static void write(const glm::vec4& v, BytesStorage<N>& s) {
        detail::write_words(s, v.x, v.y, v.z, v.w);
    }
};
template <int C>
struct Std140<glm::mat<C, C, float>> {
    static constexpr std::size_t alignment = 16;
    static constexpr std::size_t size = 16 * C;
    template <std::size_t N>
    static void write(const glm::mat<C, C, float>& m, BytesStorage<N>& s) {
        detail::write_matrix(s, m);
    }
};
template <>
struct Std140<kelvane_core::color::Color> {
    static constexpr std::size_t alignment = 16;
    static constexpr std::size_t size = 16;
    template <std::size_t N>
    static void write(const kelvane_core::color::Color& c, BytesStorage<N>& s) {
        detail::write_words(s, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
    }
};

// Types that can be elements of a std140 array: 32-bit integers, floats,
// vectors and matrices.
template <class T>
concept Std140ArrayElement =
    std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3> || std::is_same_v<T, glm::vec4> ||
    std::is_same_v<T, glm::mat2> || std::is_same_v<T, glm::mat3> || std::is_same_v<T, glm::mat4>;

// The bytes one array element takes: its size raised to a multiple of 16.
template <Std140ArrayElement T>
inline constexpr std::size_t std140_array_stride = (Std140<T>::size + 15) / 16 * 16;

// A std140 writer over a fixed storage of N bytes.
template <std::size_t N>
class UniformBuffer {
public:
    UniformBuffer() = default;

    // One value: padded to its alignment, then its bytes.
    template <class T>
    UniformBuffer& push(const T& value) {
        storage_.push_padding(Std140<T>::alignment);
        Std140<T>::write(value, storage_);
        return *this;
    }

    // A std140 array of exactly `max_len` elements: the first values (at most
    // `max_len`), then zero elements; every element starts on 16 bytes and is
    // padded to a multiple of 16.
    template <Std140ArrayElement T>
    UniformBuffer& push_slice_with_max_size(std::span<const T> values, std::size_t max_len) {
        const std::size_t n = values.size() < max_len ? values.size() : max_len;
        for (std::size_t i = 0; i < n; ++i) {
            storage_.push_padding(16);
            Std140<T>::write(values[i], storage_);
            storage_.push_padding(16);
        }
        static constexpr std::array<std::uint8_t, std140_array_stride<T>> zero{};
        for (std::size_t i = n; i < max_len; ++i) {
            storage_.push_padding(16);
            storage_.write_bytes(zero);
        }
        return *this;
    }

    // Pads to a multiple of 16 and hands the storage over; its length is the
    // block's size.
    BytesStorage<N> finish() {
        storage_.push_padding(16);
        return storage_;
    }

    std::size_t len() const { return storage_.len(); }
    std::span<const std::uint8_t> bytes() const { return storage_.bytes(); }

private:
    BytesStorage<N> storage_;
};

// The std140 size of a property group whose members are the given
// properties, by the same rules as UniformBuffer (arrays of `max_len`
// elements) and padded to 16 as `finish` does. Saturates at the largest size
// instead of overflowing, so an absurd `max_len` from a shader file reads as
// too large, never as small.
std::size_t std140_size(std::span<const gpu_program::ShaderProperty> properties);

}  // namespace kelvane_graphics
