#pragma once
// Reading a car style's names: the position of a name in its list, and the
// debug form of a list for the messages that refuse one.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace client::car_mesh {

std::optional<std::size_t> position_in(std::span<const std::string_view> names, std::string_view name);

// ["a", "b", "c"]
std::string quoted_list(std::span<const std::string_view> names);

}  // namespace client::car_mesh
