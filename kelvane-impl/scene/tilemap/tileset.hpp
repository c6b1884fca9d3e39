#pragma once
// The tile set resource: tiles defined once, on pages, so that tile maps and
// brushes refer to them by handle and a changed definition changes every cell
// that shows it.
//
// A page sits at a page position and is one of four kinds:
// - atlas: one material cut into equal cells, with per-cell data;
// - freeform: tiles each with a material, bounds and data of their own;
// - transform set: cells holding handles of tiles on other pages, in groups
//   of 2x4 (four rotations, then the same flipped), to find a tile's turns;
// - animation: cells holding handles of tiles on other pages, read in rows
//   left to right as frames at the page's frame rate.
//
// Beside the pages the set keeps its collider and property layers, and two
// caches derived from the pages when a file is loaded (tileset_cache.cpp):
// where each tile sits in a transform set, and which animation row it is in.
// Edits through reflection leave the caches as they were.
//
// The lookups run for every drawn or collided cell each frame: hash lookups
// on grid positions (the pages of a small set compared in turn), no
// allocation, references into the set. They are used under the resource's
// lock and change nothing.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-impl/scene/tilemap/property.hpp"
#include "kelvane-impl/scene/tilemap/stored_enum.hpp"
#include "kelvane-impl/scene/tilemap/tile_data.hpp"
#include "kelvane-impl/scene/tilemap/tile_source.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

using property::TileSetColliderLayer;
using property::TileSetPropertyLayer;
using tile_source::TileDefinitionHandle;
using tile_source::Tiles;
using tile_source::TileSetPosition;

// The tile of a freeform page.
struct TileDefinition {
    TileMaterialBounds material_bounds;
    TileData data;

    // A region holding "MaterialBounds" and "Data". Both parts are optional
    // on reading: a damaged part keeps what it could read and the rest keep
    // their starting values; only a missing region fails.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileDefinition&, const TileDefinition&) = default;
};

KELVANE_REFLECT(TileDefinition, "kelvane_impl::scene::tilemap::tileset::TileDefinition", "kelvane-impl",
                type_doc(" Definition of a tile."),
                KELVANE_FIELD(material_bounds, doc(" The tile's material resource and the rect within that "
                                                   "material that should be rendered as the tile.")),
                KELVANE_FIELD(data, doc(" Miscellaneous data that is stored with the tile definition.")))

// The cells of a transform-set page.
struct TransformSetTiles {
    Tiles tiles;

    // A region holding the cells under "0"; reading tolerates their absence.
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const TransformSetTiles&, const TransformSetTiles&) = default;
};

KELVANE_REFLECT(
    TransformSetTiles, "kelvane_impl::scene::tilemap::tileset::TransformSetTiles", "kelvane-impl",
    type_doc(
        " The tile data for transform set pages of a [`TileSet`]. Each transform set page contains a hash "
        "map "
        "of [`TileDefinitionHandle`] that are divided into groups of 8, and each group is arranged into 2x4, "
        "with two rows and four columns. The left 2x2 represent four 90-degree rotations of a tile, so any "
        "tile within that 2x2 can be transformed into any other by rotation. The right 2x2 represents the "
        "same rotated tile but flipped horizontally, which allows for any combination of 90-degree "
        "rotations, horizontal flips, and vertical flips by moving around the 2x4 grid."))

// The frames of an animation page.
struct AnimationTiles {
    float frame_rate = 12.0f;  // frames per second of every row of the page
    Tiles tiles;

    // A region holding "FrameRate" (required) and the cells under "Tiles"
    // (reading tolerates their absence).
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const AnimationTiles&, const AnimationTiles&) = default;
};

KELVANE_REFLECT(
    AnimationTiles, "kelvane_impl::scene::tilemap::tileset::AnimationTiles", "kelvane-impl",
    type_doc(
        " A page that contains no tile data, but contains handles referencing tiles on other pages and "
        "specifies how tiles animate over time. Animations proceed from left-to-right, with increasing "
        "x-coordinate, along continuous rows of tiles, until an empty cell is found, and then the animation "
        "returns to the start of the sequence and repeats."),
    KELVANE_FIELD(frame_rate, doc(" The speed of the animation in frames per second.")))

namespace page_source {
using Atlas = CaseValue<TileMaterial>;
using Freeform = CaseValue<TileGridMap<TileDefinition>>;
using Transform = CaseValue<TransformSetTiles>;
using Animation = CaseValue<AnimationTiles>;
}  // namespace page_source

// A page's kind and data, stored as "Id" (0 atlas, 1 freeform, 2 transform
// set, 3 animation) and the payload in region "0". A read restarts from the
// stored kind's starting value; an id past 3 fails with "Unknown ID for type
// `TileSetPageSource`: `4`". The cells of a transform-set or animation page
// are optional: a missing or damaged "Tiles" keeps the cells read.
struct TileSetPageSource : std::variant<page_source::Atlas, page_source::Freeform, page_source::Transform,
                                        page_source::Animation> {
    using variant::variant;
    VisitResult visit(std::string_view name, Visitor& visitor);
};

KELVANE_REFLECT_ENUM(TileSetPageSource, "kelvane_impl::scene::tilemap::tileset::TileSetPageSource",
                     "kelvane-impl", type_doc(" This is where tile set pages store their tile data."),
                     KELVANE_CASE(Atlas, page_source::Atlas, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Freeform, page_source::Freeform, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Transform, page_source::Transform, KELVANE_FIELD_AS(value, "0")),
                     KELVANE_CASE(Animation, page_source::Animation, KELVANE_FIELD_AS(value, "0")))

