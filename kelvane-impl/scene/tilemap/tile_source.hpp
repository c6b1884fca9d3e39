#pragma once
// How the tile map code names a tile. A tile set is a map of pages, each page
// a grid of tiles; a tile is addressed by the pair (page position, tile
// position). Cells of tile maps, brushes, transform-set and animation pages
// and page icons all hold that pair as a `TileDefinitionHandle`: four signed
// 16-bit numbers, 8 bytes, so that a chunk of 256 cells stays small.
//
// Positions in maps and lookups are 32-bit (`glm::ivec2`); a handle is made
// from them only when all four numbers fit in 16 bits, never by clamping or
// wrapping, so a page stored far away can be listed but not addressed.
//
// `TileGridMap<V>` is the hash map from a grid position to a value that every
// page and brush keeps its cells in; `Tiles` is the grid of handles.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <glm/vec2.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/tilemap/cell_index.hpp"

namespace kelvane_impl::scene::tilemap::tile_source {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

using GridPosition = glm::ivec2;

namespace tile_set_position {
// A whole page: it stands for the tile its icon names.
struct Page {
    GridPosition page{0, 0};
    friend bool operator==(const Page&, const Page&) = default;
};
// One cell of one page.
struct Tile {
    GridPosition page{0, 0};
    GridPosition tile{0, 0};
    friend bool operator==(const Tile&, const Tile&) = default;
};
}  // namespace tile_set_position

// The argument of the tile set's lookups.
using TileSetPosition = std::variant<tile_set_position::Page, tile_set_position::Tile>;

// Whether a 32-bit position fits a handle's 16-bit numbers.
constexpr bool fits_in_16_bits(GridPosition position) {
    return position.x >= INT16_MIN && position.x <= INT16_MAX && position.y >= INT16_MIN &&
           position.y <= INT16_MAX;
}

struct TileDefinitionHandle {
    glm::i16vec2 page{0, 0};
    glm::i16vec2 tile{0, 0};

    // The handle of no tile: every number at its smallest. Tile map chunks
    // fill empty cells with it and the renderer skips it unseen.
    static constexpr TileDefinitionHandle empty() {
        return TileDefinitionHandle{glm::i16vec2(INT16_MIN, INT16_MIN), glm::i16vec2(INT16_MIN, INT16_MIN)};
    }

    // The handle of (page, tile), or nothing when a number does not fit.
    static constexpr std::optional<TileDefinitionHandle> try_new(GridPosition page, GridPosition tile) {
        if (!fits_in_16_bits(page) || !fits_in_16_bits(tile)) return std::nullopt;
        return TileDefinitionHandle{glm::i16vec2(page), glm::i16vec2(tile)};
    }

    constexpr bool is_empty() const { return *this == empty(); }
    // The positions widened by sign extension.
    constexpr GridPosition page_position() const { return GridPosition(page); }
    constexpr GridPosition tile_position() const { return GridPosition(tile); }
    constexpr tile_set_position::Tile widen() const { return {page_position(), tile_position()}; }

    // A region under `name` with the fields "Page" and "Tile", both required.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend constexpr bool operator==(const TileDefinitionHandle&, const TileDefinitionHandle&) = default;
};

// "TileDefinitionHandle(-1,2;5,-7)": page x, page y; tile x, tile y.
std::string debug_text(const TileDefinitionHandle& handle);

inline void hash_append(kelvane_core::hash::FastHasher& h, const TileDefinitionHandle& handle) {
    hash_append(h, handle.page.x);
    hash_append(h, handle.page.y);
    hash_append(h, handle.tile.x);
    hash_append(h, handle.tile.y);
}

KELVANE_REFLECT(TileDefinitionHandle, "kelvane_impl::scene::tilemap::tile_source::TileDefinitionHandle",
                "kelvane-impl", type_doc(" Position of a tile definition within some tile set"),
                KELVANE_FIELD(page, doc(" Position of the tile's page")),
                KELVANE_FIELD(tile, doc(" Position of the tile definition within the page")))

inline constexpr std::string_view grid_map_name_prefix =
    "kelvane_impl::scene::tilemap::tile_source::TileGridMap<";

// A grid of values: at most one value per position. Stored as the engine's
// map layout ("Count", then "Item0" ... each with "Key" and "Value"); a read
// empties the map first, a repeated key keeps the later value, and entries
// read before a failure stay.
template <class V>
struct TileGridMap {
    kelvane_core::hash::HashMap<GridPosition, V> map;

