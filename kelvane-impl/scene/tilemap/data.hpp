#pragma once
// What a tile map shows: for every occupied cell of its unbounded grid, the
// handle of the tile set tile drawn there. Cells live in chunks of 16 × 16,
// each one flat array of 256 handles keyed by its lowest cell, so that
// saving moves whole blocks and drawing skips every block outside the view.
//
// Addressing: the chunk with key K covers K + (i, j) for i, j in 0..15, cell
// K + (i, j) being element i + 16·j (rows from the bottom up, y grows
// upward). A cell holding the empty handle is unoccupied. Each coordinate of
// a key is at most `largest_chunk_key` so that K + 16 stays representable;
// a stored key past it is refused on reading.
//
// Saved form, under a name N: region N with "Count" (U32) and "Item0" ...,
// each holding "Key" (vector of two I32) and "Value": one binary blob of
// exactly 2048 bytes, the 256 handles as four little-endian I16 each (page
// x, page y, tile x, tile y). Writing first drops every empty chunk, for
// good. Reading replaces the map; a blob whose length is not 256 whole
// handles fails with "Wrong number of handles in a chunk" (a tail of fewer
// than 8 bytes is ignored); chunks read before a failure stay.
//
// The data lives in a resource (usually embedded in the scene that holds its
// tile map) and is read under that resource's lock; the iterators borrow it,
// take no lock and allocate nothing.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <glm/vec2.hpp>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-impl/scene/tilemap/tile_rect.hpp"
#include "kelvane-impl/scene/tilemap/tile_source.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene::tilemap::data {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using tile_source::GridPosition;
using tile_source::TileDefinitionHandle;

inline constexpr std::int32_t chunk_width = 16;
inline constexpr std::size_t chunk_cells = 256;
// 2^31 − 17: the last cell of the chunk, K + 15, and K + 16 both fit.
inline constexpr std::int32_t largest_chunk_key = 2147483631;

// 256 handles, every cell empty at first.
struct Chunk {
    std::array<TileDefinitionHandle, chunk_cells> cells = empty_cells();

    static constexpr std::array<TileDefinitionHandle, chunk_cells> empty_cells() {
        std::array<TileDefinitionHandle, chunk_cells> cells;
        cells.fill(TileDefinitionHandle::empty());
        return cells;
    }

    // The handle at local position (i, j), each in 0..15.
    const TileDefinitionHandle& at(GridPosition local) const {
        return cells[static_cast<std::size_t>(local.x + chunk_width * local.y)];
    }
    TileDefinitionHandle& at(GridPosition local) {
        return cells[static_cast<std::size_t>(local.x + chunk_width * local.y)];
    }
    bool is_empty() const;

    friend bool operator==(const Chunk&, const Chunk&) = default;
};

KELVANE_REFLECT(Chunk, "kelvane_impl::scene::tilemap::data::Chunk", "kelvane-impl",
                KELVANE_FIELD_AS(cells, "0"))

// The occupied cells of one chunk, row by row from the bottom, each row from
// left to right.
class ChunkIterator {
public:
    ChunkIterator(const Chunk& chunk, GridPosition key) : chunk_(&chunk), key_(key) {}

    std::optional<std::pair<GridPosition, TileDefinitionHandle>> next();

private:
    const Chunk* chunk_;
    GridPosition key_;
    std::size_t element_ = 0;
};

using ChunkMap = kelvane_core::hash::HashMap<GridPosition, Chunk>;

// The occupied cells of the chunks that pass its filter: every chunk, or
// (bounded) only the chunks that overlap the bounds. Chunks come in the map's
// order, which means nothing.
class TileMapDataIterator {
public:
    struct All {};
    TileMapDataIterator(const ChunkMap& chunks, All);
    TileMapDataIterator(const ChunkMap& chunks, std::optional<TileRect> bounds);

    std::optional<std::pair<GridPosition, TileDefinitionHandle>> next();

private:
    // Moves to the next chunk that passes the filter; false at the end.
    bool next_chunk();

    ChunkMap::const_iterator position_;
    std::size_t chunks_left_;
    bool bounded_;
    std::optional<TileRect> bounds_;
    std::optional<ChunkIterator> current_;
};

// Whether the chunk with key `key` has a cell inside `bounds`.
bool chunk_overlaps(GridPosition key, const TileRect& bounds);

class TileMapData final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::scene::tilemap::data::TileMapData";
    static kelvane_resource::Uuid data_type_uuid();

    ChunkMap content;

    // Every occupied cell.
    TileMapDataIterator iter() const { return TileMapDataIterator(content, TileMapDataIterator::All{}); }
    // The occupied cells of the chunks that overlap `bounds` (also those
    // outside it); nothing at all without bounds.
    TileMapDataIterator bounded_iter(std::optional<TileRect> bounds) const {
        return TileMapDataIterator(content, bounds);
    }

    // Removes every chunk that holds no occupied cell.
    void remove_empty_chunks();

    VisitResult visit(std::string_view name, Visitor& visitor) override;
    bool can_be_saved() const override { return false; }
    // The text form with the root region "TileMapData"; nothing is written
    // after a visit error.
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;
};

KELVANE_REFLECT(TileMapData, "kelvane_impl::scene::tilemap::data::TileMapData", "kelvane-impl",
                type_doc(" Asset containing the tile handles of a tile map."), KELVANE_FIELD(content))

using TileMapDataResource = kelvane_resource::Resource<TileMapData>;

}  // namespace kelvane_impl::scene::tilemap::data
