// The watched child run the tests of the programs share: its status, its
// output, the kill of a child that stalls or outlives its limit, and what a
// child whose log stands still is doing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/tests/support/child_process.hpp"

namespace common::testing {
namespace {

namespace fs = std::filesystem;

class ChildProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "child_process_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    ChildRun shell(const std::string& script) const {
        ChildRun run;
        run.program = "/bin/sh";
        run.arguments = {"-c", script};
        run.folder = folder_;
        run.log = folder_ / "child.log";
        return run;
    }
    fs::path folder_;
};

TEST_F(ChildProcess, StatusOutputFolderAndEnvironmentReachTheTest) {
    ChildRun run = shell("echo \"$CHILD_WORD in $(pwd)\"; echo to-err >&2; exit 3");
    run.environment = {"CHILD_WORD=given"};
    const ChildEnd end = run_child(run);
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(end.signal, 0);
    EXPECT_FALSE(end.stalled);
    EXPECT_FALSE(end.out_of_time);
    EXPECT_EQ(end.output, "given in " + fs::canonical(folder_).string() + "\nto-err\n");
}

TEST_F(ChildProcess, AGivenVariableWinsOverTheTestsOwn) {
    ::setenv("CHILD_WORD", "inherited", 1);
    ChildRun run = shell("echo \"$CHILD_WORD\"");
    run.environment = {"CHILD_WORD=given"};
    const ChildEnd end = run_child(run);
    ::unsetenv("CHILD_WORD");
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(end.output, "given\n");
}

TEST_F(ChildProcess, SilentOrOverlongChildrenAreKilled) {
    struct Case {
        const char* what;
        const char* script;
        std::chrono::milliseconds stall;
        std::optional<std::chrono::milliseconds> limit;
        std::chrono::milliseconds quiet;  // a log standing still this long is noted
        bool stalled;
        bool out_of_time;
        bool noted;  // what its threads were doing, once its log stood still
    };
    using std::chrono::milliseconds;
    for (const Case& c : {
             // Sleeping writes nothing and uses no processor time.
             Case{"silent", "exec sleep 30", milliseconds(300), std::nullopt, milliseconds(150), true, false,
                  true},
             // Talking all along is progress, but not past the whole limit.
             // A line every 50 ms: on a machine busy enough to hold the
             // shell back for a second and a half it is still talking.
             Case{"talking", "while :; do echo .; sleep 0.05; done", milliseconds(10000), milliseconds(3000),
                  milliseconds(1500), false, true, false},
         }) {
        ChildRun run = shell(c.script);
        run.stall_limit = c.stall;
        run.limit = c.limit;
        run.quiet_limit = c.quiet;
        const ChildEnd end = run_child(run);
        EXPECT_EQ(end.signal, SIGKILL) << c.what;
        EXPECT_EQ(end.status, -1) << c.what;
        EXPECT_EQ(end.stalled, c.stalled) << c.what;
        EXPECT_EQ(end.out_of_time, c.out_of_time) << c.what;
        EXPECT_EQ(!end.quiet_threads.empty(), c.noted) << c.what << ": " << end.quiet_threads;
        // The one thread, its name and its state: asleep.
        if (c.noted) {
            EXPECT_NE(end.quiet_threads.find(" sleep S ticks "), std::string::npos) << end.quiet_threads;
        }
    }
}

// A child whose threads wait for a processor or the disk is slowed by the
// machine, not stopped by itself: only one asleep (or stopped) in every
// thread can stall.
TEST(ChildProgress, OnlyAChildAsleepInEveryThreadCanStall) {
    struct Case {
        const char* states;
        bool held;
    };
    for (const Case& c :
         {Case{"", false}, Case{"S", false}, Case{"SSSS", false}, Case{"SZT", false}, Case{"t", false},
          Case{"R", true}, Case{"SSRS", true}, Case{"SDS", true}, Case{"D", true}})
        EXPECT_EQ(held_by_the_machine(c.states), c.held) << '"' << c.states << '"';
}

}  // namespace
}  // namespace common::testing
