#pragma once
// The resource loader of tile set files (extension "tileset", any letter
// case; the engine's own format): a visitor document in either form whose
// root holds the tile set under "TileSet". Material references inside are
// requested through the manager the loader was given. A loaded set has its
// transform map and animation cache built before anyone sees it.
//
// Tile set files come from outside (downloaded, handed over): a damaged or
// hostile file ends in a load error, never in a crash.
//
// Also here: the registration of the loader and the resource constructors.

#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvane-core/io/file.hpp"
#include "kelvane-core/visitor/error.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

struct TileSetLoadError {
    struct Io {
        kelvane_core::io::FileError error;
    };
    struct Visit {
        kelvane_core::visitor::VisitError error;
    };
    std::variant<Io, Visit> value;

    // "A file load error has occurred <file error>" or "An error that may
    // occur due to version incompatibilities. <visitor error>".
    std::string display() const;
    std::string debug() const;
};

// A tile map resource's load error (brushes share the tile set's kinds and
// texts).
kelvane_resource::LoadError into_load_error(TileSetLoadError error);

// What loading a tile set or a brush file shares: the whole file read
// through `io`, parsed as a visitor document in either form, the manager put
// on its blackboard (so the resources it names are requested through it) and
// `data` visited under `root`, which must outlive the task.
kelvane_resource::Task<std::expected<void, TileSetLoadError>> read_tile_file(
    kelvane_resource::ResourceManager manager, std::filesystem::path path,
    std::shared_ptr<kelvane_resource::ResourceIo> io, kelvane_resource::ResourceData& data,
    std::string_view root);

// The standard conversion of a tile map resource file: a file whose
// extension is `extension` (any case) is read as a visitor document and
// written in the binary form; any other file is copied unchanged.
kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert_tile_file(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io, std::string_view extension);

class TileSetLoader final : public kelvane_resource::ResourceLoader {
public:
    explicit TileSetLoader(kelvane_resource::ResourceManager manager) : manager_(std::move(manager)) {}

    std::vector<std::string> extensions() const override { return {"tileset"}; }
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

// The constructors of tile set data (an empty set) and custom tile collider
// data (no vertices, no triangles), for reading embedded resources. A type
// registered twice stops the program.
void register_constructors(kelvane_resource::ResourceConstructorContainer& constructors);

// The tile set loader and the two constructors, for an engine that has
// nothing else to register between them.
void register_tile_sets(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_impl::scene::tilemap::tileset