    const V* get(GridPosition position) const {
        const auto found = map.find(position);
        return found == map.end() ? nullptr : &found->second;
    }
    V* get_mut(GridPosition position) {
        const auto found = map.find(position);
        return found == map.end() ? nullptr : &found->second;
    }
    bool contains(GridPosition position) const { return map.contains(position); }
    void insert(GridPosition position, V value) { map.insert_or_assign(position, std::move(value)); }
    bool remove(GridPosition position) { return map.erase(position) > 0; }
    std::size_t size() const { return map.size(); }
    bool empty() const { return map.empty(); }
    void clear() { map.clear(); }
    auto begin() const { return map.begin(); }
    auto end() const { return map.end(); }
    auto begin() { return map.begin(); }
    auto end() { return map.end(); }

    VisitResult visit(std::string_view name, Visitor& visitor) {
        return kelvane_core::visitor::visit(map, name, visitor);
    }

    friend bool operator==(const TileGridMap&, const TileGridMap&) = default;

    // "TileGridMap({[0, 1]: ..., ...})", entries in the map's order.
    friend std::string debug_text(const TileGridMap& grid) {
        return "TileGridMap(" + kelvane_core::reflect::Ref::of(grid.map).debug_text() + ")";
    }

    friend KELVANE_REFLECT(
        TileGridMap,
        (kelvane_core::reflect::joined<grid_map_name_prefix, kelvane_core::reflect::Reflector<V>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-impl", type_doc(" A 2D grid that contains tile data."), KELVANE_FIELD_AS(map, "0"))
};

// A grid of handles: the cells of transform-set, animation and brush pages.
// Stored exactly as its grid map; the types that hold it hide it from
// reflection. The grid map holds the cells in their stored order; a flat
// index beside it answers the lookups (cell_index.hpp). Every change goes
// through the functions below, which keep the two the same.
class Tiles {
public:
    // The handle stored at a position; the pointer stays valid until the
    // grid changes.
    const TileDefinitionHandle* get(GridPosition position) const { return index_.find(position); }
    bool contains(GridPosition position) const { return index_.find(position) != nullptr; }
    void insert(GridPosition position, TileDefinitionHandle handle) {
        grid_.insert(position, handle);
        index_.assign(position, handle);
    }
    bool remove(GridPosition position) {
        index_.erase(position);
        return grid_.remove(position);
    }
    void clear() {
        grid_.clear();
        index_.clear();
    }
    std::size_t size() const { return grid_.size(); }
    bool empty() const { return grid_.empty(); }
    // The cells in the grid map's order.
    const TileGridMap<TileDefinitionHandle>& grid() const { return grid_; }
    auto begin() const { return grid_.begin(); }
    auto end() const { return grid_.end(); }

    // The grid map's layout. A read, failed or not, leaves the index holding
    // exactly the cells read.
    VisitResult visit(std::string_view name, Visitor& visitor);

    // Grids are equal when their cells are; the index only mirrors them.
    friend bool operator==(const Tiles& a, const Tiles& b) { return a.grid_ == b.grid_; }

private:
    TileGridMap<TileDefinitionHandle> grid_;
    CellIndex<TileDefinitionHandle> index_;
};

// "Tiles(TileGridMap({[0, 1]: TileDefinitionHandle(0,0;3,-1)}))".
inline std::string debug_text(const Tiles& tiles) {
    return "Tiles(" + debug_text(tiles.grid()) + ")";
}

}  // namespace kelvane_impl::scene::tilemap::tile_source
