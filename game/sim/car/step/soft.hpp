#pragma once
// The soil law of soft ground: a tyre pressing with pressure p sinks to z
// where p = soft_pressure · (z / soft_depth)^soft_exponent.

#include "game/sim/car/surface_props.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::car::step::soft {

// The share of the soft layer a tyre sinks through under `pressure`, 0 to 1.
Fixed sinkage_share(Fixed soft_pressure, Fixed soft_exponent, Fixed pressure);

// `length` times the work of compacting the layer down to `share` of its depth.
Fixed compaction(const SurfaceProps& surface, Fixed length, Fixed share);

}  // namespace game::sim::car::step::soft
