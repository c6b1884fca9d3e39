#pragma once
// Readers of the plain value forms that the game's records take in JSON,
// over a PullParser or a TreeCursor (any Source with their calls): integers
// of a field's width (no fraction, no exponent, nothing outside the width),
// texts, switches, values that may be null, and arrays of a fixed length.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "game/json/pull_parser.hpp"

namespace game::json {

template <class Source>
void read_value(Source& p, std::uint8_t& v) {
    v = static_cast<std::uint8_t>(p.unsigned_integer(255, "an integer from 0 to 255"));
}

template <class Source>
void read_value(Source& p, std::uint16_t& v) {
    v = static_cast<std::uint16_t>(p.unsigned_integer(65535, "an integer from 0 to 65535"));
}

template <class Source>
void read_value(Source& p, std::int16_t& v) {
    v = static_cast<std::int16_t>(p.signed_integer(-32768, 32767, "an integer from -32768 to 32767"));
}

template <class Source>
void read_value(Source& p, std::uint64_t& v) {
    v = p.unsigned_integer(std::numeric_limits<std::uint64_t>::max(),
                           "an integer from 0 to 18446744073709551615");
}

template <class Source>
void read_value(Source& p, bool& v) {
    v = p.boolean();
}

template <class Source>
void read_value(Source& p, std::string& v) {
    v = p.string();
}

// Null gives none; anything else is read as the inner value.
template <class Source, class T>
void read_value(Source& p, std::optional<T>& v) {
    const auto kind = p.peek();
    if (!kind) return;
    if (*kind == Kind::null) {
        p.null();
        v.reset();
        return;
    }
    T inner{};
    read_value(p, inner);
    v = std::move(inner);
}

// After the array being read turned out longer than the `read` elements it
// may hold (next_element gave true once more): reads over the rest and fails
// with "invalid length <all elements>, expected <expected>".
template <class Source>
void refuse_longer_array(Source& p, std::size_t read, std::string_view expected) {
    std::size_t total = read + 1;
    p.skip();
    while (p.next_element()) {
        p.skip();
        ++total;
    }
    if (p.ok()) p.fail(fmt::format("invalid length {}, expected {}", total, expected));
}

// An array of exactly `n` elements; `element(i)` reads the element at i.
// A shorter or longer array fails with "invalid length ...".
template <class Source, class F>
void read_exact_array(Source& p, std::size_t n, std::string_view expected, F&& element) {
    if (!p.begin_array(expected)) return;
    for (std::size_t i = 0; i < n; ++i) {
        if (!p.next_element()) {
            if (p.ok()) p.fail(fmt::format("invalid length {}, expected {}", i, expected));
            return;
        }
        element(i);
        if (!p.ok()) return;
    }
    if (p.next_element()) refuse_longer_array(p, n, expected);
}

}  // namespace game::json
