#pragma once
// What every tile of a tile set carries, and where its picture comes from.
//
// `TileData`: the tile's collider per collider layer, its colour and its
// value per property layer (layers keyed by UUID, property.hpp).
// `TileMaterial`: an atlas page's source, one material cut into equal cells
// of `tile_size` pixels, with the data of each cell.
// `TileMaterialBounds`: a freeform tile's own material and the pixel corners
// of the tile in it (`TileBounds`).
//
// Pixel corners are whole pixels of the material's texture, x to the right
// and y down from its top-left corner. Atlas rows run downward from y = -1:
// cell (x, y) covers columns x·w .. (x+1)·w and rows (-1-y)·h .. -y·h.

#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec2.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/scene/tilemap/property.hpp"
#include "kelvane-impl/scene/tilemap/tile_collider.hpp"
#include "kelvane-impl/scene/tilemap/tile_source.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

using kelvane_core::color::Color;
using kelvane_core::uuid::Uuid;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using kelvane_material::MaterialResource;
using property::TileSetPropertyValue;
using tile_collider::TileCollider;
using tile_source::GridPosition;
using tile_source::TileGridMap;

struct TileData {
    kelvane_core::hash::HashMap<Uuid, TileCollider> colliders;
    Color color;
    kelvane_core::hash::HashMap<Uuid, TileSetPropertyValue> properties;

    // "Colliders", "Color", "Properties" inside the region. Only a missing
    // region fails: a damaged part keeps what the field held (a map keeps the
    // entries read before the damage) and the later parts are still read.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileData&, const TileData&) = default;
};

KELVANE_REFLECT(
    TileData, "kelvane_impl::scene::tilemap::tileset::TileData", "kelvane-impl",
    type_doc(" Miscellaneous data that is stored with the tile definition."),
    KELVANE_FIELD(colliders, doc(" Colliders of the tile.")),
    KELVANE_FIELD(color, doc(" Color of the tile.")),
    KELVANE_FIELD(properties,
                  doc(" A custom set of properties. Properties could be used to assign additional "
                      "information for tiles, such surface type (for example, lava, ice, dirt, etc.), "
                      "physics properties and so on.")))

// The pixel corners of a tile in its material, clockwise from the left-top
// corner as drawn: a flipped or rotated tile lists the same pixels under
// other names.
struct TileBounds {
    glm::uvec2 left_top_corner{0, 0};
    glm::uvec2 right_top_corner{0, 0};
    glm::uvec2 right_bottom_corner{0, 0};
    glm::uvec2 left_bottom_corner{0, 0};

    // The four corners in order; the first failure ends the read, the
    // corners before it keep their new values.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileBounds&, const TileBounds&) = default;
};

KELVANE_REFLECT(
    TileBounds, "kelvane_impl::scene::tilemap::tileset::TileBounds", "kelvane-impl",
    type_doc(
        " Specify the pixel coordinates of each corner of a tile within some material. This is used in place "
        "of "
        "a standard `Rect` because tiles can be flipped and rotated and otherwise transformed with respect "
        "the their source material, so for example the left-top corner of the tile may be to the right of "
        "the right-top corner in the material."),
    KELVANE_FIELD(left_top_corner,
                  doc(" The position of the tile's left-top corner within its source material.")),
    KELVANE_FIELD(right_top_corner,
                  doc(" The position of the tile's right-top corner within its source material.")),
    KELVANE_FIELD(right_bottom_corner,
                  doc(" The position of the tile's right-bottom corner within its source material.")),
    KELVANE_FIELD(left_bottom_corner,
                  doc(" The position of the tile's left-bottom corner within its source material.")))

// The bounds of atlas cell `cell` with tiles of `tile_size` pixels, or nothing
// for a cell outside the picture's quadrant (x < 0 or y > -1) or one whose
// pixels would not fit in 32 bits.
std::optional<TileBounds> atlas_cell_bounds(glm::uvec2 tile_size, GridPosition cell);

// The process-wide material that every new atlas page copies: the standard
// tile shader, no properties, an External resource with the fixed UUID
// 36bf5b66-b4fa-4bca-80eb-33a271d8f825. Built once, on first use.
const MaterialResource& default_tile_material();

struct TileMaterialBounds {
    // A new embedded material of its own on the standard tile shader.
    MaterialResource material = new_tile_material();
    TileBounds bounds;

    static MaterialResource new_tile_material();

    // "Material" (a resource reference of the material type), "Bounds"; the
    // first failure ends the read.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileMaterialBounds&, const TileMaterialBounds&) = default;
};

KELVANE_REFLECT(
    TileMaterialBounds, "kelvane_impl::scene::tilemap::tileset::TileMaterialBounds", "kelvane-impl",
    type_doc(" A tile's material resource and the rect within that material that should be rendered "
             "as the tile."),
    KELVANE_FIELD(material, doc(" Material of the tile.")),
    KELVANE_FIELD(bounds, doc(" A rectangle that defines pixel coordinates range for the tile within "
                              "the material")))

struct TileMaterial {
    // An embedded deep copy of default_tile_material(), its own to edit.
    MaterialResource material = copy_default_tile_material();
    glm::uvec2 tile_size{16, 16};
    TileGridMap<TileData> tiles;

    static MaterialResource copy_default_tile_material();

    // "Material", "TileSize", "Tiles"; the first failure ends the read.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileMaterial&, const TileMaterial&) = default;
};

KELVANE_REFLECT(
    TileMaterial, "kelvane_impl::scene::tilemap::tileset::TileMaterial", "kelvane-impl",
    type_doc(" A material resource plus the size of each tile, so that the tile set can carve up the "
             "material into tiles."),
    KELVANE_FIELD(material, doc(" The source material.")),
    KELVANE_FIELD(tile_size, doc(" The size of each tile in pixels.")),
    KELVANE_FIELD(tiles, doc(" The tile data that goes along with each tile of the material.")))

}  // namespace kelvane_impl::scene::tilemap::tileset
