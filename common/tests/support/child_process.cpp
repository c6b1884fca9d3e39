#include "common/tests/support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace common::testing {
namespace child_process_detail {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The processor time the process has used so far, in clock ticks.
std::uint64_t processor_ticks(pid_t pid) {
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::uint64_t ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stoull(field);
    return ticks;
}

}  // namespace child_process_detail

ChildEnd run_child(const ChildRun& run) {
    using namespace child_process_detail;
    using Clock = std::chrono::steady_clock;
    // Everything the child needs is made before the fork: after it only
    // calls safe in a child of a threaded program remain.
    const std::string program = run.program.string();
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), run.arguments.begin(), run.arguments.end());
    std::vector<char*> argv;
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    // The entries given replace the test's own of the same names: with two
    // of a name, which one a program reads is its own choice.
    std::vector<std::string> env_strings(run.environment);
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view inherited(*entry);
        const std::string_view name = inherited.substr(0, inherited.find('='));
        const bool given = std::ranges::any_of(run.environment, [name](const std::string& own) {
            return own.size() > name.size() && own.starts_with(name) && own[name.size()] == '=';
        });
        const bool removed = std::ranges::find(run.removed, name) != run.removed.end();
        if (!given && !removed) env_strings.emplace_back(inherited);
    }
    std::vector<char*> envp;
    for (std::string& text : env_strings) envp.push_back(text.data());
    envp.push_back(nullptr);
    const std::string folder_text = run.folder.string();
    const std::string log_text = run.log.string();

    ChildEnd end;
    const Clock::time_point started = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        end.output = "fork failed";
        return end;
    }
    if (pid == 0) {
        if (::chdir(folder_text.c_str()) != 0) ::_exit(126);
        const int out = ::open(log_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) ::_exit(126);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (run.started) run.started(pid);
    auto last_progress = Clock::now();
    std::uintmax_t last_size = 0;
    std::uint64_t last_ticks = 0;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
            break;
        }
        std::error_code ignored;
        const std::uintmax_t size = fs::file_size(run.log, ignored);
        const std::uint64_t ticks = processor_ticks(pid);
        const Clock::time_point now = Clock::now();
        if (size != last_size || ticks != last_ticks) {
            last_size = size;
            last_ticks = ticks;
            last_progress = now;
        }
        end.stalled = now - last_progress > run.stall_limit;
        end.out_of_time = run.limit && now - started > *run.limit;
        if (end.stalled || end.out_of_time) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            end.signal = SIGKILL;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    end.wall = Clock::now() - started;
    end.output = read_all(run.log);
    return end;
}

}  // namespace common::testing
