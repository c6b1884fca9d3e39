#pragma once
// Reading a car style's names: the position of a name in its list.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace client::car::car_mesh {

std::optional<std::size_t> position_in(std::span<const std::string_view> names, std::string_view name);

}  // namespace client::car::car_mesh
