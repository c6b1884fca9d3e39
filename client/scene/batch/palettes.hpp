#pragma once
// The looks of one load as three one-row palettes, a texel per look (the
// colour; glTF's metallic-roughness channels; the glow), and one material per
// kind that draws its colour, metal, roughness and glow from them alone.

#include <span>
#include <string_view>
#include <vector>

#include "client/scene/batch/look.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::map_batch {

struct Palettes {
    kelvane_texture::texture_resource::TextureResource colour;
    kelvane_texture::texture_resource::TextureResource metallic_roughness;
    kelvane_texture::texture_resource::TextureResource emission;
};

// The texel bytes of the three palettes, RGBA32F, looks in order.
std::vector<float> colour_texels(std::span<const Look> looks);
std::vector<float> metallic_roughness_texels(std::span<const Look> looks);
std::vector<float> emission_texels(std::span<const Look> looks);

// Made for at least one look; sampled nearest.
Palettes palettes(std::span<const Look> looks);

// One material per kind, in kind order: the kind's material with the
// palettes bound and its own colour, factors and glow strength at one.
std::vector<kelvane_material::MaterialResource> kind_materials(std::span<const Kind> kinds,
                                                               const Palettes& palettes,
                                                               std::string_view track);

}  // namespace client::scene::map_batch
