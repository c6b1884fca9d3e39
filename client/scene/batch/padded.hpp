#pragma once
// The padded barrel that stands in for the cylinder bodies of rolling
// barrels, wrecking balls and boulder runs: bands along the axis that
// bulge at their middles and dip at their seams, in two alternating
// stripes, and end discs cut into wedges of the two stripes in turn.

#include <array>
#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-math/triangle.hpp"

namespace client::scene::padded {

struct Corner {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec3 tangent{0.0f};
};

struct Stripe {
    std::vector<Corner> corners;
    std::vector<kelvane_math::TriangleDefinition> triangles;
};

// The look knobs the shape takes.
struct Knobs {
    float band = 1.2f;       // the length a band aims at
    float seam_dip = 0.06f;  // the dip at the seams, a share of the radius
    float wedges = 8.0f;     // the wedges of each end
};

struct Cylinder {
    Stripe a, b;
    std::uint32_t bands = 0;
    std::uint32_t wedges = 0;       // of each end
    std::uint32_t wedge_steps = 0;  // rim steps of each wedge
};

// A cylinder of radius r along y from −half_length to +half_length.
Cylinder cylinder(float radius, float half_length, const Knobs& knobs);

// The two stripe colours for a barrel whose own colour is `colour`
// (red, green, blue, alpha): a colour too grey to read as one becomes blue,
// and the second stripe is red on a light first stripe, yellow on a blue
// one and off-white otherwise.
std::array<std::array<std::uint8_t, 4>, 2> stripe_colours(std::array<std::uint8_t, 4> colour);

}  // namespace client::scene::padded
