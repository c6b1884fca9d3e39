#include "common/tests/support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/whole_file.hpp"

extern char** environ;

namespace common::testing {
namespace child_process_detail {

namespace fs = std::filesystem;

// A file of the child's (its log, or a /proc file of a thread that may end
// while it is read), or nothing: a read that fails is no reason to stop.
std::string read_all(const fs::path& path) {
    return common::read_whole_text(path).value_or(std::string());
}

// The processor time a process or thread has used so far, in clock ticks,
// from its stat file.
std::uint64_t processor_ticks_of(const fs::path& stat_file) {
    const std::string stat = read_all(stat_file);
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 > stat.size()) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    std::uint64_t ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stoull(field);
    return ticks;
}

std::uint64_t processor_ticks(pid_t pid) {
    return processor_ticks_of("/proc/" + std::to_string(pid) + "/stat");
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// gdb's stacks of every thread, bounded in time: a minute, then it is killed.
std::string stacks_of(pid_t pid, const fs::path& file) {
    std::error_code missing;
    if (!fs::exists("/usr/bin/gdb", missing)) return "(no gdb for the stacks)\n";
    std::vector<std::string> strings{"gdb", "-p",  std::to_string(pid),     "-batch",
                                     "-nx", "-ex", "thread apply all bt 30"};
    std::vector<char*> argv;
    for (std::string& text : strings) argv.push_back(text.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string file_text = file.string();
    posix_spawn_file_actions_addopen(&actions, 1, file_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t gdb = 0;
    const int spawned = ::posix_spawn(&gdb, "/usr/bin/gdb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return "(gdb could not start)\n";
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (::waitpid(gdb, &status, WNOHANG) != gdb) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(gdb, SIGKILL);
            ::waitpid(gdb, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return read_all(file);
}

// Each thread's state letter, from its stat file: the first field after
// the name in brackets.
char state_of(const fs::path& thread) {
    const std::string stat = read_all(thread / "stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '?';
}

std::vector<fs::path> threads_in(pid_t pid) {
    std::vector<fs::path> threads;
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", gone))
        threads.push_back(entry.path());
    std::sort(threads.begin(), threads.end());
    return threads;
}

std::string states_of(pid_t pid) {
    std::string states;
    for (const fs::path& thread : threads_in(pid)) states += state_of(thread);
    return states;
}

// What each thread of a running process is doing, as `quiet_threads` says;
// `stacks_to` is the file the stacks are written through.
std::string threads_of(pid_t pid, const fs::path& stacks_to) {
    const std::vector<fs::path> threads = threads_in(pid);
    std::string text;
    for (const fs::path& thread : threads) {
        text += thread.filename().string() + " " + trimmed(read_all(thread / "comm")) + " " +
                state_of(thread) + " ticks " + std::to_string(processor_ticks_of(thread / "stat")) + " in " +
                trimmed(read_all(thread / "wchan")) + "\n";
    }
    if (threads.empty()) return "(the process has ended)\n";
    return text + stacks_of(pid, stacks_to);
}

}  // namespace child_process_detail

bool held_by_the_machine(std::string_view thread_states) {
    return thread_states.find_first_of("RD") != std::string_view::npos;
}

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
    auto last_growth = last_progress;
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
        if (size != last_size) last_growth = now;
        if (run.quiet_limit && end.quiet_threads.empty() && now - last_growth > *run.quiet_limit) {
            fs::path stacks = run.log;
            stacks += ".stacks";
            end.quiet_threads = threads_of(pid, stacks);
            // The debugger held the child while it read the stacks (up to
            // a minute on a busy machine): that time is not the child's.
            const auto held = Clock::now() - now;
            last_progress += held;
            last_growth += held;
        }
        if (size != last_size || ticks != last_ticks || held_by_the_machine(states_of(pid))) {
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
