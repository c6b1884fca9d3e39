#pragma once
// A program of the build run as a child of a test, its standard output and
// error together in a log file. The run is watched for progress (the log
// growing, the child using processor time, or a thread of it held by the
// machine rather than by itself: ready to run but given no processor, or
// waiting for the disk); one that shows none for the stall limit, or
// outlives its whole limit, is killed and reported as such.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::testing {

struct ChildRun {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // "NAME=value" entries, in place of the test's own of those names.
    std::vector<std::string> environment;
    // Names taken out of the test's own environment.
    std::vector<std::string> removed;
    std::filesystem::path folder;  // the child's working folder
    std::filesystem::path log;     // its output; written afresh
    std::chrono::milliseconds stall_limit{std::chrono::minutes(2)};
    std::optional<std::chrono::milliseconds> limit;  // the longest it may run at all
    // How long the log may stand still before what the child's threads are
    // doing is noted once (a child busy but silent, or waiting on something);
    // none: never.
    std::optional<std::chrono::milliseconds> quiet_limit;
    // Told the child's id once it runs, for a test that signals it itself.
    std::function<void(pid_t)> started;
};

struct ChildEnd {
    int status = -1;  // the exit status; -1 after a signal
    int signal = 0;
    bool stalled = false;      // killed: no progress for the stall limit
    bool out_of_time = false;  // killed: ran past its limit
    std::chrono::duration<double> wall{};
    std::string output;  // the log as the child left it
    // The child's threads, the first time its log stood still for the quiet
    // limit: each one's name, state, processor ticks and the kernel function
    // it waited in, then their stacks where gdb is installed. Empty if the
    // log never stood still that long.
    std::string quiet_threads;
};

// Whether a process whose threads are in these states (one letter each, as
// /proc gives them) is waiting on the machine, not on itself: a thread
// ready to run that gets no processor (R) or one waiting for the disk (D, a
// page the kernel took back under memory pressure among them). A busy or
// thrashing machine makes such a child slow; only a child asleep in every
// thread and silent for the stall limit has stopped by itself.
bool held_by_the_machine(std::string_view thread_states);

// Runs the child to its end; every wait is bounded by the run's limits.
ChildEnd run_child(const ChildRun& run);

}  // namespace common::testing
