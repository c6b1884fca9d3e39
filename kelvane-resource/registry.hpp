#pragma once
// The resource registry: which file each external resource's UUID names,
// ordered by UUID, and the shared flag that says it has been built. At start
// the engine scans the data folder: every file that a loader supports gets a
// lasting UUID in a metadata file beside it, and the table is written to the
// registry file for reference (never read back). Requests of a path the
// table does not hold register the path under a new UUID and save the table
// at once.

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/sync/mutex.hpp"
#include "kelvane-resource/io.hpp"
#include "kelvane-resource/loader.hpp"
#include "kelvane-resource/state.hpp"

namespace kelvane_resource {

using RegistryMap = std::map<Uuid, std::filesystem::path>;

class ResourceRegistry {
public:
    ResourceRegistry(std::filesystem::path path, std::shared_ptr<ResourceIo> io)
        : path_(std::move(path)), io_(std::move(io)), loaded_(std::make_shared<std::atomic<bool>>(false)) {}

    const RegistryMap& paths() const { return paths_; }
    std::optional<std::filesystem::path> uuid_to_path(Uuid uuid) const;
    // The first UUID (in UUID order) whose path equals `path` component by
    // component.
    std::optional<Uuid> path_to_uuid(const std::filesystem::path& path) const;

    // Registers the pair, logs it and saves the table when it changed.
    // Returns whether it changed. An empty path stops the program.
    bool register_path(Uuid uuid, std::filesystem::path path);
    // Replaces the whole table; nothing is logged or saved.
    void set_paths(RegistryMap paths) {
        paths_ = std::move(paths);
        by_path_dirty_ = true;
    }

    // Installs a scan's result. Entries registered since `before` was copied
    // (requests made while the scan ran) and unknown to the scan are kept.
    // Logs each new or moved entry, saves the table when it changed or the
    // file is missing, and marks the registry loaded.
    void install_scan(RegistryMap scanned, const RegistryMap& before);

    // Writes the table to the registry file (atomically) when the io can
    // write, creating its folder first; failures are logged.
    void save_sync() const;
    // The registry file's text: "{}" when empty, else one
    // "    \"uuid\": \"path\"," line per entry between "{" and "}". Fails for
    // a path that is not UTF-8.
    FileResult<std::string> render() const;

    bool is_loaded() const { return loaded_->load(); }
    void set_loaded(bool loaded) const { loaded_->store(loaded); }
    const std::shared_ptr<std::atomic<bool>>& loaded_flag() const { return loaded_; }
    const std::filesystem::path& path() const { return path_; }
    const std::shared_ptr<ResourceIo>& io() const { return io_; }
    const std::vector<std::filesystem::path>& excluded_folders() const { return excluded_; }
    void set_excluded_folders(std::vector<std::filesystem::path> folders) { excluded_ = std::move(folders); }

    // Everything below `root` that a loader supports, by UUID: the metadata
    // file of each is read, or made with a new UUID when it is missing or
    // unreadable (an unreadable one is kept aside as "….meta.bak" first).
    // Each real folder is entered once, so links that loop end; entries whose
    // real location lies outside `root` are skipped with a warning.
    static Task<RegistryMap> scan(SharedLoaders loaders, std::filesystem::path root,
                                  std::shared_ptr<ResourceIo> io,
                                  std::vector<std::filesystem::path> excluded);

    // The folder a registry file at `registry_path` scans: its parent, or "."
    // when it has none at all.
    static std::filesystem::path scan_root(const std::filesystem::path& registry_path);

private:
    std::filesystem::path path_;
    std::shared_ptr<ResourceIo> io_;
    RegistryMap paths_;
    std::vector<std::filesystem::path> excluded_;
    std::shared_ptr<std::atomic<bool>> loaded_;
    // Normalised path → the first UUID registered under it; rebuilt when an
    // entry changed its path or went away.
    mutable kelvane_core::hash::HashMap<std::string, Uuid> by_path_;
    mutable bool by_path_dirty_ = false;
};

using SharedRegistry = std::shared_ptr<kelvane_core::sync::Mutex<ResourceRegistry>>;

}  // namespace kelvane_resource
