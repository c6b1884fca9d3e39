#include "kelvane-resource/manager.hpp"

#include <new>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/task/task_pool.hpp"

namespace kelvane_resource {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_core::task::Task;

namespace {

std::string quoted(const std::filesystem::path& path) {
    return common::debug_quoted(path.string());
}

// Owned by a loading task: a task that is dropped before its load ended
// (the pool went away) leaves its resource failed, never Pending.
struct LoadGuard {
    UntypedResource resource;
    bool done = false;

    explicit LoadGuard(UntypedResource r) : resource(std::move(r)) {}
    LoadGuard(LoadGuard&& other) noexcept : resource(other.resource), done(std::exchange(other.done, true)) {}
    LoadGuard& operator=(LoadGuard&&) = delete;
    ~LoadGuard() {
        if (done) return;
        auto header = resource.lock();
        if (header->state.is_loading())
            header->state.commit(ResourceState::load_error(
                {},
                LoadError::text("The resource manager was dropped before the resource finished loading.")));
    }
};

Task<void> loading_task(LoadGuard guard, bool reload, SharedRegistry registry, SharedLoaders loaders,
                        ResourceEventBroadcaster events, std::shared_ptr<ResourceIo> io) {
    const UntypedResource resource = guard.resource;
    std::optional<std::filesystem::path> path;
    Uuid uuid;
    {
        auto table = registry->safe_lock();
        uuid = resource.resource_uuid();
        path = table->uuid_to_path(uuid);
    }
    if (!path) {
        guard.done = true;
        resource.commit_error(
            {}, fmt::format("Resource {} failed to load. The path was not found in the registry!", uuid));
        co_return;
    }
    std::shared_ptr<ResourceLoader> loader;
    {
        auto list = loaders->safe_lock();
        if (auto extension = path_extension(*path)) loader = list->find(*extension);
    }
    if (!loader) {
        guard.done = true;
        resource.commit_error(*path,
                              fmt::format("There's no resource loader for {} resource!", quoted(*path)));
        co_return;
    }
    // A file whose sizes ask for more memory than there is fails its own
    // load; the loading worker and the program go on.
    std::optional<LoadResult> loaded;
    try {
        loaded.emplace(co_await loader->load(*path, io));
    } catch (const std::bad_alloc&) {
        loaded.emplace(std::unexpected(LoadError::text("The resource needs more memory than there is.")));
    } catch (const std::length_error&) {
        loaded.emplace(std::unexpected(LoadError::text("The resource needs more memory than there is.")));
    }
    LoadResult result = std::move(*loaded);
    guard.done = true;
    if (!result) {
        if (!reload) {
            Log::writeln(MessageKind::Information, fmt::format("Resource {} failed to load. Reason: {}",
                                                               quoted(*path), result.error().display()));
            resource.commit_error(*path, result.error());
        } else if (resource.is_ok()) {
            Log::writeln(MessageKind::Information,
                         fmt::format("Resource {} failed to reload, keeping the existing version. Reason: {}",
                                     quoted(*path), result.error().display()));
        } else {
            Log::writeln(MessageKind::Information, fmt::format("Resource {} failed to reload. Reason: {}",
                                                               quoted(*path), result.error().display()));
            resource.commit_error(*path, result.error());
        }
        co_return;
    }
    {
        auto header = resource.lock();
        if (header->kind != ResourceKind::External)
            common::panic("assertion failed: header.kind.is_external()");
        header->state.commit(ResourceState::ok(std::move(*result)));
    }
    if (reload)
        events.broadcast(ResourceEvent{ResourceEvent::Reloaded{resource}});
    else
        events.broadcast(ResourceEvent{ResourceEvent::Loaded{resource}});
    Log::writeln(MessageKind::Information,
                 fmt::format("Resource {} was loaded successfully!", path->string()));
}

}  // namespace

ResourceManagerState::ResourceManagerState(std::shared_ptr<kelvane_core::task::TaskPool> task_pool,
                                           std::shared_ptr<ResourceIo> io,
                                           std::filesystem::path registry_path)
    : io_(std::move(io)),
      registry_(std::make_shared<kelvane_core::sync::Mutex<ResourceRegistry>>(
          ResourceRegistry(std::move(registry_path), io_))),
      loaders_(std::make_shared<kelvane_core::sync::Mutex<ResourceLoadersContainer>>()),
      constructors_(std::make_shared<kelvane_core::sync::Mutex<ResourceConstructorContainer>>()),
      task_pool_(std::move(task_pool)) {}

ResourceManagerState::~ResourceManagerState() {
    // The watcher's thread first, then the pool's: unfinished loads end
    // failed when their tasks are dropped.
    watcher_.reset();
    task_pool_.reset();
}

UntypedResource ResourceManagerState::request(const std::filesystem::path& path) {
    if (const auto* builtin = built_in_resources.find(path)) return builtin->resource;
    auto canonical = io_->canonicalize_path(path);
    if (!canonical)
        return UntypedResource::new_load_error(path, LoadError::text(canonical.error().to_string()));
    return find_or_load(std::move(*canonical));
}

std::optional<UntypedResource> ResourceManagerState::find_by_resource_path(
    const std::filesystem::path& path) const {
    const auto uuid = registry_->safe_lock()->path_to_uuid(path);
    if (!uuid) return std::nullopt;
    auto found = by_uuid_.find(*uuid);
    if (found == by_uuid_.end()) return std::nullopt;
    return resources_[found->second].value;
}

UntypedResource ResourceManagerState::find_or_load(std::filesystem::path path) {
    if (auto known = find_by_resource_path(path)) return *known;
    Uuid uuid;
    {
        auto table = registry_->safe_lock();
        if (auto found = table->path_to_uuid(path)) {
            uuid = *found;
        } else {
            const auto extension = path_extension(path);
            const bool supported = extension && loaders_->safe_lock()->supports(*extension);
            if (!supported)
                return UntypedResource::new_load_error(
                    path, LoadError::text(fmt::format(
                              "Unable to load resource {} because it is not supported!", path.string())));
            uuid = Uuid::new_v4();
            table->register_path(uuid, path);
        }
    }
    UntypedResource resource = UntypedResource::new_pending(uuid, ResourceKind::External);
    add_resource_and_notify(resource);
    spawn_loading_task(resource, false);
    return resource;
}

void ResourceManagerState::request_resource(UntypedResource& resource) {
    const Uuid uuid = resource.resource_uuid();
    if (auto known = by_uuid_.find(uuid); known != by_uuid_.end()) {
        resource = resources_[known->second].value;
        bool restart = false;
        {
            auto header = resource.lock();
            if (header->state.is_unloaded()) {
                header->state.make_pending();
                restart = true;
            }
        }
        if (restart) spawn_loading_task(resource, false);
        return;
    }
    if (const auto* builtin = built_in_resources.find_by_uuid(uuid)) {
        resource = builtin->resource;
        return;
    }
    bool load = false;
    {
        auto header = resource.lock();
        if (!header->state.is_ok() && header->kind == ResourceKind::External) {
            header->state.make_pending();
            load = true;
        }
    }
    add_resource_and_notify(resource);
    if (load) spawn_loading_task(resource, false);
}

void ResourceManagerState::add_resource_and_notify(UntypedResource resource) {
    event_broadcaster.broadcast(ResourceEvent{ResourceEvent::Added{resource}});
    by_uuid_.try_emplace(resource.resource_uuid(), resources_.size());
    resources_.push_back(TimedEntry{std::move(resource), resource_time_to_live});
}

void ResourceManagerState::spawn_loading_task(UntypedResource resource, bool reload) {
    if (!registry_->safe_lock()->is_loaded()) {
        resource.commit_error({}, std::string("The resource registry is unavailable!"));
        Log::writeln(MessageKind::Error, "The resource registry is unavailable!");
        return;
    }
    task_pool_->spawn(
        loading_task(LoadGuard(std::move(resource)), reload, registry_, loaders_, event_broadcaster, io_));
}

void ResourceManagerState::reload_resource(UntypedResource resource) {
    if (built_in_resources.is_built_in(resource)) return;
    {
        auto header = resource.lock();
        // Embedded data has no file to read again.
        if (header->kind != ResourceKind::External) return;
        if (header->state.is_loading()) return;
        if (!header->state.is_ok()) header->state.make_pending();
    }
    spawn_loading_task(std::move(resource), true);
}

bool ResourceManagerState::try_reload_resource_from_path(const std::filesystem::path& path) {
    const auto extension = path_extension(path);
    if (!extension || !loaders_->safe_lock()->supports(*extension)) return false;
    auto resource = find_by_resource_path(path);
    if (!resource || resource->is_loading()) return false;
    reload_resource(std::move(*resource));
    return true;
}

void ResourceManagerState::update(float dt) {
    if (watcher_) {
        while (auto changed = watcher_->try_recv()) {
            if (auto canonical = io_->canonicalize_path(*changed)) try_reload_resource_from_path(*canonical);
        }
    }
    std::vector<TimedEntry> kept;
    kept.reserve(resources_.size());
    for (auto& entry : resources_) {
        if (entry.value.use_count() > 1) {
            entry.time_to_live = resource_time_to_live;
            kept.push_back(std::move(entry));
            continue;
        }
        entry.time_to_live -= dt;
        if (entry.time_to_live > 0.0f) {
            kept.push_back(std::move(entry));
            continue;
        }
        auto table = registry_->safe_lock();
        if (auto path = table->uuid_to_path(entry.value.resource_uuid())) {
            Log::writeln(MessageKind::Information,
                         fmt::format("Resource {} destroyed because it is not used anymore!", quoted(*path)));
            event_broadcaster.broadcast(ResourceEvent{ResourceEvent::Removed{*path}});
        }
    }
    if (kept.size() != resources_.size()) {
        by_uuid_.clear();
        for (std::size_t i = 0; i < kept.size(); ++i) by_uuid_.try_emplace(kept[i].value.resource_uuid(), i);
    }
    resources_ = std::move(kept);
}

common::Result<void> ResourceManagerState::enable_watcher(const std::filesystem::path& root) {
    auto watcher = FileSystemWatcher::create(root);
    if (!watcher) return std::unexpected(watcher.error());
    watcher_ = std::move(*watcher);
    return {};
}

std::optional<std::filesystem::path> ResourceManagerState::uuid_to_resource_path(Uuid uuid) const {
    auto table = registry_->safe_lock();
    if (auto path = table->uuid_to_path(uuid)) return path;
    if (const auto* builtin = built_in_resources.find_by_uuid(uuid)) return builtin->id;
    return std::nullopt;
}

void ResourceManager::update_or_load_registry() const {
    SharedRegistry registry;
    SharedLoaders loaders;
    std::shared_ptr<ResourceIo> io;
    {
        auto resources = state();
        registry = resources->registry();
        loaders = resources->loaders();
        io = resources->resource_io();
    }
    std::vector<std::filesystem::path> excluded;
    std::filesystem::path root;
    RegistryMap before;
    {
        auto table = registry->safe_lock();
        excluded = table->excluded_folders();
        root = ResourceRegistry::scan_root(table->path());
        before = table->paths();
    }
    if (!io->can_read_directories() || !io->can_write()) return;
    RegistryMap scanned = kelvane_core::task::block_on(ResourceRegistry::scan(loaders, root, io, excluded));
    auto resources = state();
    registry->safe_lock()->install_scan(std::move(scanned), before);
}

ResourceManager::ResourceManager(std::shared_ptr<kelvane_core::task::TaskPool> task_pool,
                                 std::shared_ptr<ResourceIo> io, std::filesystem::path registry_path)
    : state_(std::make_shared<kelvane_core::sync::Mutex<ResourceManagerState>>(
          std::in_place, std::move(task_pool), std::move(io), std::move(registry_path))) {
    state()->registry()->safe_lock()->set_excluded_folders({"target", "build"});
}

}  // namespace kelvane_resource
