#pragma once
// The tile map node: a grid of cells drawn from a tile set. Its cells come
// from a tile map data resource (data.hpp), each naming a tile of the node's
// tile set by handle; every frame the cells the camera can see become
// textured or plain coloured quads in the node's plane, handed to the
// renderer's storage in batches (one per material).
//
// Grid and local space: cell (x, y) covers local x from −(x + 1) to −x and y
// from y to y + 1 at z = 0: grid x runs along the node's negative local x
// axis. The tile map transform is the global transform with its x column
// negated; it carries grid points to world space. Drawing and the bounding
// boxes treat every cell as a unit square; `tile_scale` sizes cells only for
// the 2D collider's tile map shape.
//
// What a cell draws:
// - nothing for the empty handle, for a handle whose page exists but holds
//   no such tile, or for one that the tile set redirects to the empty handle;
// - a (255, 105, 180, 255) square with the standard 2D material when the
//   tile set is not loaded or cannot resolve the tile;
// - otherwise its tile's material region, tinted with the tile's colour.
// Animated tiles show their frame for the render context's elapsed time.
// Tile maps cast no shadows.
//
// Effects run before and after the cells are drawn, each under its own lock;
// they may draw cells, hide cells for the current draw, and replace the
// visible bounds. One draw locks, in this order: the tile set resource, the
// hidden-cell set, each effect in turn, the tile map data resource.
//
// Saved form, under a name N: region N with "Version" (U8, 0), "Base",
// "TileSet", "TileScale", "ActiveBrush" and "Tiles" (the data resource,
// usually embedded), each property an inheritable one. Another version fails
// the read with "Unknown version" after the fields before "Tiles" are read.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-impl/scene/tilemap/brush.hpp"
#include "kelvane-impl/scene/tilemap/data.hpp"
#include "kelvane-impl/scene/tilemap/tile_rect.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"

namespace kelvane_impl::scene::tilemap {

using brush::TileMapBrushResource;
using data::TileMapDataResource;
using kelvane_core::color::Color;
using kelvane_core::variable::InheritableVariable;
using kelvane_math::AxisAlignedBoundingBox;
using tile_source::GridPosition;
using tile_source::TileDefinitionHandle;
using tileset::TileSet;
using tileset::TileSetResource;

// The colour of a cell whose tile cannot be found.
inline constexpr Color missing_tile_color{255, 105, 180, 255};

using HiddenTiles = kelvane_core::hash::HashSet<GridPosition>;

// The state of one draw of one tile map, handed to its effects.
class TileMapRenderContext {
public:
    TileMapRenderContext(renderer::RenderContext& render_context, HiddenTiles& hidden_tiles,
                         node::NodeHandle tile_map_handle, const glm::mat4& transform,
                         const TileSet* tile_set, std::optional<TileRect> visible_bounds);

    renderer::RenderContext& render_context;
    // Cells not drawn in this draw.
    HiddenTiles& hidden_tiles;
    node::NodeHandle tile_map_handle;
    // Grid space to world space.
    glm::mat4 transform;
    // None when the tile set is not loaded: every cell is then missing.
    const TileSet* tile_set;
    // The cells that can be seen; none draws every cell.
    std::optional<TileRect> visible_bounds;

    // Draws one cell as the header comment says.
    void draw_tile(GridPosition position, TileDefinitionHandle handle);
    // One quad of plain colour with the standard 2D material.
    void push_color_tile(GridPosition position, Color color);
    // One quad showing the pixel region `bounds` of `material`.
    void push_material_tile(GridPosition position, const tileset::TileMaterialBounds& bounds, Color color);
    void push_material_tile(GridPosition position, const kelvane_material::MaterialResource& material,
                            const tileset::TileBounds& bounds, Color color);

private:
    void draw_missing_tile(GridPosition position) { push_color_tile(position, missing_tile_color); }

