#include "server/tests/support/server_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "server/tests/support/test_server.hpp"

extern char** environ;

namespace server::testing {

using namespace std::chrono_literals;

ServerProcess::ServerProcess(const std::vector<std::string>& args, std::filesystem::path log,
                             const std::filesystem::path& folder,
                             const std::map<std::string, std::string>& env)
    : log_(std::move(log)) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (!env.contains(std::string(name))) env_text.emplace_back(entry);
    }
    for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text{server_executable()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, server_executable(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

ServerProcess::~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

std::string ServerProcess::log() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ServerProcess::signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

bool ServerProcess::running() const {
    if (pid_ <= 0) return false;
    // Looked at without reaping it, so that `wait` still reads its status.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

std::uint64_t ServerProcess::progress() const {
    std::error_code ignored;
    const auto size = std::filesystem::file_size(log_, ignored);
    const std::uint64_t logged = ignored ? 0 : size;
    return logged + (pid_ > 0 ? processor_ticks(pid_).value_or(0) : 0);
}

bool ServerProcess::wait_for_log(const std::function<bool(const std::string&)>& enough,
                                 std::chrono::milliseconds stall) const {
    bool gone = false;
    const bool found = wait_on_progress(
        [&] {
            // Whatever it wrote before it ended still counts.
            gone = !running();
            return enough(log()) || gone;
        },
        [&] { return progress(); }, stall, [] { std::this_thread::sleep_for(10ms); });
    return found && enough(log());
}

std::optional<std::string> ServerProcess::wait_for(const std::regex& pattern,
                                                   std::chrono::milliseconds stall) const {
    std::smatch found;
    std::string text;
    const auto matches = [&](const std::string& now) {
        text = now;
        return std::regex_search(text, found, pattern);
    };
    if (!wait_for_log(matches, stall)) return std::nullopt;
    return found.size() > 1 ? found[1].str() : found[0].str();
}

std::optional<std::uint16_t> ServerProcess::port(std::chrono::milliseconds stall) const {
    const auto number = wait_for(std::regex("on port ([0-9]+) with track"), stall);
    if (!number) return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(*number));
}

int ServerProcess::wait(std::chrono::milliseconds stall) {
    if (pid_ <= 0) return -1;
    int status = -1;
    const bool ended =
        wait_on_progress([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; },
                         [&] { return progress(); }, stall, [] { std::this_thread::sleep_for(5ms); });
    if (!ended) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
    return status;
}

}  // namespace server::testing
