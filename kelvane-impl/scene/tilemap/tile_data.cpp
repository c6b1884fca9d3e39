#include "kelvane-impl/scene/tilemap/tile_data.hpp"

#include <limits>

#include "kelvane-material/builtin.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

namespace kv = kelvane_core::visitor;
using kelvane_material::Material;
using kelvane_resource::ResourceHeader;
using kelvane_resource::ResourceKind;
using kelvane_resource::ResourceState;
using kelvane_resource::UntypedResource;

VisitResult TileData::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    const VisitResult parts[] = {
        kv::visit(colliders, "Colliders", visitor),
        color.visit("Color", visitor),
        kv::visit(properties, "Properties", visitor),
    };
    // Read, each part stands alone: an old file without colliders still has
    // its colour and properties. Written, a part that fails would be lost
    // from the file, so the first failure is the visit's.
    if (visitor.is_reading()) return {};
    for (const VisitResult& part : parts) {
        if (!part) return part;
    }
    return {};
}

VisitResult TileBounds::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(left_top_corner, "LeftTopCorner", visitor); !r) return r;
    if (auto r = kv::visit(right_top_corner, "RightTopCorner", visitor); !r) return r;
    if (auto r = kv::visit(right_bottom_corner, "RightBottomCorner", visitor); !r) return r;
    return kv::visit(left_bottom_corner, "LeftBottomCorner", visitor);
}

std::optional<TileBounds> atlas_cell_bounds(glm::uvec2 tile_size, GridPosition cell) {
    if (cell.x < 0 || cell.y > -1) return std::nullopt;
    const std::uint64_t w = tile_size.x;
    const std::uint64_t h = tile_size.y;
    const std::uint64_t left = static_cast<std::uint64_t>(cell.x) * w;
    const std::uint64_t right = left + w;
    const std::uint64_t top = static_cast<std::uint64_t>(-1 - static_cast<std::int64_t>(cell.y)) * h;
    const std::uint64_t bottom = top + h;
    if (right > std::numeric_limits<std::uint32_t>::max() ||
        bottom > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    const auto l = static_cast<std::uint32_t>(left);
    const auto r = static_cast<std::uint32_t>(right);
    const auto t = static_cast<std::uint32_t>(top);
    const auto b = static_cast<std::uint32_t>(bottom);
    return TileBounds{glm::uvec2(l, t), glm::uvec2(r, t), glm::uvec2(r, b), glm::uvec2(l, b)};
}

const MaterialResource& default_tile_material() {
    static const MaterialResource material(UntypedResource(
        ResourceHeader{*Uuid::parse("36bf5b66-b4fa-4bca-80eb-33a271d8f825"), ResourceKind::External,
                       ResourceState::ok(std::make_unique<Material>(
                           Material::from_shader(kelvane_material::shader::standard_tile().resource)))}));
    return material;
}

MaterialResource TileMaterialBounds::new_tile_material() {
    return MaterialResource::new_embedded(std::make_unique<Material>(
        Material::from_shader(kelvane_material::shader::standard_tile().resource)));
}

VisitResult TileMaterialBounds::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = material.visit("Material", visitor); !r) return r;
    return bounds.visit("Bounds", visitor);
}

MaterialResource TileMaterial::copy_default_tile_material() {
    MaterialResource copy = kelvane_material::deep_copy(default_tile_material());
    // The copy belongs to its page: saved inside the tile set, not by UUID.
    copy.untyped.lock()->kind = ResourceKind::Embedded;
    return copy;
}

VisitResult TileMaterial::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = material.visit("Material", visitor); !r) return r;
    if (auto r = kv::visit(tile_size, "TileSize", visitor); !r) return r;
    return tiles.visit("Tiles", visitor);
}

}  // namespace kelvane_impl::scene::tilemap::tileset
