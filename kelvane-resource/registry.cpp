#include "kelvane-resource/registry.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/ron/ron.hpp"
#include "kelvane-core/task/task_pool.hpp"
#include "kelvane-resource/metadata.hpp"

namespace kelvane_resource {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
namespace fs = std::filesystem;

namespace {

std::string quoted_path(const fs::path& path) {
    return common::debug_quoted(path.string());
}

bool maps_equal(const RegistryMap& a, const RegistryMap& b) {
    if (a.size() != b.size()) return false;
    return std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
        return x.first == y.first && paths_equal(x.second, y.second);
    });
}

// Whether `path` is `root` or lies below it (both normalised keys).
bool is_within(const std::string& path, const std::string& root) {
    if (root.empty() || root == ".") return !path.starts_with("..") && !path.starts_with("/");
    return path == root ||
           (path.starts_with(root) && path.size() > root.size() && path[root.size()] == '/') ||
           (root == "/" && path.starts_with("/"));
}

// Keeps an unreadable metadata file aside as "<name>.bak", "<name>.bak.1" ...
// Returns where it went, or the reason it could not be kept.
Task<FileResult<fs::path>> keep_aside(fs::path metadata, std::shared_ptr<ResourceIo> io) {
    fs::path backup = append_extension(metadata, "bak");
    for (int i = 1; io->exists_sync(backup); ++i) {
        if (i > 1000)
            co_return std::unexpected(kelvane_core::io::FileError::custom("Every backup name is taken."));
        backup = append_extension(metadata, fmt::format("bak.{}", i));
    }
    auto moved = co_await io->move_file(metadata, backup);
    if (!moved) co_return std::unexpected(moved.error());
    co_return backup;
}

// The UUID of one supported resource: from its metadata file, or new (and
// saved) when that cannot be read.
Task<Uuid> resource_uuid(fs::path resource, std::shared_ptr<ResourceIo> io) {
    const fs::path metadata_path = append_extension(resource, "meta");
    auto bytes = co_await io->load_file(metadata_path);
    std::string reason;
    if (bytes) {
        auto metadata = ResourceMetadata::from_text(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        if (metadata) co_return metadata->resource_id;
        reason = fmt::format("Unable to deserialize the resource metadata. Reason: {}",
                             metadata.error().to_string());
    } else {
        reason = bytes.error().to_string();
    }
    Log::writeln_lines(
        MessageKind::Warning,
        {fmt::format("Unable to load metadata for {} resource. Reason: {}.", quoted_path(resource), reason),
         "                            The metadata file will be added/recreated, do **NOT** delete it!",
         "                            Add it to the version control!"});
    const Uuid uuid = Uuid::new_v4();
    // A file that is there but unreadable may be a hand edit gone wrong: it
    // is kept aside, and never overwritten when that fails.
    if (io->exists_sync(metadata_path)) {
        auto kept = co_await keep_aside(metadata_path, io);
        if (!kept) {
            Log::writeln(
                MessageKind::Warning,
                fmt::format("The unreadable metadata file {} could not be kept aside, so it is left as it "
                            "is. Reason: {}",
                            quoted_path(metadata_path), kept.error().to_string()));
            co_return uuid;
        }
        Log::writeln(MessageKind::Warning,
                     fmt::format("The unreadable metadata file was kept as {}.", quoted_path(*kept)));
    }
    auto saved = co_await ResourceMetadata{uuid}.save_async(metadata_path, io);
    if (!saved)
        Log::writeln(MessageKind::Warning, fmt::format("Unable to save resource {} metadata. Reason: {}",
                                                       quoted_path(resource), saved.error().to_string()));
    co_return uuid;
}

}  // namespace

std::optional<fs::path> ResourceRegistry::uuid_to_path(Uuid uuid) const {
    auto found = paths_.find(uuid);
    if (found == paths_.end()) return std::nullopt;
    return found->second;
}

std::optional<Uuid> ResourceRegistry::path_to_uuid(const fs::path& path) const {
    if (by_path_dirty_) {
        by_path_.clear();
        for (const auto& [uuid, known] : paths_) by_path_.try_emplace(normalized_path_key(known), uuid);
        by_path_dirty_ = false;
    }
    auto found = by_path_.find(normalized_path_key(path));
    if (found == by_path_.end()) return std::nullopt;
    return found->second;
}

bool ResourceRegistry::register_path(Uuid uuid, fs::path path) {
    if (path.empty()) common::panic("Registering empty path.");
    auto found = paths_.find(uuid);
    if (found == paths_.end()) {
        Log::writeln(MessageKind::Information, fmt::format("Registered: {} -> {}", uuid, quoted_path(path)));
        if (!by_path_dirty_) {
            auto [at, fresh] = by_path_.try_emplace(normalized_path_key(path), uuid);
            if (!fresh && uuid < at->second) at->second = uuid;
        }
        paths_.emplace(uuid, std::move(path));
    } else if (found->second != path) {
        Log::writeln(MessageKind::Information,
                     fmt::format("Registry update: {} -> {}", uuid, quoted_path(path)));
        found->second = std::move(path);
        by_path_dirty_ = true;
    } else {
        return false;
    }
    save_sync();
    return true;
}

