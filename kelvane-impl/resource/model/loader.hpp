#pragma once
// The resource loader of models: the engine's native scene files (extension
// "vzs", any letter case) and FBX files ("fbx"), whose textures are found as
// the model's options file says (model/options.hpp), else as the loader's
// default options say. A load reads the file with `Model::load` on the
// resource manager's task pool; a failure becomes the resource's load error
// holding the `ModelLoadError`.
//
// The loader keeps only what every read needs and shares it with each load
// task: the resource manager (through which the scene's textures, surfaces
// and models are requested), the serialization context (node and script
// kinds by UUID) and the dynamic-type constructors (user data). `convert`
// rewrites a native file in the text visitor form as binary and copies
// anything else.
//
//   auto context = std::make_shared<script::SerializationContext>();
//   scene::register_builtin_node_kinds(context->node_constructors);
//   manager.state()->add_loader(std::make_shared<ModelLoader>(manager, context, dyn_types));
//   ModelResource door = manager.request<Model>("data/props/door.vzs");

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-impl/resource/model/error.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::resource::model {

class ModelLoader : public kelvane_resource::ResourceLoader {
public:
    ModelLoader(kelvane_resource::ResourceManager resource_manager,
                std::shared_ptr<script::SerializationContext> serialization_context,
                std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors)
        : resource_manager(std::move(resource_manager)),
          serialization_context(std::move(serialization_context)),
          dyn_type_constructors(std::move(dyn_type_constructors)) {}

    std::vector<std::string> extensions() const override { return {"vzs", "fbx"}; }
    bool is_native_extension(std::string_view extension) const override;
    kelvane_resource::Uuid data_type_uuid() const override { return Model::data_type_uuid(); }
    kelvane_resource::Task<kelvane_resource::LoadResult> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    kelvane_resource::Task<std::expected<void, kelvane_resource::LoadError>> convert(
        std::filesystem::path source, std::filesystem::path destination,
        std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    // The options file beside the model, when there is one that parses.
    kelvane_resource::Task<std::unique_ptr<kelvane_resource::BaseImportOptions>> try_load_import_settings(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io) override;
    std::unique_ptr<kelvane_resource::BaseImportOptions> default_import_options() const override;

    // Used for a model without a usable options file.
    ModelImportOptions default_options;
    kelvane_resource::ResourceManager resource_manager;
    std::shared_ptr<script::SerializationContext> serialization_context;
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors;
};

}  // namespace kelvane_impl::resource::model
