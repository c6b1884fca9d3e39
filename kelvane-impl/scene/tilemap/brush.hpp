#pragma once
// Tile map brushes: reusable stamps of tiles for painting tile maps. A brush
// names the tile set its handles refer to and holds pages of cells (each
// cell a tile set handle) plus macro instances, untyped configuration
// records that editing macros attach to it. Nothing at run time paints with
// a brush: the engine loads, saves, copies and reflects it.
//
// Files: extension "tile_map_brush" (any letter case), a visitor document in
// either form with the brush under "TileMapBrush":
//   "TileSet"  optional tile set reference ("IsSome", "Data")
//   "Pages"    map layout: "Count", "Item{i}" with "Key" (page position) and
//              "Value" (the page: "Icon", then the cells under "Tiles")
//   "Macros"   "Count", then one region per instance named "0", "1", ...
//              each with "MacroId", "Name" and "Settings" ("IsSome", "Data")
// A broken tile set reference or page fails the load. Macros never do: a
// missing "Macros" or "Count" reads as no instances, and an instance that
// does not read is dropped with the error line "Failed to load brush tool
// data due to: <visitor error>".
//
// Copies share the tile set and every macro's settings resource and copy the
// pages and the list.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/scene/tilemap/tile_source.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_impl::scene::tilemap::brush {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using tile_source::TileDefinitionHandle;
using tile_source::TileGridMap;
using tile_source::Tiles;
using tileset::TileSetResource;

struct TileMapBrushPage {
    Tiles tiles;
    // The tile that stands for the page in the editor.
    TileDefinitionHandle icon;

    // Always the region "Value" (its place in the page map): "Icon", "Tiles".
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const TileMapBrushPage&, const TileMapBrushPage&) = default;
};

struct BrushMacroData {
    kelvane_core::uuid::Uuid macro_id;
    std::string name;
    std::optional<kelvane_resource::UntypedResource> settings;

    VisitResult visit(std::string_view region_name, Visitor& visitor);

    friend bool operator==(const BrushMacroData&, const BrushMacroData&) = default;
};

KELVANE_REFLECT(
    BrushMacroData, "kelvane_impl::scene::tilemap::brush::BrushMacroData", "kelvane-impl",
    type_doc(" A brush can have zero or more instances of a macro, and each instance has its own "
             "configuration data."),
    KELVANE_FIELD(macro_id,
                  doc(" The UUID of the macro that owns this instance data. This is used to identify "
                      "the macro that knows the type of this data. This same UUID will be shared by "
                      "every data that is an instance of the same macro.")),
    KELVANE_FIELD(name, doc(" The human-readable name of the instance.")),
    KELVANE_FIELD(
        settings,
        doc(" The configuration of the macro, allowing its behaviour to be controlled. The macro is "
            "responsible for determining the type of this resource and its content. The macro may "
            "also choose to have no configuration settings.")))

struct BrushMacroInstanceList {
    std::vector<BrushMacroData> instances;

    // Never fails on reading; see the header comment.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const BrushMacroInstanceList&, const BrushMacroInstanceList&) = default;
};

KELVANE_REFLECT(
    BrushMacroInstanceList, "kelvane_impl::scene::tilemap::brush::BrushMacroInstanceList", "kelvane-impl",
    type_doc(
        " Collection of additional data that can be stored in a brush for the purposes of tile map macros. "
        "The meaning of the data is determined by matching the UUID with the UUID of some macro or other "
        "user, and it is up to the user to determine the type of the resource."),
    KELVANE_FIELD_AS(instances, "0"))

class TileMapBrush final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::scene::tilemap::brush::TileMapBrush";
    static kelvane_resource::Uuid data_type_uuid();

    std::optional<TileSetResource> tile_set;
    TileGridMap<TileMapBrushPage> pages;
    BrushMacroInstanceList macros;
    tileset::ChangeFlag change_flag;

    VisitResult visit(std::string_view name, Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    // The text form with the root region "TileMapBrush"; nothing is written
    // after a visit error.
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::string debug() const override;
    kelvane_resource::Uuid type_uuid() const override { return data_type_uuid(); }
    std::string_view type_name() const override { return type_path; }
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;
};

KELVANE_REFLECT(
    TileMapBrush, "kelvane_impl::scene::tilemap::brush::TileMapBrush", "kelvane-impl",
    type_doc(" Tile map brush is a set of tiles arranged in arbitrary shape, that can be used to draw "
             "on a tile map."),
    KELVANE_FIELD(tile_set, doc(" The tile set used by this brush. This must match the tile set of "
                                "any tile map that this brush is used to edit.")),
    KELVANE_FIELD(macros, doc(" Untyped data stored in this brush for use by some macro.")))

using TileMapBrushResource = kelvane_resource::Resource<TileMapBrush>;

class TileMapBrushLoader final : public kelvane_resource::ResourceLoader {
public:
    explicit TileMapBrushLoader(kelvane_resource::ResourceManager manager) : manager_(std::move(manager)) {}

    std::vector<std::string> extensions() const override { return {"tile_map_brush"}; }
    bool is_native_extension(std::string_view extension) const override;
    kelvane_resource::Uuid data_type_uuid() const override;
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert(
        std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<kelvane_resource::ResourceIo> io) override;

private:
    kelvane_resource::ResourceManager manager_;
};

// The constructors of brush data (the default brush) and tile map data (no
// chunks), for reading embedded resources. A type registered twice stops the
// program.
void register_constructors(kelvane_resource::ResourceConstructorContainer& constructors);

// The brush loader and the two constructors.
void register_tile_map_resources(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_impl::scene::tilemap::brush
