#pragma once
// Whether a car's look can be shown: nothing when it can, else one sentence
// naming the first problem (lower case, no full stop). Styles come from other
// drivers, so every number and name is judged here before anyone draws them.

#include <cstddef>
#include <optional>
#include <string>

#include "game/wire/style/car_style.hpp"

namespace game::wire::style {

// The most decals a car may carry.
inline constexpr std::size_t MAX_DECALS = 200;

std::optional<std::string> check(const CarStyle& style);

}  // namespace game::wire::style
