#include "game/wire/record.hpp"

#include <bit>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace game::wire {

void Writer::put(std::uint64_t v, int width) {
    size_ += static_cast<std::size_t>(width);
    if (counting_) return;
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::f32(float v) {
    u32(std::bit_cast<std::uint32_t>(v));
}

void Writer::f64(double v) {
    u64(std::bit_cast<std::uint64_t>(v));
}

void Writer::text(std::string_view v) {
    count(v.size());
    bytes(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size()));
}

void Writer::bytes(std::span<const std::uint8_t> v) {
    size_ += v.size();
    if (counting_) return;
    out_.insert(out_.end(), v.begin(), v.end());
}

bool Reader::has(std::size_t n) {
    if (!ok()) return false;
    if (n <= remaining()) return true;
    fail(fmt::format("the record ends early: byte {} needs {} more bytes, and the record has only {} left",
                     offset_, n, remaining()));
    return false;
}

std::uint64_t Reader::take_le(int width) {
    if (!has(static_cast<std::size_t>(width))) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < width; ++i) v |= std::uint64_t{bytes_[offset_ + i]} << (8 * i);
    offset_ += static_cast<std::size_t>(width);
    return v;
}

float Reader::f32() {
    return std::bit_cast<float>(u32());
}

double Reader::f64() {
    return std::bit_cast<double>(u64());
}

bool Reader::boolean() {
    const std::size_t at = offset_;
    const std::uint8_t b = u8();
    if (b > 1) fail(fmt::format("a boolean at byte {} is {}, which is neither 0 nor 1", at, b));
    return b == 1 && ok();
}

bool Reader::presence() {
    const std::size_t at = offset_;
    const std::uint8_t b = u8();
    if (b > 1) fail(fmt::format("an option tag at byte {} is {}, which is neither 0 nor 1", at, b));
    return b == 1 && ok();
}

std::span<const std::uint8_t> Reader::bytes(std::size_t n) {
    if (!has(n)) return {};
    const auto view = bytes_.subspan(offset_, n);
    offset_ += n;
    return view;
}

std::string Reader::text() {
    const std::size_t at = offset_;
    const std::uint64_t n = u64();
    if (!ok()) return {};
    if (n > remaining()) {
        fail(fmt::format("a text at byte {} claims {} bytes, but the record has only {} left", at, n,
                         remaining()));
        return {};
    }
    const auto view = bytes(static_cast<std::size_t>(n));
    if (!common::is_utf8(view)) {
        fail(fmt::format("a text at byte {} is not valid UTF-8", at));
        return {};
    }
    return std::string(reinterpret_cast<const char*>(view.data()), view.size());
}

std::size_t Reader::count(std::size_t min_element_bytes) {
    if (min_element_bytes == 0) min_element_bytes = 1;
    const std::size_t at = offset_;
    const std::uint64_t n = u64();
    if (!ok()) return 0;
    if (n > remaining() / min_element_bytes) {
        fail(fmt::format("a list at byte {} claims {} elements, but the record has only {} bytes left", at, n,
                         remaining()));
        return 0;
    }
    return static_cast<std::size_t>(n);
}

std::uint32_t Reader::variant(std::string_view type_name, std::uint32_t variant_count) {
    const std::uint32_t index = u32();
    if (!ok()) return 0;
    if (index >= variant_count) {
        fail(fmt::format("variant index {} of {} is outside the range 0 to {}", index, type_name,
                         variant_count - 1));
        return 0;
    }
    return index;
}

Reader::Nesting::Nesting(Reader& reader) : reader_(reader) {
    ++reader_.depth_;
    if (reader_.depth_ > max_record_depth) {
        reader_.fail(fmt::format("records nest deeper than {} levels", max_record_depth));
    }
}

void Reader::fail(std::string message) {
    if (error_) return;
    error_ = common::Error(std::move(message));
}

}  // namespace game::wire
