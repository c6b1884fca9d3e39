#pragma once
// The two textures every track shares for the whole run: the pool caustics
// that the pool water throws on its floor, and the grass blades that stand
// in a grass or turf detail volume. Each is built once per process, on the
// first call, from fixed seeds only, row-parallel on the worker pool with
// the same bytes for any number of threads; callers that come while it is
// built wait and get the same resource.
//
// Caustics: 512², red a network of bright lines along the borders of a 7×7
// cell pattern, its edges wobbled by two broad noises; green and blue two
// smooth noise fields. Blades: 1024², red the brightest blade over a texel
// (a dim ground where none reaches), green that blade's green, blue a
// layered noise.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "client/scene/textures/detail_plane.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::detail_textures {

kelvane_texture::texture_resource::TextureResource caustics();
kelvane_texture::texture_resource::TextureResource blades();
// Whether each is built, asked without waiting or building it.
bool caustics_made();
bool blades_made();

// The caustics' three planes (red, green, blue), side 512.
std::array<Plane, 3> caustic_planes();
// The blade field's two planes (brightest blade, its green) of that side;
// the blades' constants are texel units of a 1024 side.
std::pair<Plane, Plane> blade_field(std::size_t side);
// The blade texture's three planes (the field, then the noise in blue).
std::array<Plane, 3> blade_planes();

}  // namespace client::scene::detail_textures
