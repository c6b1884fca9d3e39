#include "client/content/config_dir.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/utf8.hpp"

namespace client::content {
namespace {

// The folder is the settings' own: its moves are logged with them.
constexpr std::string_view FOLDER_LOG = "velarkin_client::settings";

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// A home folder that is set but not UTF-8 counts as unset.
std::optional<std::string> usable_home(const std::optional<std::string>& value) {
    if (!value || !common::is_utf8(*value)) return std::nullopt;
    return value;
}

}  // namespace

ConfigEnv ConfigEnv::current() {
    return ConfigEnv{environment_value("RACING_CONFIG_DIR"), environment_value("HOME"),
                     environment_value("USERPROFILE")};
}

std::string display_path(const std::filesystem::path& path) {
    return common::lossy_utf8(path.native());
}

common::Result<std::filesystem::path> locate_config_dir(const ConfigEnv& env) {
    namespace fs = std::filesystem;
    fs::path folder;
    if (env.racing_config_dir && !env.racing_config_dir->empty()) {
        folder = fs::path(*env.racing_config_dir);
    } else {
        std::optional<std::string> home = usable_home(env.home);
        if (!home) home = usable_home(env.userprofile);
        if (!home)
            return common::fail("neither HOME nor USERPROFILE is set, cannot locate the settings folder");
        // An empty home makes both folders relative to the working directory.
        const fs::path base(*home);
        folder = base / ".velarkin";
        const fs::path old = base / ".racing";

        std::error_code status_error;
        const fs::file_status status = fs::status(folder, status_error);
        const bool folder_missing = status_error || status.type() == fs::file_type::not_found;
        std::error_code old_error;
        if (folder_missing && fs::is_directory(old, old_error)) {
            std::error_code moved;
            fs::rename(old, folder, moved);
            if (moved) {
                return common::fail(fmt::format("cannot move the settings folder {} to {}: {}",
                                                display_path(old), display_path(folder), moved.message()));
            }
            common::log::info(FOLDER_LOG, "moved the settings folder {} to {}", display_path(old),
                              display_path(folder));
        }
    }

    std::error_code created;
    fs::create_directories(folder, created);
    if (created || !fs::is_directory(folder)) {
        const std::string reason =
            created ? created.message() : std::make_error_code(std::errc::not_a_directory).message();
        return common::fail(
            fmt::format("cannot create settings folder {}: {}", display_path(folder), reason));
    }
    return folder;
}

std::filesystem::path config_dir() {
    auto folder = locate_config_dir(ConfigEnv::current());
    if (!folder) common::panic(folder.error().message);
    return *folder;
}

}  // namespace client::content
