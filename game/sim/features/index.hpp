#pragma once
// Indices the assembled description guarantees; one outside its list is a
// broken description, not a map problem, and stops the program.

#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace game::sim::features {

inline std::size_t checked_index(std::size_t index, std::size_t size, std::string_view what) {
    if (index >= size) common::panic(fmt::format("{} {} lies beyond a list of {}", what, index, size));
    return index;
}

}  // namespace game::sim::features
