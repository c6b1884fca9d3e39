#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/start/stop_signal.hpp"
#include "client/settings/unsaved.hpp"
#include "client/tests/app/support/app_harness.hpp"

namespace client::app::start {
namespace stop_signal_test {

using namespace std::chrono_literals;

// What a watch did, in order: "close" for the window asked to close, and
// "overdue <n>" once its grace ran out.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;

    StopWatch::Hooks hooks() {
        return {.ask_to_close = [this] { add("close"); },
                .overdue = [this](int signal) { add("overdue " + std::to_string(signal)); }};
    }
    void add(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
        changed.notify_all();
    }
    // Waits (bounded) until `count` events are in.
    std::vector<std::string> after(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 20s, [&] { return events.size() >= count; });
        return events;
    }
};

TEST(StopSignal, ASignalClosesTheWindowAndAStuckGameEndsAfterTheGrace) {
    struct Case {
        const char* what;
        std::optional<int> signal;
        bool main_thread_stuck;
        std::vector<std::string> wanted;
    };
    const std::vector<Case> cases{
        {"no signal", std::nullopt, true, {}},
        {"the game gets out within the grace", SIGTERM, false, {"close"}},
        {"the game is stuck in a frame", SIGTERM, true, {"close", "overdue 15"}},
        {"Ctrl-C while stuck", SIGINT, true, {"close", "overdue 2"}},
    };
    for (const Case& c : cases) {
        Seen seen;
        {
            StopWatch watch(seen.hooks(), 100ms);
            if (c.signal) watch.signalled(*c.signal);
            if (c.signal) seen.after(1);
            if (c.main_thread_stuck) seen.after(c.wanted.size());
            if (!c.signal) std::this_thread::sleep_for(200ms);
        }
        EXPECT_EQ(seen.events, c.wanted) << c.what;
    }
}

TEST(StopSignal, TheInstalledWatchHearsARealSignalAndGivesItBackAtItsEnd) {
    Seen seen;
    {
        StopWatch watch(seen.hooks(), 10s);
        install_stop_signals(watch);
        std::raise(SIGTERM);
        EXPECT_EQ(seen.after(1), std::vector<std::string>{"close"});
    }
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "a watch that ended leaves SIGTERM to the system";
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// Past the grace the game's own watch ends the process from its thread,
// with status 0, and first writes the settings a change left unwritten (the
// main thread writes them only 0.7 s after the last change). In a child
// process, as the end is the process's.
TEST(StopSignal, AStopPastTheGraceWritesTheLastChangeOfTheSettings) {
    struct Case {
        const char* what;
        bool changed;
        bool written_by_the_game;
        const char* name_on_disk;  // none: no file
    };
    const std::vector<Case> cases{
        {"a change not yet written", true, false, "Changed just before"},
        {"a change the game wrote already", true, true, nullptr},
        {"nothing changed", false, false, nullptr},
    };
    for (const Case& c : cases) {
        client::testing::ScopedHome home;
        const std::filesystem::path file = home.settings() / "settings.json";
        EXPECT_EXIT(
            {
                // From nothing kept: a test before this one in the process
                // may have left a change of its own unwritten.
                client::settings::unsaved::written();
                client::settings::GameSettings settings;
                settings.player_name = "Changed just before";
                if (c.changed) client::settings::unsaved::keep(settings);
                if (c.written_by_the_game) client::settings::unsaved::written();
                game_stop_hooks().overdue(SIGTERM);
            },
            ::testing::ExitedWithCode(0), "\\[EXIT\\] event loop terminated")
            << c.what;
        if (!c.name_on_disk) {
            EXPECT_FALSE(std::filesystem::exists(file)) << c.what;
            continue;
        }
        const auto read = client::settings::GameSettings::load_from(home.settings());
        EXPECT_EQ(read.player_name, c.name_on_disk) << c.what;
        EXPECT_GT(read.updated_at, 0u) << c.what;
    }
}

}  // namespace stop_signal_test
}  // namespace client::app::start