void ResourceRegistry::install_scan(RegistryMap scanned, const RegistryMap& before) {
    for (const auto& [uuid, path] : paths_)
        if (!before.contains(uuid) && !scanned.contains(uuid)) scanned.emplace(uuid, path);
    if (!maps_equal(scanned, paths_)) {
        for (const auto& [uuid, path] : scanned) {
            auto known = paths_.find(uuid);
            if (known == paths_.end() || !paths_equal(known->second, path))
                Log::writeln(MessageKind::Information, fmt::format("Resource {} was registered with {} UUID.",
                                                                   quoted_path(path), uuid));
        }
        set_paths(std::move(scanned));
        // At every start the table is new to this manager; a file that
        // already says the same is left alone.
        const auto text = render();
        const auto current = io_ ? kelvane_core::task::block_on(io_->load_file(path_)) : FileResult<Bytes>{};
        const bool same =
            text && current &&
            std::string_view(reinterpret_cast<const char*>(current->data()), current->size()) == *text;
        if (!same) save_sync();
    }
    if (io_ && !io_->exists_sync(path_)) save_sync();
    set_loaded(true);
    Log::writeln(MessageKind::Information, "Resource registry finished loading.");
}

FileResult<std::string> ResourceRegistry::render() const {
    kelvane_core::ron::Writer writer;
    if (!writer.begin_map(paths_.empty())) return std::unexpected(FileError::custom("Too deep."));
    if (paths_.empty()) return writer.take();
    for (const auto& [uuid, path] : paths_) {
        writer.begin_entry();
        (void)writer.string(uuid.to_string());
        writer.raw(": ");
        if (!writer.string(path.string()))
            return std::unexpected(FileError::custom(
                "Unable to serialize resource registry! Reason: path contains invalid UTF-8 characters"));
        writer.end_value();
    }
    writer.end_map();
    return writer.take();
}

void ResourceRegistry::save_sync() const {
    if (!io_ || !io_->can_write()) return;
    if (path_.has_parent_path() && !io_->exists_sync(path_.parent_path())) {
        if (auto made = io_->create_dir_all_sync(path_.parent_path()); !made)
            Log::writeln(MessageKind::Error,
                         fmt::format("Operation failed! Reason: {}", made.error().to_string()));
    }
    auto text = render();
    FileResult<void> written;
    if (text) {
        written = io_->write_file_sync(
            path_, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
    } else {
        written = std::unexpected(text.error());
    }
    if (written)
        Log::writeln(MessageKind::Information,
                     fmt::format("The registry was successfully saved to {}!", path_.string()));
    else
        Log::writeln(MessageKind::Error,
                     fmt::format("Unable to write the resource registry at the {} path! Reason: {}",
                                 path_.string(), written.error().debug()));
}

fs::path ResourceRegistry::scan_root(const fs::path& registry_path) {
    if (registry_path.empty() || registry_path == registry_path.root_path()) return ".";
    return registry_path.parent_path();
}

Task<RegistryMap> ResourceRegistry::scan(SharedLoaders loaders, fs::path root, std::shared_ptr<ResourceIo> io,
                                         std::vector<fs::path> excluded) {
    Log::writeln(MessageKind::Information,
                 fmt::format("Scanning {} folder for supported resources...", root.string()));
    RegistryMap found;
    auto listing = co_await io->read_directory(root);
    if (!listing) co_return found;
    std::vector<fs::path> stack = std::move(*listing);

    const auto real_root = io->real_path(root);
    const std::string root_key = normalized_path_key(real_root ? *real_root : root);
    std::unordered_set<std::string> entered{root_key};

    while (!stack.empty()) {
        const fs::path listed = std::move(stack.back());
        stack.pop_back();
        auto canonical = io->canonicalize_path(listed);
        if (!canonical) {
            Log::writeln(
                MessageKind::Warning,
                fmt::format(
                    "Unable to make relative path from {} path! The resource won't be included in the "
                    "registry! Reason: {}",
                    quoted_path(listed), canonical.error().debug()));
            continue;
        }
        const fs::path& path = *canonical;
        if (std::ranges::any_of(excluded, [&](const fs::path& folder) { return paths_equal(folder, path); }))
            continue;

        // Links may lead anywhere: what lies outside the scanned folder is
        // not the game's data, and a folder reached twice is entered once.
        auto real = io->real_path(path);
        if (!real) continue;
        const std::string real_key = normalized_path_key(*real);
        if (!is_within(real_key, root_key)) {
            Log::writeln(MessageKind::Warning,
                         fmt::format("Resource scan skipped {}: it leads outside the {} folder, to {}.",
                                     quoted_path(path), root.string(), quoted_path(*real)));
            continue;
        }
        if (co_await io->is_dir(path)) {
            if (!entered.insert(real_key).second) continue;
            auto entries = co_await io->read_directory(path);
            if (entries) stack.insert(stack.end(), entries->begin(), entries->end());
            continue;
        }

        const auto extension = path_extension(path);
        if (!extension || !common::is_utf8(*extension)) continue;
        if (!loaders->safe_lock()->supports(*extension)) continue;

        const Uuid uuid = co_await resource_uuid(path, io);
        auto [at, fresh] = found.try_emplace(uuid, path);
        if (!fresh) {
            Log::writeln(MessageKind::Warning, fmt::format("Resource UUID collision between {} and {}",
                                                           quoted_path(path), quoted_path(at->second)));
            at->second = path;
        }
    }
    co_return found;
}

}  // namespace kelvane_resource
