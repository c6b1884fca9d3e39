#include "kelvane-material/loader.hpp"

#include "kelvane-core/io/path.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_material {

namespace kv = kelvane_core::visitor;

std::string MaterialError::display() const {
    return "Failed to visit data source. Reason: " + visit.debug();
}

std::string MaterialError::debug() const {
    return "Visit(" + visit.debug() + ")";
}

namespace {

struct MaterialLoadError final : kelvane_resource::ErrorObject {
    MaterialError error;
    explicit MaterialLoadError(MaterialError e) : error(std::move(e)) {}
    std::string display() const override { return error.display(); }
    std::string debug() const override { return error.debug(); }
};

kelvane_resource::LoadError failed(kv::VisitError error) {
    return kelvane_resource::LoadError(std::make_shared<MaterialLoadError>(MaterialError{std::move(error)}));
}

}  // namespace

bool MaterialLoader::is_native_extension(std::string_view extension) const {
    return kelvane_core::io::cmp_strings_case_insensitive(extension, "material");
}

kelvane_resource::Uuid MaterialLoader::data_type_uuid() const {
    return Material::data_type_uuid();
}

kelvane_resource::Task<kelvane_resource::LoadResult> MaterialLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    kelvane_resource::ResourceManager manager = manager_;
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(failed(kv::errors::FileLoadError{std::move(bytes.error())}));
    auto visitor = kv::Visitor::load_from_memory(*bytes);
    if (!visitor) co_return std::unexpected(failed(std::move(visitor.error())));
    visitor->blackboard.register_object(std::make_shared<kelvane_resource::ResourceManager>(manager));
    auto material = std::make_unique<Material>(
        Material::from_shader(shader::ShaderResource::new_embedded(std::make_unique<shader::Shader>())));
    if (auto r = material->visit("Material", *visitor); !r)
        co_return std::unexpected(failed(std::move(r.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::move(material));
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> MaterialLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto converted = co_await kelvane_resource::convert_ascii_to_binary(
        std::move(source), std::move(destination), std::move(io),
        [this](std::string_view extension) { return is_native_extension(extension); });
    if (!converted)
        co_return std::unexpected(kelvane_resource::LoadError::text(converted.error().to_string()));
    co_return std::expected<void, kelvane_resource::LoadError>{};
}

}  // namespace kelvane_material
