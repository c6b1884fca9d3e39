#include "kelvane-impl/scene/terrain/layer.hpp"

#include <limits>
#include <memory>
#include <vector>

#include "common/panic.hpp"
#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::terrain {

namespace kv = kelvane_core::visitor;

MaterialResource new_terrain_material() {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard_terrain().resource)));
}

kv::VisitResult Layer::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = material.visit("Material", visitor); !r) return r;
    if (auto r = kv::visit(mask_property_name, "MaskPropertyName", visitor); !r) return r;
    // Older layers were saved without these: they keep their defaults.
    (void)kv::visit(height_map_property_name, "HeightMapPropertyName", visitor);
    (void)kv::visit(hole_mask_property_name, "HoleMaskPropertyName", visitor);
    (void)kv::visit(node_uv_offsets_property_name, "NodeUvOffsetsPropertyName", visitor);
    return {};
}

TextureResource create_layer_mask(std::uint32_t width, std::uint32_t height, std::uint8_t value) {
    const std::uint64_t count = std::uint64_t{width} * height;
    if (count > std::numeric_limits<std::uint32_t>::max())
        common::panic("A layer mask's texel count fits 32 bits.");
    auto mask = kelvane_texture::texture_resource::from_bytes(
        kelvane_resource::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{width, height},
        kelvane_texture::TexturePixelKind::R8, std::vector<std::uint8_t>(count, value));
    if (!mask) common::panic("A layer mask holds exactly its texels.");
    {
        kelvane_resource::ResourceDataRef<kelvane_texture::Texture> data(mask->untyped);
        data.get_mut().set_s_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
        data.get_mut().set_t_wrap_mode(kelvane_texture::TextureWrapMode::ClampToEdge);
    }
    return *mask;
}

}  // namespace kelvane_impl::scene::terrain
