#pragma once
// The tuning table: every adjustable number of the car, 548 knobs in a fixed
// order, and which of them a set of parameters has changed from stock.

#include <functional>
#include <vector>

#include "game/sim/car/params.hpp"
#include "game/sim/tuning/knob.hpp"

namespace game::sim::tuning {

// The whole table in its order, with stock values read from `stock`.
std::vector<Knob> build_table(const car::CarParams& stock);

// The table of the stock car, built once on first use (concurrent first
// callers wait for the one build) and read-only afterwards.
const std::vector<Knob>& knobs();

// The knobs whose value on `params` is not their stock value, in table
// order; a value that is not a number counts as changed. Empty for the stock
// car.
std::vector<std::reference_wrapper<const Knob>> changed(const car::CarParams& params);

}  // namespace game::sim::tuning
