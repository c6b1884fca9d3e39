#include "kelvane-impl/scene/mesh/surface/loader.hpp"

#include "kelvane-core/io/path.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-resource/options.hpp"

namespace kelvane_impl::scene::mesh::surface {

namespace kv = kelvane_core::visitor;

std::string SurfaceDataLoadError::display() const {
    return "Failed to load surface data. Reason: " + visit.to_string();
}

std::string SurfaceDataLoadError::debug() const {
    return "Visit(" + visit.debug() + ")";
}

namespace {

struct SurfaceDataErrorObject final : kelvane_resource::ErrorObject {
    SurfaceDataLoadError error;
    explicit SurfaceDataErrorObject(SurfaceDataLoadError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

kelvane_resource::LoadError surface_load_failed(kv::VisitError error) {
    return kelvane_resource::LoadError(
        std::make_shared<SurfaceDataErrorObject>(SurfaceDataLoadError{std::move(error)}));
}

}  // namespace

bool SurfaceDataLoader::is_native_extension(std::string_view extension) const {
    return kelvane_core::io::cmp_strings_case_insensitive(extension, "surface");
}

bool SurfaceDataLoader::supports_extension(std::string_view extension) const {
    return is_native_extension(extension);
}

kelvane_resource::Uuid SurfaceDataLoader::data_type_uuid() const {
    return SurfaceData::data_type_uuid();
}

kelvane_resource::Task<kelvane_resource::LoadResult> SurfaceDataLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto bytes = co_await io->load_file(path);
    if (!bytes)
        co_return std::unexpected(surface_load_failed(kv::errors::FileLoadError{std::move(bytes.error())}));
    auto visitor = kv::Visitor::load_from_memory(*bytes);
    if (!visitor) co_return std::unexpected(surface_load_failed(std::move(visitor.error())));
    auto data = std::make_unique<SurfaceData>();
    if (auto r = data->visit("SurfaceData", *visitor); !r)
        co_return std::unexpected(surface_load_failed(std::move(r.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::move(data));
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> SurfaceDataLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto converted = co_await kelvane_resource::convert_ascii_to_binary(
        std::move(source), std::move(destination), std::move(io),
        [this](std::string_view extension) { return is_native_extension(extension); });
    if (!converted)
        co_return std::unexpected(kelvane_resource::LoadError::text(converted.error().to_string()));
    co_return std::expected<void, kelvane_resource::LoadError>{};
}

}  // namespace kelvane_impl::scene::mesh::surface
