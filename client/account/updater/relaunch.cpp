#include "client/account/updater/relaunch.hpp"

#include <spawn.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "client/account/updater/swap.hpp"
#include "client/account/updater/unpack.hpp"
#include "common/log.hpp"
#include "common/whole_file.hpp"

extern char** environ;

namespace client::account::updater::desktop {

namespace relaunch_detail {
constexpr std::string_view LOG = "velarkin_client::updater";
}

std::expected<std::filesystem::path, std::string> install_root() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected(fmt::format("this game's own path is unreadable: {}", error.message()));
    if (!executable.has_parent_path())
        return std::unexpected(fmt::format("{} has no folder", executable.string()));
    return executable.parent_path();
}

std::vector<std::string> own_arguments() {
    const std::string all =
        common::read_whole_text("/proc/self/cmdline", common::PROCESS_ARGUMENTS_MAX_BYTES).value_or("");
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = all.find('\0', at);
        arguments.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return arguments;
}

std::string relaunch(const std::filesystem::path& root) {
    const std::filesystem::path executable = root / EXECUTABLE;
    std::vector<std::string> arguments = own_arguments();
    std::string program = executable.string();
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return fmt::format("starting {} again: {}", executable.string(),
                           std::system_category().message(failed));

    common::log::info(relaunch_detail::LOG, "started {} again after the update", executable.string());
    std::fputs("[EXIT] the update is installed, the game has started again\n", stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    // At once: the game's own shutdown would race the new build for the
    // window and the settings, which the caller has written already.
    ::_exit(0);
}

void clean_up_at_start(const std::filesystem::path& root) {
    for (const std::string_view leftover : {SCRATCH_FOLDER, OLD_FOLDER}) {
        const std::filesystem::path folder = root / leftover;
        std::error_code error;
        if (std::filesystem::symlink_status(folder, error).type() == std::filesystem::file_type::not_found)
            continue;
        std::filesystem::remove_all(folder, error);
        if (error) {
            common::log::warn(relaunch_detail::LOG, "cannot remove {}: {}", folder.string(), error.message());
        } else {
            common::log::info(relaunch_detail::LOG, "removed what the last update left in {}",
                              folder.string());
        }
    }
}

}  // namespace client::account::updater::desktop
