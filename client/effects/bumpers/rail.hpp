#pragma once
// LED walls. A bouncy rail is drawn in a map with an LED face and a rubber
// body (materials "plastic_led_magenta" and "plastic_tyre"); the batcher
// hands over exactly those triangles of the rail's zone. The triangles that
// face the road become a lit face with the lettering, in rows of LEDs
// 7.5 cm apart; the rest are drawn plain in the rubber's colour. The wall
// hangs from a pivot the frame pushes outwards when a car hits it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/effects/bumpers/nodes.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::effects::bumpers {

// What every bumper of a track shares.
struct SharedLooks {
    kelvane_texture::texture_resource::TextureResource text;  // the lettering
    std::uint32_t text_width = 0;                             // W, pixels
    kelvane_texture::texture_resource::TextureResource flat_230;
    kelvane_texture::texture_resource::TextureResource flat_90;
    kelvane_material::MaterialResource shadow_caster;
};

// How a face H high and L long is lettered.
struct WallLetters {
    float rows = 13.0f;
    float copies = 1.0f;
};
WallLetters wall_letters(float height, float length, std::uint32_t text_width);

// The wall's outward direction: the post's thin level axis, turned towards
// the middle of the zone from the mean of the drawn corners.
glm::vec3 outward(const BumperPost& post, const scene::map_batch::PostCut& cut);

// Bumper n as an LED wall, or nothing (with its error line) when no cut
// triangle faces the road.
std::optional<Drawn> rail(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent, std::size_t n,
                          const BumperPost& post, const scene::map_batch::PostCut& cut,
                          const SharedLooks& looks, std::string_view track);

}  // namespace client::effects::bumpers
