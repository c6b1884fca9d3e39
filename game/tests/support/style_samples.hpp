#pragma once
// Car looks for tests: one in which every field differs from its default,
// so a reader or writer that drops or swaps a field cannot go unnoticed.

#include <vector>

#include "game/wire/style/car_decal.hpp"
#include "game/wire/style/car_style.hpp"

namespace game::tests {

// Three decals: colours absent, one present, both present; numbers at the
// edges of their widths (the check would refuse some; the readers must not).
std::vector<wire::style::CarDecal> sample_decals();

// Every one of the 56 fields away from its default.
wire::style::CarStyle rich_style();

}  // namespace game::tests
