#include "kelvane-impl/scene/tilemap/tileset_loader.hpp"

#include "kelvane-core/io/path.hpp"
#include "kelvane-impl/scene/tilemap/tile_collider.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"

namespace kelvane_impl::scene::tilemap::tileset {

namespace kv = kelvane_core::visitor;

std::string TileSetLoadError::display() const {
    if (const auto* io = std::get_if<Io>(&value))
        return "A file load error has occurred " + io->error.to_string();
    return "An error that may occur due to version incompatibilities. " +
           std::get<Visit>(value).error.to_string();
}

std::string TileSetLoadError::debug() const {
    if (const auto* io = std::get_if<Io>(&value)) return "Io(" + io->error.debug() + ")";
    return "Visit(" + std::get<Visit>(value).error.debug() + ")";
}

namespace {

struct SharedTileSetLoadError final : kelvane_resource::ErrorObject {
    TileSetLoadError error;
    explicit SharedTileSetLoadError(TileSetLoadError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

}  // namespace

kelvane_resource::LoadError into_load_error(TileSetLoadError error) {
    return kelvane_resource::LoadError(std::make_shared<SharedTileSetLoadError>(std::move(error)));
}

kelvane_resource::Task<std::expected<void, TileSetLoadError>> read_tile_file(
    kelvane_resource::ResourceManager manager, std::filesystem::path path,
    std::shared_ptr<kelvane_resource::ResourceIo> io, kelvane_resource::ResourceData& data,
    std::string_view root) {
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(TileSetLoadError{TileSetLoadError::Io{std::move(bytes.error())}});
    auto visitor = kv::Visitor::load_from_memory(*bytes);
    if (!visitor)
        co_return std::unexpected(TileSetLoadError{TileSetLoadError::Visit{std::move(visitor.error())}});
    visitor->blackboard.register_object(
        std::make_shared<kelvane_resource::ResourceManager>(std::move(manager)));
    if (auto r = data.visit(root, *visitor); !r)
        co_return std::unexpected(TileSetLoadError{TileSetLoadError::Visit{std::move(r.error())}});
    co_return std::expected<void, TileSetLoadError>{};
}

bool TileSetLoader::is_native_extension(std::string_view extension) const {
    return kelvane_core::io::cmp_strings_case_insensitive(extension, "tileset");
}

kelvane_resource::Uuid TileSetLoader::data_type_uuid() const {
    return TileSet::data_type_uuid();
}

kelvane_resource::Task<kelvane_resource::LoadResult> TileSetLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto tile_set = std::make_unique<TileSet>();
    if (auto read = co_await read_tile_file(manager_, std::move(path), std::move(io), *tile_set, "TileSet");
        !read)
        co_return std::unexpected(into_load_error(std::move(read.error())));
    tile_set->rebuild_transform_map();
    tile_set->rebuild_animation_cache();
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::move(tile_set));
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert_tile_file(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io, std::string_view extension) {
    auto converted = co_await kelvane_resource::convert_ascii_to_binary(
        std::move(source), std::move(destination), std::move(io), [extension](std::string_view candidate) {
            return kelvane_core::io::cmp_strings_case_insensitive(candidate, extension);
        });
    if (!converted)
        co_return std::unexpected(kelvane_resource::LoadError::text(converted.error().to_string()));
    co_return std::expected<void, kelvane_resource::LoadError>{};
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> TileSetLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    return convert_tile_file(std::move(source), std::move(destination), std::move(io), "tileset");
}

void register_constructors(kelvane_resource::ResourceConstructorContainer& constructors) {
    constructors.add<TileSet>();
    constructors.add<tile_collider::CustomTileCollider>();
}

void register_tile_sets(kelvane_resource::ResourceManager& manager) {
    auto state = manager.state();
    state->add_loader(std::make_shared<TileSetLoader>(manager));
    register_constructors(*state->constructors()->safe_lock());
}

}  // namespace kelvane_impl::scene::tilemap::tileset
