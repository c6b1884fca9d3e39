#pragma once
// The rims: ten styles of spokes between a hub and a lip, built in the
// wheel's own frame (x the axle; a point at radius r and angle a is
// (x, r cos a, r sin a)). Every size comes from the tyre's radius R and
// half-width w: the rim ends at 0.72 R where the tyre's walls begin, the
// spokes reach 0.9 of that, the hub is 0.28 R.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/car/car_mesh/shapes.hpp"
#include "common/error.hpp"
#include "kelvane-material/material.hpp"

namespace client::car::car_mesh {

enum class RimStyle : std::uint8_t { Race, ThinSparse, Thin, Thinner, Fat, Dish, Twin, Star, Turbine, Mesh };

// The rim style of that exact name; any other stops the program.
RimStyle rim_style_named(std::string_view name);
// "Race", "ThinSparse", …: the style's identifier in messages.
std::string_view rim_style_identifier(RimStyle style);

// One flat strip of a spoke between two radii.
struct Band {
    std::vector<float> inner;  // angles across the strip at its inner radius, increasing
    std::vector<float> outer;  // the same count at its outer radius
    float inner_radius = 0.0f;
    float outer_radius = 0.0f;
    float lift = 0.0f;        // behind the spoke face, m
    float thickness = 0.02f;  // front to back, m
};

struct SpokeLayout {
    std::vector<Band> bands;
    // Where each spoke meets the hub circle, in increasing angle.
    std::vector<std::vector<float>> hubs;
};

SpokeLayout spoke_bands(RimStyle style, float hub_radius, float outer_radius);

// Appends one rim: its visible front to `face`, the hub nut to `nut` and
// everything behind to `back`. `side` (+1 or -1) is the way the face looks
// along x. Stops the program when the wheel cannot be built (the sentences
// of `try_wheel_faces`).
void wheel_faces(RimStyle style, MeshBuilder& face, MeshBuilder& nut, MeshBuilder& back, float radius,
                 float half_width, float side);
// The same, answering instead of stopping: "a tyre {} m wide cannot hold a
// wheel {} m deep" or "the {} wheel's spokes {} and {} overlap at the hub".
// Nothing is appended on a refusal.
common::Result<void> try_wheel_faces(RimStyle style, MeshBuilder& face, MeshBuilder& nut, MeshBuilder& back,
                                     float radius, float half_width, float side);

// How much of the circle the spokes cover at 64 radii from the hub to the
// lip, for the spinning rim's blur.
std::array<float, 64> rim_cover(RimStyle style, float radius);

// Writes a rim material's spin values: "rimSpin" (0, 0, kind, rim radius;
// the first two follow the wheel every frame), "rimCover" (the cover as 16
// four-vectors) and "rimCoverSpan" (hub and lip over the rim radius, the
// spoke cone's slope).
void spin_rim(kelvane_material::Material& material, std::int8_t kind, const std::array<float, 64>& cover,
              float rim_radius);

}  // namespace client::car::car_mesh
