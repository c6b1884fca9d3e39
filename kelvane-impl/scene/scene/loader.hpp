#pragma once
// Reading a scene file (the engine's native "vzs" scenes and the models
// stored as them) in two steps:
//
//   auto loader = co_await SceneLoader::from_file(path, io, context, dyn_types, manager);
//   if (!loader) ...                                   // a VisitError
//   Scene scene = co_await std::move(*loader).finish();
//
// `from_file` refuses to read before the resource registry is loaded ("Unable
// to load a scene from data/a.vzs path, because the resource registry isn't
// loaded!"), reads the file through the io (a failure is the visitor's
// FileLoadError), accepts either visitor form, puts the serialization
// context, the dynamic-type constructors and the resource manager on the
// reading visitor's blackboard, and reads the region "Scene" into an empty
// scene.
//
// `finish` collects every resource the scene uses, leaves out the file's own
// resource (a scene that names itself must not wait on its own load), waits
// until every other one has finished loading, logs a failure of each as an
// error and goes on, waits for the sky box's faces, and then resolves the
// scene against its models. It logs, as information,
// "SceneLoader::finish() - Collecting resources used by the scene...",
// "SceneLoader::finish() - {n} resources collected. Waiting them to load..."
// and "SceneLoader::finish() - All {n} resources have finished loading.".

#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "kelvane-core/dyntype/dyntype.hpp"
#include "kelvane-core/task/task.hpp"
#include "kelvane-core/visitor/error.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-resource/collect.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene {

// The scene held by a scene file's bytes, as `from_file` reads it once the
// bytes are in. A file whose reading runs out of memory is refused like any
// other broken file, with its own sentence.
std::expected<Scene, kelvane_core::visitor::VisitError> read_scene(
    std::span<const std::uint8_t> bytes, std::shared_ptr<script::SerializationContext> serialization_context,
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
    const kelvane_resource::ResourceManager& resource_manager);

class SceneLoader {
public:
    SceneLoader(Scene scene, std::filesystem::path path, kelvane_resource::ResourceManager resource_manager)
        : scene(std::move(scene)), path(std::move(path)), resource_manager(std::move(resource_manager)) {}

    static kelvane_core::task::Task<std::expected<SceneLoader, kelvane_core::visitor::VisitError>> from_file(
        std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io,
        std::shared_ptr<script::SerializationContext> serialization_context,
        std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
        kelvane_resource::ResourceManager resource_manager);

    // Takes the loader: the scene is handed out once.
    kelvane_core::task::Task<Scene> finish() &&;

    Scene scene;
    std::filesystem::path path;
    kelvane_resource::ResourceManager resource_manager;
};

// The resources of `resources`, in the set's order, that the registry lists
// under `path` (compared component by component): the file's own resource.
// Each header is locked only to read its UUID; the manager's state and then
// its registry are locked for the look-up and let go before the next one.
std::vector<kelvane_resource::UntypedResource> resources_at_path(
    const kelvane_resource::ResourceSet& resources, const kelvane_resource::ResourceManager& manager,
    const std::filesystem::path& path);

}  // namespace kelvane_impl::scene
