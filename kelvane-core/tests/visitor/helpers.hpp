#pragma once
// Shared by the visitor tests: byte strings written as hex, saving and
// reloading a tree, and reading one value back out of a saved tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_core::visitor::tests {

using Bytes = std::vector<std::uint8_t>;

// "51 4D" and quoted text: bytes("51 4D 'AB' 00") is {0x51, 0x4D, 'A', 'B', 0}.
inline Bytes bytes(std::string_view spec) {
    Bytes out;
    for (std::size_t i = 0; i < spec.size();) {
        const char c = spec[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            const std::size_t close = spec.find('\'', i + 1);
            for (std::size_t j = i + 1; j < close; ++j) out.push_back(static_cast<std::uint8_t>(spec[j]));
            i = close + 1;
        } else {
            out.push_back(static_cast<std::uint8_t>(std::stoul(std::string(spec.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

inline Bytes saved(const Visitor& visitor) {
    auto out = visitor.save_binary_to_memory();
    EXPECT_TRUE(out.has_value()) << out.error();
    return out ? *out : Bytes{};
}

// The tree saved and loaded back, in reading mode.
inline Visitor reloaded(const Visitor& visitor) {
    auto loaded = Visitor::load_from_memory(saved(visitor));
    EXPECT_TRUE(loaded.has_value()) << loaded.error();
    return loaded ? std::move(*loaded) : Visitor{};
}

// Writes `value` under "V" at the root, reloads, and reads it into `into`.
template <class T, class U>
VisitResult round_trip(T value, U& into) {
    Visitor writer;
    EXPECT_TRUE(visit(value, "V", writer).has_value());
    Visitor reader = reloaded(writer);
    return visit(into, "V", reader);
}

}  // namespace kelvane_core::visitor::tests
