#pragma once
// Densities that make bodies float: the `body_density` key of a body node,
// read by the map reader after the body itself was read, and applied to the
// assembled pieces.

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::bodies {

// The density under `body_density` in single precision: none when absent or
// no number; a number below 1 kg/m³ (or one beyond single precision) is
// refused with a text naming the body node.
common::Result<std::optional<Fixed>> read_density(const nlohmann::json& extras, std::string_view body);

// Gives the first body named `body` the float scale of that density and
// lists it among the floating bodies.
common::Result<void> apply_density(Pieces& pieces, std::string_view body, Fixed density);

}  // namespace game::sim::bodies
