#pragma once
// What buoyancy knows of a body: the triangles of its surface, its volume and
// mean projected area, and the scale that turns its mass into the mass its
// volume has at the density a map gives it.

#include <array>
#include <cstdint>
#include <vector>

#include "game/sim/num/fixed.hpp"

namespace game::sim::bodies {

struct Float {
    std::vector<std::array<std::uint16_t, 3>> triangles;  // indices into the polytope's corners
    Fixed volume;                                         // m³
    Fixed area;                                           // m², the mean projected area
    Fixed scale;  // 1, or mass ÷ (density × volume) for a body with `body_density`

    friend bool operator==(const Float&, const Float&) = default;
};

}  // namespace game::sim::bodies
