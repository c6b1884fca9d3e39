#pragma once
// How the drive hash takes an optional box of the features (a timer's
// trigger box, a pool's park box, a zone's box).

#include <cstdint>
#include <optional>
#include <vector>

#include "game/track/obb.hpp"

namespace game::sim::features {

// Appends the bytes "none" for no box, else the box's fifteen numbers —
// centre, the three axes, the three half extents — each as the eight
// little-endian bytes of its double. No marker comes before a box.
void append_box_bytes(std::vector<std::uint8_t>& out, const std::optional<track::Obb>& box);

}  // namespace game::sim::features
