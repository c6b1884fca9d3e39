#pragma once
// The loader of glTF models ("gltf", "glb", any letter case): the resource
// manager runs it on its task pool, one task per file. A load reads the
// model's import options (the loader's defaults when it has none), imports
// every node under a root named after the file ("map.glb"), makes the names
// unique enough to match instances by, logs those that stay alike, and
// hands back a `Model` matched by names. A failed load logs nothing itself;
// the resource keeps the error.

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-impl/resource/gltf/import.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/resource/model/options.hpp"
#include "kelvane-resource/loader.hpp"

namespace kelvane_impl::resource::gltf {

// Loads the model at `path`: the load task without the resource manager's
// wrapping. With a shader override every material draws with it.
Task<std::expected<model::Model, GltfLoadError>> load_with_shader(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io,
    kelvane_resource::ResourceManager resource_manager, model::ModelImportOptions default_options,
    bool skip_images, std::optional<kelvane_material::shader::ShaderResource> shader_override);

class GltfLoader final : public kelvane_resource::ResourceLoader {
public:
    // Where textures are looked for when a model has no options file, and
    // whether images are read at all.
    explicit GltfLoader(kelvane_resource::ResourceManager resource_manager,
                        model::ModelImportOptions default_import_options = {}, bool skip_images = false)
        : default_import_options_(std::move(default_import_options)),
          resource_manager_(std::move(resource_manager)),
          skip_images_(skip_images) {}

    std::vector<std::string> extensions() const override { return {"gltf", "glb"}; }
    bool is_native_extension(std::string_view extension) const override;
    bool supports_extension(std::string_view extension) const override;
    kelvane_resource::Uuid data_type_uuid() const override { return model::Model::uuid; }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    // Copies the file unchanged.
    kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert(
        std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>> try_load_import_settings(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    // Textures looked for from the model's folder upwards.
    std::unique_ptr<kelvane_resource::BaseImportOptions> default_import_options() const override;

private:
    model::ModelImportOptions default_import_options_;
    kelvane_resource::ResourceManager resource_manager_;
    bool skip_images_ = false;
};

}  // namespace kelvane_impl::resource::gltf
