#pragma once
// Whether a decal can be painted: nothing when it can, else one sentence
// naming its first problem (lower case, no full stop).

#include <optional>
#include <string>

#include "game/wire/style/car_decal.hpp"

namespace game::wire::style {

std::optional<std::string> check(const CarDecal& decal);

}  // namespace game::wire::style
