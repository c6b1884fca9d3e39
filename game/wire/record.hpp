#pragma once
// The compact binary record encoding: the bytes of every wire message, car
// style, wire input, replay record and of the car-state hash.
//
// A value is its parts one after the other, with no names, padding or end
// marker. Integers are fixed-width little-endian (two's complement when
// signed); floats are their exact IEEE 754 bit patterns; a boolean is one byte
// 0 or 1; a text is a u64 byte count then UTF-8 bytes; a list is a u64 element
// count then the elements; a fixed array is its elements with no count; an
// option is one byte 0 (absent) or 1 followed by the value; a record or tuple
// is its fields in order; an enumeration is its u32 variant index then the
// variant's payload; a unit is no bytes.
//
// Writing a record type means one function that calls the Writer field by
// field in declaration order; reading it means the mirror function on the
// Reader. By convention they are the overloads `encode(Writer&, const T&)` and
// `decode(Reader&, T&)` beside the type (NetworkSocket finds a message set's
// `encode` that way). Run the same `encode` on a counting Writer to learn the
// exact size first:
//
//     void encode(Writer& w, const Lap& lap) { w.u32(lap.number); w.text(lap.driver); }
//     void decode(Reader& r, Lap& lap) { lap.number = r.u32(); lap.driver = r.text(); }
//
//     Reader r(bytes);
//     Lap lap;
//     decode(r, lap);
//     common::Result<Lap> result = r.finish(std::move(lap));
//
// A record that can hold another of its own kind (a message in an envelope)
// holds a Reader::Nesting while it reads, which bounds the depth.
//
// The Reader keeps the first error it meets; from then on every read returns a
// zero value and consumes nothing, so a decoder reads straight through and
// asks once, at the end, whether it succeeded. Nothing a failed Reader returns
// may be used.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/error.hpp"

namespace game::wire {

class Writer {
public:
    // Appends to a buffer of its own; `capacity` reserves room up front.
    Writer() = default;
    explicit Writer(std::size_t capacity) { out_.reserve(capacity); }

    // Stores nothing, only counts the bytes that would be written.
    static Writer counting() {
        Writer w;
        w.counting_ = true;
        return w;
    }

    void u8(std::uint8_t v) { put(v, 1); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void i8(std::int8_t v) { put(static_cast<std::uint8_t>(v), 1); }
    void i16(std::int16_t v) { put(static_cast<std::uint16_t>(v), 2); }
    void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
    void i64(std::int64_t v) { put(static_cast<std::uint64_t>(v), 8); }
    void f32(float v);
    void f64(double v);
    void boolean(bool v) { u8(v ? 1 : 0); }

    // The bytes are written as given: a text held by this game is UTF-8.
    void text(std::string_view v);

    // A fixed array of bytes (a hash, a colour): no count.
    void bytes(std::span<const std::uint8_t> v);

    // The element count that opens a list.
    void count(std::size_t n) { u64(static_cast<std::uint64_t>(n)); }

    // The index that opens an enumeration's value.
    void variant(std::uint32_t index) { u32(index); }

    // The tag byte of an option.
    void presence(bool present) { u8(present ? 1 : 0); }

    template <class T, class F>
    void option(const std::optional<T>& value, F&& write_value) {
        presence(value.has_value());
        if (value) write_value(*this, *value);
    }

    template <class Range, class F>
    void list(const Range& elements, F&& write_element) {
        count(std::size(elements));
        for (const auto& element : elements) write_element(*this, element);
    }

    // Bytes written (or counted) so far.
    std::size_t size() const { return size_; }
    bool is_counting() const { return counting_; }

    std::span<const std::uint8_t> written() const { return out_; }
    std::vector<std::uint8_t> take() && { return std::move(out_); }

private:
    void put(std::uint64_t v, int width);

    bool counting_ = false;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> out_;
};

// The deepest nesting of records inside records (a message wrapped in an
// envelope, and so on) a Reader follows before it refuses the input.
inline constexpr int max_record_depth = 32;

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t u8() { return static_cast<std::uint8_t>(take_le(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(take_le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take_le(4)); }
    std::uint64_t u64() { return take_le(8); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32();
    double f64();

    // Refuses any byte but 0 and 1.
    bool boolean();

    // Refuses a byte count beyond what is left, and bytes that are not UTF-8.
    std::string text();

    // A fixed array of n bytes, viewed in place.
    std::span<const std::uint8_t> bytes(std::size_t n);

    template <std::size_t N>
    std::array<std::uint8_t, N> array() {
        std::array<std::uint8_t, N> out{};
        const auto view = bytes(N);
        if (view.size() == N) std::copy(view.begin(), view.end(), out.begin());
        return out;
    }

    // A list's element count, refused when even elements of the smallest
    // encoded size (`min_element_bytes`, at least 1) could not all be present
    // in what is left. A caller may reserve the returned count.
    std::size_t count(std::size_t min_element_bytes);

    // An enumeration's variant index, refused outside 0 to variant_count - 1;
    // the error names the type, the index and the allowed range.
    std::uint32_t variant(std::string_view type_name, std::uint32_t variant_count);

    // The tag byte of an option; refuses any byte but 0 and 1.
    bool presence();

    template <class F>
    auto option(F&& read_value) -> std::optional<std::invoke_result_t<F&, Reader&>> {
        if (!presence()) return std::nullopt;
        auto value = read_value(*this);
        if (!ok()) return std::nullopt;
        return value;
    }

    template <class F>
    auto list(std::size_t min_element_bytes, F&& read_element)
        -> std::vector<std::invoke_result_t<F&, Reader&>> {
        std::vector<std::invoke_result_t<F&, Reader&>> out;
        const std::size_t n = count(min_element_bytes);
        out.reserve(n);
        for (std::size_t i = 0; i < n && ok(); ++i) out.push_back(read_element(*this));
        if (!ok()) out.clear();
        return out;
    }

    // Held while reading a record that may contain records of its own kind;
    // refuses the input beyond max_record_depth levels.
    class Nesting {
    public:
        explicit Nesting(Reader& reader);
        ~Nesting() { --reader_.depth_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        Reader& reader_;
    };

    // Records the first error; later reads return zeros. Decoders use it for
    // their own checks.
    void fail(std::string message);

    bool ok() const { return !error_.has_value(); }
    const std::optional<common::Error>& error() const { return error_; }
    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }

    // The decoded value, or the first error met. Bytes left over are ignored.
    template <class T>
    common::Result<T> finish(T value) const {
        if (error_) return std::unexpected(*error_);
        return common::Result<T>(std::move(value));
    }

private:
    std::uint64_t take_le(int width);
    bool has(std::size_t n);

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    int depth_ = 0;
    std::optional<common::Error> error_;
};

}  // namespace game::wire
