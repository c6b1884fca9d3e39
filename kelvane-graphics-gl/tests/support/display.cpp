#include "kelvane-graphics-gl/tests/support/display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

extern char** environ;

namespace kelvane_graphics_gl::testing {

namespace {

void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Bounded wait: Xvfb stops at once on SIGTERM.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(10'000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::optional<PrivateDisplay> shared;
std::optional<std::string> failure;
std::once_flag started;

std::optional<std::string> start_shared() {
    auto display = start_display(DISPLAY_WIDTH, DISPLAY_HEIGHT);
    if (!display) return display.error();
    setenv("DISPLAY", display->name().c_str(), 1);
    // Software GL on the virtual display; SDL asks for no hardware.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    shared.emplace(std::move(*display));
    return std::nullopt;
}

}  // namespace

PrivateDisplay::~PrivateDisplay() {
    stop(pid_);
}

std::expected<PrivateDisplay, std::string> start_display(std::uint32_t width, std::uint32_t height) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end as descriptor 3 in the child (dup2 clears close-on-exec);
    // Xvfb's own output goes nowhere.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: by default the server resets each time its last client leaves,
    // and a test connecting during that reset is refused.
    std::vector<std::string> args{
        "Xvfb",      "-displayfd", "3",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "+extension",
        "GLX",       "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return std::unexpected(std::string("Xvfb: ") + std::strerror(spawned));
    }
    // The display number, one line. Xvfb writes it once it has started,
    // which a busy machine can hold back for seconds: each character read is
    // progress, and it gives up once none has come for 30 s, far above the
    // fraction of a second an idle machine takes.
    constexpr auto STALL = std::chrono::seconds(30);
    std::string number;
    auto moved = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - moved < STALL) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') break;
        number += c;
        moved = std::chrono::steady_clock::now();
    }
    close(fds[0]);
    if (number.empty()) {
        stop(pid);
        return std::unexpected(std::string("no display number from Xvfb, which wrote nothing for 30 s"));
    }
    return std::expected<PrivateDisplay, std::string>(std::in_place, pid, ":" + number);
}

std::optional<std::string> ensure_display() {
    std::call_once(started, [] { failure = start_shared(); });
    return failure;
}

}  // namespace kelvane_graphics_gl::testing
