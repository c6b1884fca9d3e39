#include "kelvane-impl/resource/gltf/loader.hpp"

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "common/utf8.hpp"
#include "kelvane-impl/resource/gltf/names.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::resource::gltf {

namespace {

// The glTF import's error as a resource's load error: its text with the
// file and what in it the error is about in front, and its debug form kept.
struct GltfErrorObject final : kelvane_resource::ErrorObject {
    GltfErrorObject(std::string file, GltfLoadError e) : file(std::move(file)), error(std::move(e)) {}
    std::string display() const override { return fmt::format("{}: {}", file, error.located()); }
    std::string debug() const override { return error.debug(); }
    std::string file;
    GltfLoadError error;
};

// Equal when both are lower-cased letter by letter (ASCII letters only).
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

}  // namespace

Task<std::expected<model::Model, GltfLoadError>> load_with_shader(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io,
    kelvane_resource::ResourceManager resource_manager, model::ModelImportOptions default_options,
    bool skip_images, std::optional<kelvane_material::shader::ShaderResource> shader_override) {
    // Only a file is a model: not a root, not a folder's "." or "..". Such a
    // path is refused before anything is read, its options file included.
    const std::filesystem::path file_name = path.filename();
    if (file_name.empty() || file_name == "." || file_name == "..")
        co_return std::unexpected(GltfLoadError{GltfLoadError::InvalidPath{}});
    auto found = co_await kelvane_resource::try_get_import_settings<model::ModelImportOptions>(path, io);
    const model::ModelImportOptions options = found ? std::move(*found) : std::move(default_options);
    auto scene = std::make_shared<scene::Scene>(scene::Scene::create());
    auto& graph = scene->graph;
    graph[graph.root()].base_mut().set_name(common::lossy_utf8(file_name.string()));
    const ImportContext context{path, options, io, std::move(resource_manager), skip_images};
    auto bytes = co_await io->load_file(path);
    if (!bytes) co_return std::unexpected(GltfLoadError{GltfLoadError::File{std::move(bytes.error())}});
    // A file that asks for more memory than there is ends as its own error,
    // told to whoever waits for the model, not as a dropped load.
    bool out_of_memory = false;
    try {
        auto imported = co_await import_from_slice(*bytes, graph, context, std::move(shader_override));
        if (!imported) co_return std::unexpected(std::move(imported.error()));
        make_names_unique(graph);
        report_duplicate_names(graph, path);
    } catch (const std::bad_alloc&) {
        out_of_memory = true;
    }
    if (out_of_memory)
        co_return std::unexpected(GltfLoadError{GltfLoadError::Load{
            kelvane_resource::LoadError::text("The model needs more memory than there is.")}});
    model::Model model;
    model.mapping = kelvane_graph::NodeMapping::UseNames;
    model.scene = std::move(scene);
    co_return model;
}

bool GltfLoader::is_native_extension(std::string_view) const {
    return false;
}

bool GltfLoader::supports_extension(std::string_view extension) const {
    return equal_ignoring_case(extension, "gltf") || equal_ignoring_case(extension, "glb");
}

kelvane_resource::Task<kelvane_resource::LoadResult> GltfLoader::load(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) {
    std::string file = common::lossy_utf8(path.string());
    auto model = co_await load_with_shader(std::move(path), std::move(io), resource_manager_,
                                           default_import_options_, skip_images_, std::nullopt);
    if (!model) {
        co_return std::unexpected(kelvane_resource::LoadError(
            std::make_shared<GltfErrorObject>(std::move(file), std::move(model.error()))));
    }
    co_return std::unique_ptr<kelvane_resource::ResourceData>(
        std::make_unique<model::Model>(std::move(*model)));
}

kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> GltfLoader::convert(
    std::filesystem::path source, std::filesystem::path destination,
    std::shared_ptr<kelvane_resource::ResourceIo> io) {
    auto copied = co_await io->copy_file(std::move(source), std::move(destination));
    if (!copied) co_return std::unexpected(kelvane_resource::LoadError::text(copied.error().to_string()));
    co_return std::expected<void, kelvane_resource::LoadError>{};
}

kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>>
GltfLoader::try_load_import_settings(std::filesystem::path path,
                                     std::shared_ptr<kelvane_resource::ResourceIo> io) {
    return kelvane_resource::try_get_import_settings_opaque<model::ModelImportOptions>(std::move(path),
                                                                                       std::move(io));
}

std::unique_ptr<kelvane_resource::BaseImportOptions> GltfLoader::default_import_options() const {
    return std::make_unique<kelvane_resource::ImportOptions<model::ModelImportOptions>>(
        model::ModelImportOptions{model::search::RecursiveUp{}});
}

}  // namespace kelvane_impl::resource::gltf
