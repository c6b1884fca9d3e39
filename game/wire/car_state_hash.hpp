#pragma once
// The fingerprint of a car's whole simulation state: FNV-1a 64 over its
// record encoding. The client sends it beside its inputs; a server that
// re-drives a claimed run compares its own with it to find the first tick at
// which the two runs part.

#include <cstdint>

#include "game/sim/car/state.hpp"
#include "game/wire/record.hpp"

namespace game::wire {

// The record encoding of a car state: 1593 bytes, 1657 with a bumper hit.
void encode(Writer& w, const sim::car::CarState& state);

std::uint64_t hash_car_state(const sim::car::CarState& state);

}  // namespace game::wire
