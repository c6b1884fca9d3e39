#pragma once
// The resource manager. A request by path gives a handle at once; the file
// is loaded on the engine's task pool by the first loader that supports its
// extension, the result is installed in the shared header (waking every
// waiting task) and announced to subscribers. The manager keeps what it
// loaded until 60 seconds of updates have passed with nobody else holding
// it. With a watcher on, files written or moved into place are reloaded.
//
// Locks: the manager's state first, then the registry, the loaders or the
// broadcaster; the registry before a header. A loading task never takes the
// manager's lock and holds nothing while its loader works.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/builtin.hpp"
#include "kelvane-resource/constructor.hpp"
#include "kelvane-resource/event.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/registry.hpp"
#include "kelvane-resource/untyped.hpp"
#include "kelvane-resource/watcher.hpp"

namespace kelvane_resource {

struct TimedEntry {
    UntypedResource value;
    float time_to_live = 60.0f;
};

inline constexpr float resource_time_to_live = 60.0f;

class ResourceManagerState {
public:
    ResourceManagerState(std::shared_ptr<kelvane_core::task::TaskPool> task_pool,
                         std::shared_ptr<ResourceIo> io, std::filesystem::path registry_path);
    ~ResourceManagerState();
    ResourceManagerState(const ResourceManagerState&) = delete;
    ResourceManagerState& operator=(const ResourceManagerState&) = delete;

    // A built-in under an equal path, else the canonical path's resource
    // (known, or new and loading). A path the io refuses to make canonical
    // gives a handle in the load-error state with the refusal, not kept.
    UntypedResource request(const std::filesystem::path& path);
    std::optional<UntypedResource> find_by_resource_path(const std::filesystem::path& path) const;
    UntypedResource find_or_load(std::filesystem::path path);
    // Ties a handle read from a saved file to the manager's own.
    void request_resource(UntypedResource& resource);
    void add_resource_and_notify(UntypedResource resource);
    // The registered path of the UUID, else the id of a built-in with it.
    std::optional<std::filesystem::path> uuid_to_resource_path(Uuid uuid) const;
    void spawn_loading_task(UntypedResource resource, bool reload);
    void reload_resource(UntypedResource resource);
    bool try_reload_resource_from_path(const std::filesystem::path& path);
    // Drains the watcher, then counts down the resources nobody else holds.
    void update(float dt);

    void add_loader(std::shared_ptr<ResourceLoader> loader) {
        loaders_->safe_lock()->push(std::move(loader));
    }
    template <ResourceDataType T>
    void register_built_in(const BuiltInResource<T>& builtin) {
        built_in_resources.add(builtin);
    }
    // Watches `root` and reloads files written or moved into place under it.
    common::Result<void> enable_watcher(const std::filesystem::path& root);

    const std::vector<TimedEntry>& resources() const { return resources_; }
    const SharedLoaders& loaders() const { return loaders_; }
    const SharedRegistry& registry() const { return registry_; }
    const std::shared_ptr<ResourceIo>& resource_io() const { return io_; }
    // Every file operation started from now on goes to `io`; loads under way
    // finish with the access they began with.
    void set_resource_io(std::shared_ptr<ResourceIo> io) { io_ = std::move(io); }
    const std::shared_ptr<kelvane_core::sync::Mutex<ResourceConstructorContainer>>& constructors() const {
        return constructors_;
    }
    const std::shared_ptr<kelvane_core::task::TaskPool>& task_pool() const { return task_pool_; }

    ResourceEventBroadcaster event_broadcaster;
    BuiltInResourcesContainer built_in_resources;

private:
    std::vector<TimedEntry> resources_;
    // Where each tracked resource's UUID stands in `resources_`.
    kelvane_core::hash::HashMap<Uuid, std::size_t> by_uuid_;
    std::shared_ptr<ResourceIo> io_;
    SharedRegistry registry_;
    SharedLoaders loaders_;
    std::shared_ptr<kelvane_core::sync::Mutex<ResourceConstructorContainer>> constructors_;
    std::shared_ptr<kelvane_core::task::TaskPool> task_pool_;
    std::unique_ptr<FileSystemWatcher> watcher_;
};

class ResourceManager {
public:
    explicit ResourceManager(std::shared_ptr<kelvane_core::task::TaskPool> task_pool,
                             std::shared_ptr<ResourceIo> io = std::make_shared<FsResourceIo>(),
                             std::filesystem::path registry_path = "data/resources.registry");

    kelvane_core::sync::Mutex<ResourceManagerState>::MutexGuard state() const { return state_->safe_lock(); }
    // The state when it can be had within `limit`, else none.
    std::optional<kelvane_core::sync::Mutex<ResourceManagerState>::MutexGuard> try_state_for(
        std::chrono::nanoseconds limit) const {
        return state_->try_safe_lock_for(limit);
    }

    UntypedResource request_untyped(const std::filesystem::path& path) const {
        return state()->request(path);
    }
    template <ResourceDataType T>
    Resource<T> request(const std::filesystem::path& path) const {
        return Resource<T>(request_untyped(path));
    }
    void update(float dt) const { state()->update(dt); }

    // Scans the registry file's folder and installs the result. The state
    // lock is taken only to copy what the scan needs and to install what it
    // found, so other threads go on meanwhile; until the first scan has
    // finished the registry does not count as loaded (a later scan keeps the
    // old table and flag until it installs). Does nothing with an io that
    // cannot read folders or write. Runs the scan on the calling thread.
    void update_or_load_registry() const;
    bool registry_is_loaded() const { return state()->registry()->safe_lock()->is_loaded(); }
    bool operator==(const ResourceManager& other) const { return state_ == other.state_; }

private:
    std::shared_ptr<kelvane_core::sync::Mutex<ResourceManagerState>> state_;
};

}  // namespace kelvane_resource
