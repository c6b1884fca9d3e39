// `settings.json` in the settings folder: read once at start, written back
// at once in the current layout, and again whenever the settings change.
//
// A file that exists but cannot be used (unreadable, not UTF-8, not the
// settings) is the player's only copy of their choices: it is renamed to
// `settings.json.bad` before the defaults take its place. When even that
// rename fails, the file is left alone and nothing is written over it for
// the rest of the run.

#include <cstdint>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "client/content/config_dir.hpp"
#include "client/settings/game_settings.hpp"
#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"

namespace client::settings {
namespace {

// The log target of everything the settings write.
constexpr std::string_view LOG_TARGET = "velarkin_client::settings";
constexpr const char* SETTINGS_FILE = "settings.json";

// Settings files that could not be kept aside this run, with the reason.
struct HeldFiles {
    std::mutex lock;
    std::map<std::filesystem::path, std::string> reasons;
};

HeldFiles& held_files() {
    static HeldFiles held;
    return held;
}

std::optional<std::string> held_reason(const std::filesystem::path& path) {
    HeldFiles& held = held_files();
    std::lock_guard guard(held.lock);
    const auto found = held.reasons.find(path);
    if (found == held.reasons.end()) return std::nullopt;
    return found->second;
}

void hold(const std::filesystem::path& path, std::string reason) {
    HeldFiles& held = held_files();
    std::lock_guard guard(held.lock);
    held.reasons[path] = std::move(reason);
}

// The most a settings file may hold: every key, pad and wheel binding with
// the most decals a car may carry comes to tens of KiB, so only a file that
// is not the settings reaches this.
constexpr std::uint64_t SETTINGS_FILE_MAX_BYTES = std::uint64_t{16} << 20;

// The whole file; nothing when there is no file; the reason when something
// is there that cannot be read (a folder of that name, a named pipe, a
// device, no permission, a file past the bound).
common::Result<std::optional<std::string>> read_settings_file(const std::filesystem::path& path) {
    auto text = common::read_whole_text(path, SETTINGS_FILE_MAX_BYTES);
    if (!text) {
        if (common::is_missing_file(text.error())) return std::optional<std::string>();
        return std::unexpected(std::move(text.error()));
    }
    return std::optional<std::string>(std::move(*text));
}

}  // namespace

GameSettings GameSettings::load() {
    return load_from(content::config_dir());
}

GameSettings GameSettings::load_from(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / SETTINGS_FILE;
    const std::string shown = content::display_path(path);
    GameSettings taken;

    std::optional<std::string> problem;
    auto bytes = read_settings_file(path);
    if (!bytes) {
        problem = fmt::format("cannot be read ({})", bytes.error().message);
    } else if (*bytes) {
        if (!common::is_utf8(**bytes)) {
            problem = "is not UTF-8 text";
        } else if (auto read = from_json(**bytes); !read) {
            problem = fmt::format("does not parse ({})", read.error().message);
        } else {
            taken = std::move(*read);
        }
    }

    if (problem) {
        std::filesystem::path aside = path;
        aside += ".bad";
        std::error_code moved;
        std::filesystem::rename(path, aside, moved);
        if (!moved) {
            common::log::error(LOG_TARGET, "settings file {} {}, using defaults; it is kept as {}", shown,
                               *problem, content::display_path(aside));
        } else {
            common::log::error(LOG_TARGET,
                               "settings file {} {}, using defaults; it could not be kept aside ({})", shown,
                               *problem, moved.message());
            hold(path, moved.message());
        }
    }

    // Written back whatever happened: a good file in the current layout, a
    // missing or unusable one replaced by the defaults.
    if (auto saved = taken.save_to(folder); !saved)
        common::log::error(LOG_TARGET, "{}", saved.error().message);
    return taken;
}

common::Result<void> GameSettings::save() const {
    return save_to(content::config_dir());
}

common::Result<void> GameSettings::save_to(const std::filesystem::path& folder) const {
    const std::filesystem::path path = folder / SETTINGS_FILE;
    if (const auto reason = held_reason(path)) {
        return common::fail(fmt::format("settings are not saved: {} could not be kept aside ({})",
                                        content::display_path(path), *reason));
    }
    if (auto written = common::write_file_atomic(path, to_text()); !written) {
        return common::fail(fmt::format("cannot write settings {}: {}", content::display_path(path),
                                        written.error().message));
    }
    return {};
}

}  // namespace client::settings