    // Every quad of this map sorts by the map's origin.
    std::uint64_t sort_key_;
};

// Changes how a tile map draws: hides cells, draws more, narrows the bounds.
class TileMapEffect {
public:
    virtual ~TileMapEffect() = default;
    virtual std::string debug() const = 0;
    virtual void render_effect(TileMapRenderContext& context) = 0;
};

using SharedTileMapEffect = std::shared_ptr<kelvane_core::sync::Mutex<std::unique_ptr<TileMapEffect>>>;

// Wraps an effect to be shared by tile maps.
SharedTileMapEffect share_effect(std::unique_ptr<TileMapEffect> effect);

class TileMap : public node::NodeKind<TileMap> {
public:
    TileMap() = default;
    explicit TileMap(base::Base b) : base(std::move(b)) {}
    // Copies share the resources and effects; the hidden set starts empty.
    TileMap(const TileMap& other);
    TileMap(TileMap&& other) noexcept;
    TileMap& operator=(const TileMap& other);
    TileMap& operator=(TileMap&& other) noexcept;

    base::Base base;
    InheritableVariable<std::optional<TileSetResource>> tile_set;
    InheritableVariable<std::optional<TileMapDataResource>> tiles;
    InheritableVariable<glm::vec2> tile_scale{glm::vec2(1.0f)};
    InheritableVariable<std::optional<TileMapBrushResource>> active_brush;
    kelvane_core::sync::Mutex<HiddenTiles> hidden_tiles;
    std::vector<SharedTileMapEffect> before_effects;
    std::vector<SharedTileMapEffect> after_effects;

    // aa9a3385-a4af-4faf-a69a-8d3af1a3aa67
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0xaa, 0x9a, 0x33, 0x85, 0xa4, 0xaf, 0x4f, 0xaf, 0xa6, 0x9a, 0x8d, 0x3a, 0xf1, 0xa3, 0xaa, 0x67}};
    static kelvane_core::uuid::Uuid type_uuid() { return uuid; }
    // Group "2D"; one variant, "Tile Map": a map named "Tile Map" with new,
    // empty, embedded data.
    static node::GraphNodeConstructor constructor();

    std::string_view type_label() const override { return "tilemap::TileMap"; }
    node::VisitResult visit(std::string_view name, node::Visitor& visitor) override;

    // The cells' box in local space; empty without loaded data or cells.
    AxisAlignedBoundingBox local_bounding_box() const override;
    AxisAlignedBoundingBox world_bounding_box() const override;
    renderer::RenderControlFlow collect_render_data(renderer::RenderContext& context) override;
    std::expected<void, std::string> validate(const Scene& scene) const override;

    // The tile map transform: grid space to world space.
    glm::mat4 tile_map_transform() const;
};

KELVANE_REFLECT(
    TileMap, "kelvane_impl::scene::tilemap::TileMap", "kelvane-impl",
    type_doc(
        " Tile map is a 2D \"image\", made out of a small blocks called tiles. Tile maps used in 2D games to "
        "build game worlds quickly and easily. Each tile is represented by a [`TileDefinitionHandle`] which "
        "contains the position of a page and the position of a tile within that page.\n\n When rendering "
        "the `TileMap`, the rendering data is fetched from the tile map's tile set resource, which contains "
        "all the pages that may be referenced by the tile map's handles.\n\n Optional [`TileMapEffect`] "
        "objects may be included in the `TileMap` to change how it renders."),
    derived_from<node::Node>, KELVANE_FIELD(base),
    KELVANE_FIELD(tile_set, doc(" The source of rendering data for tiles in this tile map.")),
    KELVANE_FIELD(tile_scale), KELVANE_FIELD(active_brush))

// The cells where the observer's frustum meets the map's plane: the smallest
// rectangle holding the four cells where the frustum's side edges cross the
// plane, or none (draw every cell) when an edge misses it between its
// corners.
std::optional<TileRect> visible_bounds_of(const kelvane_math::Frustum& frustum,
                                          const glm::mat4& global_transform,
                                          const glm::mat4& tile_map_transform);

}  // namespace kelvane_impl::scene::tilemap

// The kind's node members are compiled once, in tile_map.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::tilemap::TileMap>;
