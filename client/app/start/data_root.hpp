#pragma once
// Where the game's data/ folder is: beside the executable (the process then
// changes into that folder) or in the working directory. Every relative
// path the game reads is relative to the folder chosen here.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace client::app::start {

struct DataRoot {
    std::filesystem::path folder;
    bool change_into = false;  // the executable's folder, not the working directory
};

// The choice for an executable folder and a working directory (none when it
// cannot be read); the panic message when neither holds data/.
std::expected<DataRoot, std::string> find_data_root(
    const std::filesystem::path& executable_folder,
    const std::optional<std::filesystem::path>& working_directory);

// Finds the data root from /proc/self/exe and the working directory, changes
// into it when it is the executable's folder; a failure stops the program.
// Answers the working directory the game was started in (none when it
// cannot be read), against which the player's own paths are taken.
std::optional<std::filesystem::path> chdir_to_data_root();

// A path as debug output shows it: between double quotes, with quotes,
// backslashes and control characters escaped.
std::string quoted(const std::filesystem::path& path);

}  // namespace client::app::start
