#pragma once
// The types of the golden type-name table, listed once for both translation
// units that compute their ids.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvane-core/cell/cell.hpp"
#include "kelvane-core/math/rect.hpp"
#include "kelvane-core/range/range.hpp"
#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_core_tests {

template <class... T>
struct TypeList {};

using GoldenLeafTypes =
    TypeList<std::int8_t, std::int16_t, std::int32_t, std::int64_t, std::uint8_t, std::uint16_t,
             std::uint32_t, std::uint64_t, float, double, bool, char32_t, std::monostate, std::string,
             std::filesystem::path, kelvane_core::uuid::Uuid, kelvane_core::sstorage::ImmutableString,
             kelvane_core::cell::Cell<bool>, std::optional<float>, kelvane_core::range::Range<std::int32_t>,
             kelvane_core::math::Rect<float>, std::vector<float>, std::array<std::uint32_t, 3>,
             std::array<std::array<float, 3>, 1>, glm::vec3, glm::mat4,
             kelvane_core::reflect::ArrayStorage<float, 3, 1>, glm::quat,
             kelvane_core::hash::HashMap<kelvane_core::sstorage::ImmutableString, float>>;

template <class... T>
std::vector<kelvane_core::reflect::TypeId> ids_of(TypeList<T...>) {
    return {kelvane_core::reflect::type_id_of<T>...};
}

// The same ids, computed in another translation unit.
std::vector<kelvane_core::reflect::TypeId> golden_ids_from_second_unit();

}  // namespace kelvane_core_tests
