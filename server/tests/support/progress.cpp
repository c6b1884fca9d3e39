#include "server/tests/support/progress.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace server::testing {
namespace {

// User and system ticks from a /proc stat file.
std::optional<std::uint64_t> ticks_in(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields are counted from
    // its closing parenthesis; utime and stime are the 12th and 13th after it.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    std::uint64_t ticks = 0;
    for (int i = 1; i <= 13; ++i) {
        if (!(fields >> field)) return std::nullopt;
        if (i >= 12) ticks += std::stoull(field);
    }
    return ticks;
}

}  // namespace

std::optional<std::uint64_t> processor_ticks(pid_t pid) {
    return ticks_in(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
}

std::uint64_t other_threads_ticks() {
    const std::string me = std::to_string(::gettid());
    std::uint64_t ticks = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        if (task.path().filename() == me) continue;
        ticks += ticks_in(task.path() / "stat").value_or(0);
    }
    return ticks;
}

}  // namespace server::testing
