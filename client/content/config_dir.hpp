#pragma once
// The player's own folder: settings, sign-in token, tuning overrides, music
// state, records, replays and (in a store build) downloaded tracks. Every
// user asks for it afresh; nothing is cached, so a folder removed while the
// game runs is made again at the next call.

#include <filesystem>
#include <optional>
#include <string>

#include "common/error.hpp"

namespace client::content {

// The environment variables the folder is found by; none means unset.
struct ConfigEnv {
    std::optional<std::string> racing_config_dir;  // RACING_CONFIG_DIR
    std::optional<std::string> home;               // HOME
    std::optional<std::string> userprofile;        // USERPROFILE

    // The process's own environment, read now.
    static ConfigEnv current();
};

// Finds the folder (RACING_CONFIG_DIR when set and not empty, else
// `.velarkin` in the home folder, into which a `.racing` folder of an older
// build is moved once), creates it with its parents and returns it; or the
// sentence saying why there is none.
common::Result<std::filesystem::path> locate_config_dir(const ConfigEnv& env);

// The same for the process's environment; without a folder the game cannot
// keep anything of the player's, so a failure stops it.
std::filesystem::path config_dir();

// A path as messages show it: bytes that are not UTF-8 replaced.
std::string display_path(const std::filesystem::path& path);

}  // namespace client::content
