#include "kelvane-impl/scene/tilemap/tileset.hpp"

#include <fmt/format.h>

#include "kelvane-impl/scene/tilemap/stored_enum.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

namespace kv = kelvane_core::visitor;

Uuid TileSet::data_type_uuid() {
    static const Uuid uuid = *Uuid::parse("7b7e057b-a41e-4150-ab3b-0ae99f4024f0");
    return uuid;
}

VisitResult TileDefinition::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    const VisitResult bounds = material_bounds.visit("MaterialBounds", visitor);
    const VisitResult read_data = data.visit("Data", visitor);
    if (visitor.is_reading()) return {};
    if (!bounds) return bounds;
    return read_data;
}

namespace {

// The cells of a reference page. A file that lost them still loads: the page
// keeps the cells it could read.
VisitResult visit_reference_cells(Tiles& tiles, std::string_view name, Visitor& visitor) {
    const VisitResult result = tiles.visit(name, visitor);
    if (visitor.is_reading()) return {};
    return result;
}

}  // namespace

VisitResult TransformSetTiles::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    return visit_reference_cells(tiles, "0", visitor);
}

VisitResult AnimationTiles::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(frame_rate, "FrameRate", visitor); !r) return r;
    return visit_reference_cells(tiles, "Tiles", visitor);
}

VisitResult TileSetPageSource::visit(std::string_view name, Visitor& visitor) {
    return visit_enumeration(*this, "TileSetPageSource", name, visitor);
}

VisitResult TileSetPage::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = icon.visit("Icon", visitor); !r) return r;
    return source.visit("Source", visitor);
}

const TileSetPage* TileSet::page(GridPosition position) const {
    const auto found = pages.find(position);
    return found == pages.end() ? nullptr : &found->second;
}

std::optional<TileDefinitionHandle> TileSet::redirect_handle(const TileSetPosition& position) const {
    tile_source::tile_set_position::Tile cell;
    if (const auto* whole_page = std::get_if<tile_source::tile_set_position::Page>(&position)) {
        const TileSetPage* found = page(whole_page->page);
        if (found == nullptr) return std::nullopt;
        cell = found->icon.widen();
    } else {
        cell = std::get<tile_source::tile_set_position::Tile>(position);
    }
    const TileSetPage* found = page(cell.page);
    if (found == nullptr) return std::nullopt;
    const TileSetPageSource& source = found->source;
    if (const auto* transform = std::get_if<page_source::Transform>(&source)) {
        const TileDefinitionHandle* stored = transform->value.tiles.get(cell.tile);
        return stored != nullptr ? std::optional(*stored) : std::nullopt;
    }
    if (const auto* animation = std::get_if<page_source::Animation>(&source)) {
        const TileDefinitionHandle* stored = animation->value.tiles.get(cell.tile);
        return stored != nullptr ? std::optional(*stored) : std::nullopt;
    }
    if (const auto* freeform = std::get_if<page_source::Freeform>(&source)) {
        if (!freeform->value.contains(cell.tile)) return std::nullopt;
        return TileDefinitionHandle::try_new(cell.page, cell.tile);
    }
    const auto& atlas = std::get<page_source::Atlas>(source);
    if (!atlas.value.tiles.contains(cell.tile)) return std::nullopt;
    return TileDefinitionHandle::try_new(cell.page, cell.tile);
}

const TileData* TileSet::get_tile_data(const TileSetPosition& position) const {
    const std::optional<TileDefinitionHandle> handle = redirect_handle(position);
    if (!handle) return nullptr;
    const TileSetPage* found = page(handle->page_position());
    if (found == nullptr) return nullptr;
    // A redirect never chains through a second reference page.
    if (const auto* freeform = std::get_if<page_source::Freeform>(&found->source)) {
        const TileDefinition* definition = freeform->value.get(handle->tile_position());
        return definition != nullptr ? &definition->data : nullptr;
    }
    if (const auto* atlas = std::get_if<page_source::Atlas>(&found->source)) {
        return atlas->value.tiles.get(handle->tile_position());
    }
    return nullptr;
}

VisitResult TileSet::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(pages, "Pages", visitor); !r) return r;
    if (auto r = kv::visit(colliders, "Colliders", visitor); !r) return r;
    return kv::visit(properties, "Properties", visitor);
}

std::expected<void, std::string> TileSet::save(const std::filesystem::path& path) {
    kv::Visitor writer;
    if (auto r = visit("TileSet", writer); !r) return std::unexpected(r.error().to_string());
    if (auto r = writer.save_ascii_to_file(path); !r) return std::unexpected(r.error().to_string());
    return {};
}

std::unique_ptr<kelvane_resource::ResourceData> TileSet::try_clone_box() const {
    return std::make_unique<TileSet>(*this);
}

std::string TileSet::debug() const {
    return fmt::format(
        "TileSet {{ animation_map: {} rows, transform_map: {} entries, pages: {}, colliders: {}, properties: "
        "{}, "
        "change_flag: ChangeFlag({}) }}",
        animation_map.animations.size(), transform_map.size(), pages.size(), colliders.size(),
        properties.size(), change_flag.changed);
}

}  // namespace kelvane_impl::scene::tilemap::tileset
