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
    if (pages.size() <= pages_walked) {
        for (const auto& [at, held] : pages) {
            if (at == position) return &held;
        }
        return nullptr;
    }
    const auto found = pages.find(position);
    return found == pages.end() ? nullptr : &found->second;
}

namespace {

// The cell a position names, a Page position through its page's icon.
const TileSetPage* resolve_position(const TileSet& set, const TileSetPosition& position,
                                    tile_source::tile_set_position::Tile& cell) {
    if (const auto* whole_page = std::get_if<tile_source::tile_set_position::Page>(&position)) {
        const TileSetPage* found = set.page(whole_page->page);
        if (found == nullptr) return nullptr;
        cell = found->icon.widen();
    } else {
        cell = std::get<tile_source::tile_set_position::Tile>(position);
    }
    return set.page(cell.page);
}

// The handle stored in a cell of a transform-set or animation page; null for
// a page of another kind or an empty cell.
const TileDefinitionHandle* reference_cell(const TileSetPage& page, GridPosition tile) {
    if (const auto* transform = std::get_if<page_source::Transform>(&page.source)) {
        return transform->value.tiles.get(tile);
    }
    if (const auto* animation = std::get_if<page_source::Animation>(&page.source)) {
        return animation->value.tiles.get(tile);
    }
    return nullptr;
}

// The data of a freeform tile or an atlas cell; null for a page of another
// kind or a cell without a tile.
const TileData* defined_data(const TileSetPage& page, GridPosition tile) {
    if (const auto* freeform = std::get_if<page_source::Freeform>(&page.source)) {
        const TileDefinition* definition = freeform->value.get(tile);
        return definition != nullptr ? &definition->data : nullptr;
    }
    if (const auto* atlas = std::get_if<page_source::Atlas>(&page.source))
        return atlas->value.tiles.get(tile);
    return nullptr;
}

bool is_reference_page(const TileSetPage& page) {
    return std::holds_alternative<page_source::Transform>(page.source) ||
           std::holds_alternative<page_source::Animation>(page.source);
}

}  // namespace

std::optional<TileDefinitionHandle> TileSet::redirect_handle(const TileSetPosition& position) const {
    tile_source::tile_set_position::Tile cell;
    const TileSetPage* found = resolve_position(*this, position, cell);
    if (found == nullptr) return std::nullopt;
    // A reference cell's handle goes back as stored, unchecked.
    if (is_reference_page(*found)) {
        const TileDefinitionHandle* stored = reference_cell(*found, cell.tile);
        return stored != nullptr ? std::optional(*stored) : std::nullopt;
    }
    if (defined_data(*found, cell.tile) == nullptr) return std::nullopt;
    return TileDefinitionHandle::try_new(cell.page, cell.tile);
}

const TileData* TileSet::get_tile_data(const TileSetPosition& position) const {
    // The same resolution as redirect_handle, without looking the defining
    // page up twice when the position names it directly.
    tile_source::tile_set_position::Tile cell;
    const TileSetPage* found = resolve_position(*this, position, cell);
    if (found == nullptr) return nullptr;
    if (!is_reference_page(*found)) {
        if (!tile_source::fits_in_16_bits(cell.page) || !tile_source::fits_in_16_bits(cell.tile))
            return nullptr;
        return defined_data(*found, cell.tile);
    }
    const TileDefinitionHandle* stored = reference_cell(*found, cell.tile);
    if (stored == nullptr) return nullptr;
    // A redirect never chains through a second reference page.
    const TileSetPage* defining = page(stored->page_position());
    return defining != nullptr ? defined_data(*defining, stored->tile_position()) : nullptr;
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
    namespace reflect = kelvane_core::reflect;
    return fmt::format(
        "TileSet {{ animation_map: AnimationCache {{ {} handles, {} rows }}, transform_map: {} entries, "
        "pages: {}, "
        "colliders: {}, properties: {}, change_flag: ChangeFlag({}) }}",
        animation_map.handle_to_animation.size(), animation_map.animations.size(), transform_map.size(),
        reflect::Ref::of(pages).debug_text(), reflect::Ref::of(colliders).debug_text(),
        reflect::Ref::of(properties).debug_text(), change_flag.changed);
}

}  // namespace kelvane_impl::scene::tilemap::tileset
