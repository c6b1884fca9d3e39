#pragma once
// A model: a resource holding a whole scene read from a model file, with the
// rule by which the nodes of its instances (prefabs placed in other scenes)
// are matched to its own nodes. Nodes instantiated from a model keep a
// `Resource<Model>`.
//
//   Model door;                                   // UseHandles, no scene yet
//   door.scene = std::make_shared<scene::Scene>(scene::Scene::create());
//   ...                                           // build the prefab's nodes
//   door.save("data/props/door.vzs");             // the scene, text form
//
// What callers may rely on:
// - Every model owns its scene alone: `try_clone_box` copies it one to one
//   (every node at its handle) and keeps the mapping.
// - `save` writes only the scene (region "Scene" of a text visitor file,
//   written atomically); the mapping is not stored, so a saved model always
//   reads back as a native scene with `UseHandles`.
// - `visit` enters its region and leaves it at once: a model met inside
//   another visitor tree is an empty region; the model's real storage is
//   its own file.
//
// A model holds a scene, a scene holds a graph of nodes, and every node may
// name a model: so the scene sits behind a pointer here, and this header,
// which every node includes, needs nothing of the scene.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "kelvane-core/task/task.hpp"
#include "kelvane-graph/mapping.hpp"
#include "kelvane-impl/resource/model/options.hpp"
#include "kelvane-resource/untyped.hpp"

namespace kelvane_core::dyntype {
class DynTypeConstructorContainer;
}  // namespace kelvane_core::dyntype
namespace kelvane_resource {
class ResourceIo;
class ResourceManager;
}  // namespace kelvane_resource
namespace kelvane_impl::script {
struct SerializationContext;
}  // namespace kelvane_impl::script
namespace kelvane_impl::scene {
class Scene;
}  // namespace kelvane_impl::scene

namespace kelvane_impl::resource::model {

struct ModelLoadError;

class Model final : public kelvane_resource::ResourceData {
public:
    static constexpr std::string_view type_path = "kelvane_impl::resource::model::Model";
    // 44cd768f-b4ca-4804-a98c-0adf85577ada
    static constexpr kelvane_core::uuid::Uuid uuid{
        {0x44, 0xcd, 0x76, 0x8f, 0xb4, 0xca, 0x48, 0x04, 0xa9, 0x8c, 0x0a, 0xdf, 0x85, 0x57, 0x7a, 0xda}};
    static kelvane_core::uuid::Uuid data_type_uuid() { return uuid; }

    Model() = default;
    Model(kelvane_graph::NodeMapping mapping, scene::Scene scene);

    // By name for models read from foreign formats, by handle for the
    // engine's own scene files.
    kelvane_graph::NodeMapping mapping = kelvane_graph::NodeMapping::UseHandles;
    // The whole model as a scene; its graph's root is the model's root.
    // Null only while a model is being made.
    std::shared_ptr<scene::Scene> scene;

    // "Model { mapping: UseHandles, scene: <the scene's graph> }"
    std::string debug() const override;
    kelvane_core::uuid::Uuid type_uuid() const override { return uuid; }
    std::string_view type_name() const override { return type_path; }
    kelvane_core::visitor::VisitResult visit(std::string_view name,
                                             kelvane_core::visitor::Visitor& visitor) override;
    bool can_be_saved() const override { return true; }
    // The scene as a text visitor file at `path`; the visitor's error text
    // on failure (a model without a scene saves an empty scene region).
    std::expected<void, std::string> save(const std::filesystem::path& path) override;
    std::unique_ptr<kelvane_resource::ResourceData> try_clone_box() const override;

    // Reads the model file at `path` by its extension (any letter case):
    // "vzs" is a native scene, read and finished by `SceneLoader` (its
    // resources awaited, the scene resolved) and matched by handles; "fbx"
    // is converted into a scene whose root is named after the file, its
    // textures found as `options` say, and matched by names; any other
    // extension fails with NotSupported ("Unsupported model resource
    // format: obj"), the file unopened.
    static kelvane_core::task::Task<std::expected<Model, ModelLoadError>> load(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io,
        std::shared_ptr<script::SerializationContext> serialization_context,
        std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
        kelvane_resource::ResourceManager resource_manager, ModelImportOptions options = {});
};

using ModelResource = kelvane_resource::Resource<Model>;

}  // namespace kelvane_impl::resource::model
