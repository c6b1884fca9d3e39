#include "kelvane-impl/scene/tilemap/tile_source.hpp"

#include <fmt/format.h>

namespace kelvane_impl::scene::tilemap::tile_source {

namespace kv = kelvane_core::visitor;

VisitResult TileDefinitionHandle::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(page, "Page", visitor); !r) return r;
    return kv::visit(tile, "Tile", visitor);
}

VisitResult Tiles::visit(std::string_view name, Visitor& visitor) {
    const VisitResult result = grid_.visit(name, visitor);
    if (visitor.is_reading()) {
        index_.clear();
        for (const auto& [position, handle] : grid_) index_.assign(position, handle);
    }
    return result;
}

std::string debug_text(const TileDefinitionHandle& handle) {
    return fmt::format("TileDefinitionHandle({},{};{},{})", handle.page.x, handle.page.y, handle.tile.x,
                       handle.tile.y);
}

}  // namespace kelvane_impl::scene::tilemap::tile_source
