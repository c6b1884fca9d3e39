#pragma once
// A terrain layer: one material drawn over the whole terrain and blended in
// by a per-chunk mask (the chunk's `layer_masks`, one R8 texture per layer in
// layer order), and the names of the material properties each draw binds the
// chunk's mask, height map, hole mask and node offsets to.
//
// A copy shares the material. Saved form: a region holding "Material" (with
// the material type's UUID) and "MaskPropertyName", which must read, then
// "HeightMapPropertyName", "HoleMaskPropertyName" and
// "NodeUvOffsetsPropertyName", which older files may lack (they keep their
// defaults).

#include <cstdint>
#include <string>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::terrain {

using kelvane_material::MaterialResource;
using kelvane_texture::texture_resource::TextureResource;

// A new embedded material on the built-in terrain shader, no bindings.
MaterialResource new_terrain_material();

struct Layer {
    MaterialResource material = new_terrain_material();
    std::string mask_property_name = "maskTexture";
    std::string height_map_property_name = "heightMapTexture";
    std::string hole_mask_property_name = "holeMaskTexture";
    std::string node_uv_offsets_property_name = "nodeUvOffsets";

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor);

    // The same material resource and names.
    friend bool operator==(const Layer&, const Layer&) = default;
};

KELVANE_REFLECT(
    Layer, "kelvane_impl::scene::terrain::Layer", "kelvane-impl",
    type_doc(" Layers is a material Terrain can have as many layers as you want, but each layer "
             "slightly decreases performance, so keep amount of layers on reasonable level (1 - 5 "
             "should be enough for most cases)."),
    KELVANE_FIELD(material, doc(" Material of the layer.")),
    KELVANE_FIELD(mask_property_name, doc(" Name of the mask sampler property in the material.")),
    KELVANE_FIELD(height_map_property_name, doc(" Name of the height map sampler property in the material.")),
    KELVANE_FIELD(hole_mask_property_name, doc(" Name of the hole mask sampler property in the material.")),
    KELVANE_FIELD(node_uv_offsets_property_name,
                  doc(" Name of the node uv offsets property in the material.")))

// An embedded R8 mask of width × height texels, every one `value`, clamped
// to its edges. Sizes whose texel count passes 32 bits are a caller's broken
// invariant and stop the program.
TextureResource create_layer_mask(std::uint32_t width, std::uint32_t height, std::uint8_t value);

}  // namespace kelvane_impl::scene::terrain
