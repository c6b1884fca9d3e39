#include "kelvane-impl/resource/model/loader.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "kelvane-core/io/path.hpp"
#include "kelvane-impl/resource/fbx/convert/convert.hpp"
#include "kelvane-impl/scene/scene/loader.hpp"
#include "kelvane-resource/options.hpp"

namespace kelvane_impl::resource::model {

using kelvane_core::task::Task;

namespace {

// The text after the last '.' of the file name, lower-cased; empty for a
// name without one (or whose only dot leads).
std::string lower_extension(const std::filesystem::path& path) {
    std::string extension = kelvane_resource::path_extension(path).value_or(std::string{});
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

Task<std::expected<Model, ModelLoadError>> Model::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io,
    std::shared_ptr<script::SerializationContext> serialization_context,
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
    kelvane_resource::ResourceManager resource_manager, ModelImportOptions options) {
    const std::string extension = lower_extension(path);
    if (extension == "fbx") {
        std::string file = common::lossy_utf8(path.string());
        auto converted = co_await fbx::convert::load_scene(std::move(io), std::move(resource_manager),
                                                           std::move(path), std::move(options));
        if (!converted)
            co_return std::unexpected(
                ModelLoadError(model_load_error::Fbx{std::move(converted.error()), std::move(file)}));
        co_return Model(kelvane_graph::NodeMapping::UseNames, std::move(*converted));
    }
    if (extension != "vzs")
        co_return std::unexpected(ModelLoadError(
            model_load_error::NotSupported{fmt::format("Unsupported model resource format: {}", extension)}));
    auto loader = co_await scene::SceneLoader::from_file(
        std::move(path), std::move(io), std::move(serialization_context), std::move(dyn_type_constructors),
        std::move(resource_manager));
    if (!loader)
        co_return std::unexpected(ModelLoadError(model_load_error::Visit{std::move(loader.error())}));
    scene::Scene finished = co_await std::move(*loader).finish();
    co_return Model(kelvane_graph::NodeMapping::UseHandles, std::move(finished));
}

bool ModelLoader::is_native_extension(std::string_view extension) const {
    return kelvane_core::io::cmp_strings_case_insensitive(extension, "vzs");
}

kelvane_resource::Task<kelvane_resource::LoadResult> ModelLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto read = co_await kelvane_resource::try_get_import_settings<ModelImportOptions>(path, io);
    // Chosen in a statement of its own: g++ 12 left the temporary of a
    // conditional inside a co_await expression uninitialised, which the
    // sanitizers caught as a variant with no valid alternative.
    ModelImportOptions options = default_options;
    if (read) options = std::move(*read);
    auto model = co_await Model::load(std::move(path), std::move(io), serialization_context,
                                      dyn_type_constructors, resource_manager, std::move(options));
    if (!model) co_return std::unexpected(into_load_error(std::move(model.error())));
    co_return std::unique_ptr<kelvane_resource::ResourceData>(std::make_unique<Model>(std::move(*model)));
}

kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>>
ModelLoader::try_load_import_settings(std::filesystem::path path,
                                      std::shared_ptr<kelvane_resource::ResourceIo> io) {
    return kelvane_resource::try_get_import_settings_opaque<ModelImportOptions>(std::move(path),
                                                                                std::move(io));
}

std::unique_ptr<kelvane_resource::BaseImportOptions> ModelLoader::default_import_options() const {
    return std::make_unique<kelvane_resource::ImportOptions<ModelImportOptions>>(default_options);
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> ModelLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto converted = co_await kelvane_resource::convert_ascii_to_binary(
        std::move(source), std::move(destination), std::move(io),
        [this](std::string_view extension) { return is_native_extension(extension); });
    if (!converted)
        co_return std::unexpected(kelvane_resource::LoadError::text(converted.error().to_string()));
    co_return std::expected<void, kelvane_resource::LoadError>{};
}

}  // namespace kelvane_impl::resource::model
