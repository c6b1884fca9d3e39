#include <condition_variable>
#include <csignal>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/start/stop_signal.hpp"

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

}  // namespace stop_signal_test
}  // namespace client::app::start
