#pragma once
// The tree that both file forms are tested on: one field of every kind at the
// root, each value differing from the default in every part, and children
// B1, B2, B3 with a grandchild under B2.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kelvane-core/visitor/visitor.hpp"

namespace kelvane_core::visitor::tests {

template <class T>
struct IsSampleVec : std::false_type {};
template <int N, class T>
struct IsSampleVec<glm::vec<N, T>> : std::true_type {};

// A value of kind I that differs from the default in every part.
template <std::size_t I>
FieldKind sample() {
    using T = std::variant_alternative_t<I, FieldKind>;
    T value{};
    if constexpr (std::is_same_v<T, bool>) {
        value = true;
    } else if constexpr (std::is_arithmetic_v<T>) {
        value = static_cast<T>(std::is_signed_v<T> ? -static_cast<int>(I) - 2 : I + 2) / T{2};
    } else if constexpr (std::is_same_v<T, glm::quat>) {
        value = make_quaternion(0.5f, -0.5f, 0.5f, 0.5f);
    } else if constexpr (std::is_same_v<T, glm::mat2> || std::is_same_v<T, glm::mat3> ||
                         std::is_same_v<T, glm::mat4>) {
        for (int c = 0; c < T::length(); ++c) {
            for (int r = 0; r < T::col_type::length(); ++r)
                value[c][r] = static_cast<float>(c * 4 + r) + 0.5f;
        }
    } else if constexpr (IsSampleVec<T>::value) {
        for (int c = 0; c < T::length(); ++c) value[c] = static_cast<typename T::value_type>(c + 1 + I);
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        value = {0, 1, 0xFF};
    } else if constexpr (std::is_same_v<T, uuid::Uuid>) {
        for (std::uint8_t i = 0; i < 16; ++i) value.bytes[i] = static_cast<std::uint8_t>(i * 17);
    } else if constexpr (std::is_same_v<T, UnitComplex>) {
        value = UnitComplex{0.0f, -1.0f};
    } else if constexpr (std::is_same_v<T, PodArray>) {
        value = PodArray{8, 4, {0, 0, 0x80, 0x3F}};
    } else {
        value = "Ann \"A\"\nB é";
    }
    return FieldKind(std::in_place_index<I>, value);
}

inline std::vector<FieldKind> every_kind() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::vector<FieldKind>{sample<I>()...};
    }
    (std::make_index_sequence<field_kind_count>{});
}

// Every kind at the root, children B1, B2, B3 and a grandchild.
inline Visitor fixture() {
    Visitor visitor;
    const auto kinds = every_kind();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_TRUE(visitor.add_field(fmt::format("K{}", i), kinds[i]).has_value());
    }
    for (const char* name : {"B1", "B2", "B3"}) {
        auto region = visitor.enter_region(name);
        EXPECT_TRUE(region.has_value());
        EXPECT_TRUE(visitor.add_field("Index", FieldKind(std::string(name))).has_value());
        if (std::string_view(name) == "B2") {
            auto inner = visitor.enter_region("Inner");
            EXPECT_TRUE(visitor.add_field("Deep", FieldKind(std::uint8_t{9})).has_value());
        }
    }
    return visitor;
}

}  // namespace kelvane_core::visitor::tests
