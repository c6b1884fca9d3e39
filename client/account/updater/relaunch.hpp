#pragma once
// Where the game is installed, starting the installed build in place of the
// running one, and clearing what an earlier update left behind.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace client::account::updater::desktop {

inline constexpr std::string_view SCRATCH_FOLDER = ".velarkin-update";

// The folder of the running executable, or why it cannot be known.
std::expected<std::filesystem::path, std::string> install_root();

// Starts `root`'s executable with this process's arguments (all but the
// first, unchanged and in order) in `root`, with this environment and
// these standard streams, and ends this process at once with status 0.
// Returns only when the new build cannot be started, with the reason. The
// caller writes whatever must not be lost first.
std::string relaunch(const std::filesystem::path& root);

// This process's arguments after the first, as the system holds them.
std::vector<std::string> own_arguments();

// At start-up, on a desktop build: removes `.velarkin-update` and
// `.velarkin-old` in `root` when they are there, logging each.
void clean_up_at_start(const std::filesystem::path& root);

}  // namespace client::account::updater::desktop
