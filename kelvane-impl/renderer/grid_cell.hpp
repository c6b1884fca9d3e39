#pragma once
// Cells of a regular grid over world space, by which the renderer files
// answers that depend on where the observer stands (what the occlusion test
// found hidden, what the lights' queries found). A cell is centred on the
// multiples of 1 / scale along each axis.

#include <cmath>
#include <cstdint>

#include <glm/vec3.hpp>

#include "common/numeric.hpp"
#include "kelvane-core/hash/fast_hasher.hpp"

namespace kelvane_impl::renderer {

struct GridCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    friend bool operator==(const GridCell&, const GridCell&) = default;
};

inline void hash_append(kelvane_core::hash::FastHasher& h, const GridCell& cell) {
    kelvane_core::hash::hash_append(h, cell.x);
    kelvane_core::hash::hash_append(h, cell.y);
    kelvane_core::hash::hash_append(h, cell.z);
}

// The cell holding `position` when there are `cells_per_unit` cells per world
// unit on each axis: the nearest integer to position × scale (halves away
// from zero), saturated to the 32-bit range; not-a-number gives 0, so no
// position, however wild, fails.
inline GridCell grid_cell(glm::vec3 position, glm::uvec3 cells_per_unit) {
    const auto axis = [](float p, std::uint32_t scale) {
        return common::saturating_cast<std::int32_t>(std::round(p * static_cast<float>(scale)));
    };
    return {axis(position.x, cells_per_unit.x), axis(position.y, cells_per_unit.y),
            axis(position.z, cells_per_unit.z)};
}

}  // namespace kelvane_impl::renderer
