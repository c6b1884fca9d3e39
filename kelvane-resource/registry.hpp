#pragma once
// The resource registry: which file each external resource's UUID names,
// ordered by UUID, and the shared flag that says it has been read or
// rebuilt. Requests of a path it does not hold register the path under a
// new UUID and save the table at once.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/state.hpp"

namespace kelvane_resource {

class ResourceRegistry {
public:
    ResourceRegistry(std::filesystem::path path, std::shared_ptr<ResourceIo> io)
        : path_(std::move(path)), io_(std::move(io)), loaded_(std::make_shared<std::atomic<bool>>(false)) {}

    const std::map<Uuid, std::filesystem::path>& paths() const { return paths_; }
    std::optional<std::filesystem::path> uuid_to_path(Uuid uuid) const;
    // The first UUID (in UUID order) whose path equals `path` component by
    // component.
    std::optional<Uuid> path_to_uuid(const std::filesystem::path& path) const;

    // Registers the pair, logs it and saves the table when it changed.
    // Returns whether it changed. An empty path stops the program.
    bool register_path(Uuid uuid, std::filesystem::path path);

    // Replaces the whole table (the start-up scan's result); nothing is
    // logged or saved.
    void set_paths(std::map<Uuid, std::filesystem::path> paths) {
        paths_ = std::move(paths);
        by_path_dirty_ = true;
    }

    // Writes the table to the registry file when the io can write; failures
    // are logged.
    void save_sync() const;
    // The table's text: "{}" when empty, else one "    \"uuid\": \"path\","
    // line per entry between "{" and "}".
    std::string render() const;

    bool is_loaded() const { return loaded_->load(); }
    void set_loaded(bool loaded) const { loaded_->store(loaded); }
    const std::shared_ptr<std::atomic<bool>>& loaded_flag() const { return loaded_; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<ResourceIo> io_;
    std::map<Uuid, std::filesystem::path> paths_;
    // Normalised path → the first UUID registered under it; rebuilt when an
    // entry changed its path or went away.
    mutable kelvane_core::hash::HashMap<std::string, Uuid> by_path_;
    mutable bool by_path_dirty_ = false;
    std::shared_ptr<std::atomic<bool>> loaded_;
};

using SharedRegistry = std::shared_ptr<kelvane_core::sync::Mutex<ResourceRegistry>>;

}  // namespace kelvane_resource
