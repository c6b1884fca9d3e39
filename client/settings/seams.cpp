#include "client/settings/seams.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/utf8.hpp"

namespace velarkin_client::settings {

std::filesystem::path config_dir() {
    std::filesystem::path folder;
    if (const char* given = std::getenv("RACING_CONFIG_DIR"); given != nullptr && *given != '\0') {
        folder = given;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || !common::is_utf8(home)) home = std::getenv("USERPROFILE");
        if (home == nullptr || !common::is_utf8(home))
            common::panic("neither HOME nor USERPROFILE is set, cannot locate the settings folder");
        folder = std::filesystem::path(home) / ".velarkin";
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        common::panic(fmt::format("cannot create settings folder {}: {}", folder.string(), error.message()));
    return folder;
}

}  // namespace velarkin_client::settings

namespace velarkin_client {

GameSettings GameSettings::load() {
    (void)settings::config_dir();
    return GameSettings{};
}

}  // namespace velarkin_client
