#include "server/tests/support/progress.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>

namespace server::testing {
namespace {

// The whole of a small /proc file, or none when it cannot be read: a thread
// or process that ends between the listing and the read leaves a file whose
// read fails (ESRCH), which a stream would throw on.
std::optional<std::string> read_proc_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// User and system ticks from a /proc stat file; none for a thread or process
// that is gone.
std::optional<std::uint64_t> ticks_in(const std::filesystem::path& stat) {
    const std::optional<std::string> read = read_proc_file(stat);
    if (!read) return std::nullopt;
    const std::string& text = *read;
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
    // Threads come and go while the folder is listed: a failed step ends the
    // count with what it has rather than throwing.
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error)) {
        if (task->path().filename() == me) continue;
        ticks += ticks_in(task->path() / "stat").value_or(0);
    }
    return ticks;
}

}  // namespace server::testing
