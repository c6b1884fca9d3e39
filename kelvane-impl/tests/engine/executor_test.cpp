// The executor's run: the registry, the watcher, and the command line that
// names the scene the plug-ins start with.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-impl/engine/args.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"

namespace kelvane_impl::engine::tests {
namespace {

TEST(EngineArgs, OnlyALineOfItsOwnNamesAScene) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> scene;
    };
    const std::vector<Case> cases = {
        {{"game", "-o", "a.vzs"}, "a.vzs"},
        {{"game", "--override-scene", "a.vzs"}, "a.vzs"},
        {{"game", "--override-scene=a.vzs"}, "a.vzs"},
        {{"game"}, std::nullopt},
        {{"game", "--override-scene"}, std::nullopt},
        {{"game", "--help"}, std::nullopt},
        {{"game", "-V"}, std::nullopt},
        {{"game", "--fullscreen", "-o", "x"}, std::nullopt},
        {{"game", "a.vzs"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        kelvane_core::testing::StdoutCapture capture;
        const std::optional<Args> args = Args::parse(c.arguments);
        EXPECT_EQ(capture.take(), "");
        EXPECT_EQ(args ? args->override_scene : std::nullopt, c.scene);
    }
}

// While it lives, the process cannot open another file: every new
// descriptor would be at or above the lowest one free now.
class NoNewFiles {
public:
    NoNewFiles() {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest_free = ::dup(0);
        ::close(lowest_free);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoNewFiles() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    NoNewFiles(const NoNewFiles&) = delete;
    NoNewFiles& operator=(const NoNewFiles&) = delete;

private:
    rlimit saved_{};
};

// Runs a headless executor with one recording plug-in that ends the loop
// at its first update, unable to open files when `no_files`; what the run
// wrote to the log.
std::string run_once(std::vector<std::string> arguments, bool no_files, std::shared_ptr<Lines> record) {
    Executor executor = Executor::from_params({});
    auto plugin = std::make_unique<Recorder>("P", record);
    plugin->on_update = [](PluginContext& context) -> GameResult {
        context.loop_controller.exit();
        return {};
    };
    executor.add_plugin(std::move(plugin));
    kelvane_core::testing::StdoutCapture capture;
    {
        std::optional<NoNewFiles> limit;
        if (no_files) limit.emplace();
        std::move(executor).run(std::move(arguments));
    }
    return capture.take();
}

TEST(ExecutorRun, LoadsTheRegistryThenStartsThePluginsWithTheScene) {
    ScopedWorkingFolder folder;
    auto record = std::make_shared<Lines>();
    const std::string out = run_once({"game", "-o", "a.vzs"}, false, record);

    const auto lines = kelvane_core::testing::lines_of(out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[INFO]: Initializing resource registry.");
    EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& l) { return l.starts_with("[ERROR]"); }), 0);
    EXPECT_EQ(record->front(), "P init a.vzs");
}

TEST(ExecutorRun, WatcherThatCannotBeMadeIsLoggedAndTheRunGoesOn) {
    ScopedWorkingFolder folder;
    auto record = std::make_shared<Lines>();
    const auto lines = kelvane_core::testing::lines_of(run_once({"game"}, true, record));

    EXPECT_EQ(
        std::ranges::count_if(lines,
                              [](const std::string& l) {
                                  return l.starts_with("[ERROR]: Unable to create resource watcher. Reason ");
                              }),
        1);
    EXPECT_EQ(*record, (Lines{"P init <none>", "P update", "P on_deinit", "P destroyed"}));
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
