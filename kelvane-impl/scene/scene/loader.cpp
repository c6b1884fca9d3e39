#include "kelvane-impl/scene/scene/loader.hpp"

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::task::Task;

namespace loader_reading {

std::expected<Scene, kv::VisitError> read_unguarded(
    std::span<const std::uint8_t> bytes, std::shared_ptr<script::SerializationContext> serialization_context,
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
    const kelvane_resource::ResourceManager& resource_manager) {
    auto visitor = kv::Visitor::load_from_memory(bytes);
    if (!visitor) return std::unexpected(std::move(visitor.error()));
    if (!visitor->is_reading()) return std::unexpected(kv::VisitError::user("Visitor must be in read mode!"));
    visitor->blackboard.register_object(std::move(serialization_context));
    visitor->blackboard.register_object(std::move(dyn_type_constructors));
    visitor->blackboard.register_object(
        std::make_shared<kelvane_resource::ResourceManager>(resource_manager));
    Scene scene;
    if (auto r = scene.visit(*visitor); !r) return std::unexpected(std::move(r.error()));
    return scene;
}

}  // namespace loader_reading

std::expected<Scene, kv::VisitError> read_scene(
    std::span<const std::uint8_t> bytes, std::shared_ptr<script::SerializationContext> serialization_context,
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
    const kelvane_resource::ResourceManager& resource_manager) {
    // A file's counts and sizes drive what its reading allocates. Those that
    // are checked are refused in their own words; whatever still asks for
    // more memory than there is fails this file's load, not the program.
    try {
        return loader_reading::read_unguarded(bytes, std::move(serialization_context),
                                              std::move(dyn_type_constructors), resource_manager);
    } catch (const std::bad_alloc&) {
        return std::unexpected(
            kv::VisitError::user("The scene asks for more memory than there is to read it."));
    } catch (const std::length_error&) {
        return std::unexpected(
            kv::VisitError::user("The scene asks for more memory than there is to read it."));
    }
}

Task<std::expected<SceneLoader, kv::VisitError>> SceneLoader::from_file(
    std::filesystem::path path, std::shared_ptr<kelvane_resource::ResourceIo> io,
    std::shared_ptr<script::SerializationContext> serialization_context,
    std::shared_ptr<kelvane_core::dyntype::DynTypeConstructorContainer> dyn_type_constructors,
    kelvane_resource::ResourceManager resource_manager) {
    // Resource references are tied to their files through the registry: read
    // before it is there, every reference would be taken for a new file.
    if (!resource_manager.registry_is_loaded())
        co_return std::unexpected(kv::VisitError::user(
            fmt::format("Unable to load a scene from {} path, because the resource registry isn't loaded!",
                        path.string())));
    auto bytes = co_await io->load_file(path);
    if (!bytes)
        co_return std::unexpected(kv::VisitError(kv::errors::FileLoadError{std::move(bytes.error())}));
    auto scene = read_scene(*bytes, std::move(serialization_context), std::move(dyn_type_constructors),
                            resource_manager);
    if (!scene) co_return std::unexpected(std::move(scene.error()));
    co_return SceneLoader(std::move(*scene), std::move(path), std::move(resource_manager));
}

std::vector<kelvane_resource::UntypedResource> resources_at_path(
    const kelvane_resource::ResourceSet& resources, const kelvane_resource::ResourceManager& manager,
    const std::filesystem::path& path) {
    std::vector<kelvane_resource::UntypedResource> found;
    for (const kelvane_resource::UntypedResource& resource : resources) {
        const kelvane_resource::Uuid uuid = resource.resource_uuid();
        std::optional<std::filesystem::path> registered;
        {
            auto state = manager.state();
            registered = state->registry()->safe_lock()->uuid_to_path(uuid);
        }
        if (registered && kelvane_resource::paths_equal(*registered, path)) found.push_back(resource);
    }
    return found;
}

namespace {

Task<Scene> finish_loading(SceneLoader loader) {
    Log::writeln(MessageKind::Information,
                 "SceneLoader::finish() - Collecting resources used by the scene...");
    kelvane_resource::ResourceSet used;
    kelvane_resource::collect_used_resources(kelvane_core::reflect::Ref::of(loader.scene), used);
    for (const auto& own : resources_at_path(used, loader.resource_manager, loader.path)) used.erase(own);
    Log::writeln(
        MessageKind::Information,
        fmt::format("SceneLoader::finish() - {} resources collected. Waiting them to load...", used.size()));
    // A resource that failed stays failed in the scene; the scene itself loads.
    for (const kelvane_resource::UntypedResource& resource : used) {
        auto waited = co_await resource.wait();
        if (!waited)
            Log::writeln(MessageKind::Error,
                         fmt::format("Scene resource loading error: {}", waited.error().debug()));
    }
    Log::writeln(MessageKind::Information,
                 fmt::format("SceneLoader::finish() - All {} resources have finished loading.", used.size()));
    if (const auto& sky_box = *loader.scene.sky_box) {
        for (const std::optional<TextureResource>* face : sky_box->faces()) {
            if (*face) (void)co_await (*face)->untyped.wait();
        }
    }
    loader.scene.resolve();
    co_return std::move(loader.scene);
}

}  // namespace

Task<Scene> SceneLoader::finish() && {
    return finish_loading(std::move(*this));
}

}  // namespace kelvane_impl::scene
