// The watched child run the tests of the programs share: its status, its
// output, and the kill of a child that stalls or outlives its limit.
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
        bool stalled;
        bool out_of_time;
    };
    using std::chrono::milliseconds;
    for (const Case& c : {
             // Sleeping writes nothing and uses no processor time.
             Case{"silent", "exec sleep 30", milliseconds(300), std::nullopt, true, false},
             // Talking all along is progress, but not past the whole limit.
             Case{"talking", "while :; do echo .; sleep 0.05; done", milliseconds(5000), milliseconds(400),
                  false, true},
         }) {
        ChildRun run = shell(c.script);
        run.stall_limit = c.stall;
        run.limit = c.limit;
        const ChildEnd end = run_child(run);
        EXPECT_EQ(end.signal, SIGKILL) << c.what;
        EXPECT_EQ(end.status, -1) << c.what;
        EXPECT_EQ(end.stalled, c.stalled) << c.what;
        EXPECT_EQ(end.out_of_time, c.out_of_time) << c.what;
    }
}

}  // namespace
}  // namespace common::testing