struct TileSetPage {
    // The tile that stands for the page in the editor and in Page lookups.
    TileDefinitionHandle icon;
    TileSetPageSource source;

    // A region holding "Icon" and "Source".
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileSetPage&, const TileSetPage&) = default;
};

KELVANE_REFLECT(TileSetPage, "kelvane_impl::scene::tilemap::tileset::TileSetPage", "kelvane-impl",
                type_doc(" A tile set can contain multiple pages of tiles, and each page may have its own "
                         "independent source of tile data."),
                KELVANE_FIELD(icon, doc(" The tile that represents this page in the editor")),
                KELVANE_FIELD(source, doc(" The source of the page's data.")))

// One animation row: its first cell and its number of cells (at least 1).
struct Animation {
    TileDefinitionHandle start;
    std::int32_t length = 1;
    friend bool operator==(const Animation&, const Animation&) = default;
};

// Where a tile occurs in the animation rows: the row and the frame.
struct AnimationRef {
    std::size_t index = 0;
    std::int32_t offset = 0;
    friend bool operator==(const AnimationRef&, const AnimationRef&) = default;
};

struct AnimationCache {
    kelvane_core::hash::HashMap<TileDefinitionHandle, AnimationRef> handle_to_animation;
    std::vector<Animation> animations;
    // The pages of the tiles `handle_to_animation` holds, sorted, filled by
    // the rebuild: most cells of a map show tiles of pages without a frame,
    // and this answers for them without a probe of the index. Empty means
    // not known: every handle is looked up.
    std::vector<glm::i16vec2> pages_with_frames;

    // Whether the index may hold the handle.
    bool may_hold(const TileDefinitionHandle& handle) const;

    // Caches are equal when their index and rows are; the page list is only
    // drawn from the index.
    friend bool operator==(const AnimationCache& a, const AnimationCache& b) {
        return a.handle_to_animation == b.handle_to_animation && a.animations == b.animations;
    }
};

// A change marker for editors; the tile map code never sets it.
struct ChangeFlag {
    bool changed = false;
    friend bool operator==(const ChangeFlag&, const ChangeFlag&) = default;
};

// Whether start `a` comes before start `b` in the tile set's row order: page
// y larger first, page x smaller first, tile y larger first, tile x smaller
// first (from the top-left of the set). Decides which row or transform-set
// cell a tile belongs to when several hold it, whatever the hash order.
bool comes_before_in_row_order(const TileDefinitionHandle& a, const TileDefinitionHandle& b);

class TileSet final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::scene::tilemap::tileset::TileSet";
    static Uuid data_type_uuid();

    AnimationCache animation_map;
    kelvane_core::hash::HashMap<TileDefinitionHandle, TileDefinitionHandle> transform_map;
    kelvane_core::hash::HashMap<GridPosition, TileSetPage> pages;
    std::vector<TileSetColliderLayer> colliders;
    std::vector<TileSetPropertyLayer> properties;
    ChangeFlag change_flag;

    // The page at a position. Sets hold a handful of pages and every cell
    // lookup asks for one or two, so up to `pages_walked` of them are
    // compared in turn rather than hashed.
    const TileSetPage* page(GridPosition position) const;
    static constexpr std::size_t pages_walked = 8;

    // The handle of the tile definition the position shows: a Page position
    // goes through the page's icon once; an atlas or freeform cell gives its
    // own handle when it has a tile; a transform-set or animation cell gives
    // its stored handle unchecked. Nothing for every miss.
    std::optional<TileDefinitionHandle> redirect_handle(const TileSetPosition& position) const;
    // The data of the tile the position shows, following one redirect only.
    const TileData* get_tile_data(const TileSetPosition& position) const;
    // The tile to show in place of `handle` at `time` seconds, or nothing when
    // the tile is not animated or its frame cannot be found.
    std::optional<TileDefinitionHandle> get_animated_version(float time,
                                                             const TileDefinitionHandle& handle) const;

    // Derived state, rebuilt whenever a file is loaded: the transform map
    // first, then the animation cache. Never fails: positions that do not fit
    // a handle are skipped.
    void rebuild_transform_map();
    void rebuild_animation_cache();

    // Region `name`: "Pages" (map layout), "Colliders" and "Properties"
    // (lists). Reading empties each collection first; every part is required.
    VisitResult visit(std::string_view name, Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    // The text form with the root region "TileSet", written atomically;
    // nothing is written after a visit error.
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;
};

KELVANE_REFLECT(
    TileSet, "kelvane_impl::scene::tilemap::tileset::TileSet", "kelvane-impl",
    type_doc(
        " Tile set is a special storage for tile descriptions. It is a sort of database, that contains "
        "descriptions (definitions) for tiles. Such approach allows you to change appearance of all tiles of "
        "particular kind at once. A tile set is divided into pages, each page having a position; pages hold "
        "atlas tiles cut from one material, freeform tiles, transform sets or animations. Property layers "
        "give every tile custom values and collider layers give every tile its collision shapes."),
    KELVANE_FIELD(pages, doc(" The set of pages, organized by position.")),
    KELVANE_FIELD(
        colliders,
        doc(" Collider layers, in the order in which the layers should be presented in the editor.")),
    KELVANE_FIELD(properties,
                  doc(" Property types in the order in which the layers should be presented in the editor.")))

using TileSetResource = kelvane_resource::Resource<TileSet>;

}  // namespace kelvane_impl::scene::tilemap::tileset
