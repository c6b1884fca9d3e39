#pragma once
// Race points of a points-scoring room: one for taking part, one per finisher
// beaten, and a podium bonus that weighs more in bigger fields.

#include <cstddef>
#include <cstdint>

namespace game::race::modes {

// `place` counts from 1 (equal times share a place), `beaten` is how many
// finishers were strictly slower, `field` every driver entered, finished or
// not. Drivers who did not finish score nothing and are not scored here.
std::uint32_t points(std::size_t place, std::uint32_t beaten, std::size_t field);

}  // namespace game::race::modes
