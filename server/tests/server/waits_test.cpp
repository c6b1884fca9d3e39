// The tests' waits on a server give up once it has stopped answering: each
// one, handed a server that stops (a loop that ends, a process held with
// SIGSTOP, a worker that never answers), returns empty-handed within its
// stated no-progress time of the stop, not at some total deadline and not at
// the hang guard. The drivers' waits have their own table in load_test.cpp.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "server/tests/support/load_driver.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/server_process.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Short, so that the table runs in seconds; what is checked is that the
// wait ends on it.
constexpr auto STALL = 2s;
// What a busy machine may add to the stall (the polls between looks, a
// thread held back): far below NO_PROGRESS and the hang guard, so a wait
// that ends within it ended on the stall it was given.
constexpr auto MARGIN = 15s;

void expect_gave_up_on_the_stall(const std::function<bool()>& wait) {
    const auto stopped = Clock::now();
    EXPECT_FALSE(wait());
    const auto waited = Clock::now() - stopped;
    EXPECT_GE(waited, STALL);
    EXPECT_LT(waited, STALL + MARGIN);
}

TEST(TestWaits, EveryWaitOnAServerThreadGivesUpOnceItStopsAnswering) {
    struct Case {
        const char* name;
        bool connect_first;  // else the server stops before anyone says Connect
        std::function<bool(TestServer&, TestDriver&, LogCapture&)> wait;
    };
    const Case cases[] = {
        {"TestDriver::connect", false,
         [](TestServer& server, TestDriver& ana, LogCapture&) {
             return ana.connect(server.port(), "Ana", {}, STALL).has_value();
         }},
        {"TestDriver::wait_for", true,
         [](TestServer&, TestDriver& ana, LogCapture&) {
             ana.send(ClientMessage{ClientMessage::Ping{5}});
             return ana.wait_for<ServerMessage::Pong>(nullptr, STALL) != nullptr;
         }},
        {"TestDriver::pump_until", true,
         [](TestServer&, TestDriver& ana, LogCapture&) {
             ana.send(inputs_message(1, 0, 10));
             return ana.pump_until([&] { return ana.held.has_value(); }, STALL);
         }},
        {"LogCapture::wait_for", true,
         [](TestServer&, TestDriver&, LogCapture& log) {
             return log.wait_for("'Bea' connected from", STALL);
         }},
        {"SilentCrowd::connect_in_waves", false,
         [](TestServer& server, TestDriver&, LogCapture&) {
             load::SilentCrowd crowd(server.port(), 20);
             return crowd.connect_in_waves(10, 200ms, STALL);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TestServer server;
        TestDriver ana;
        if (c.connect_first) {
            ASSERT_TRUE(ana.connect(server.port(), "Ana").has_value());
        }
        server.stop();
        expect_gave_up_on_the_stall([&] { return c.wait(server, ana, log); });
    }
}

TEST(TestWaits, StepUntilGivesUpOnceItsWorkerStopsWorking) {
    // A worker that works a while, then blocks for good (until the test lets
    // it go): the wait goes on while it works, and gives up STALL after.
    std::mutex lock;
    std::condition_variable release;
    bool released = false;
    std::atomic<bool> blocked{false};
    std::thread worker([&] {
        const auto until = Clock::now() + 1s;
        volatile std::uint64_t sum = 0;
        while (Clock::now() < until) sum = sum + 1;
        blocked = true;
        std::unique_lock guard(lock);
        release.wait(guard, [&] { return released; });
    });
    const auto started = Clock::now();
    EXPECT_FALSE(step_until([] { return false; }, [] {}, STALL));
    EXPECT_TRUE(blocked);
    EXPECT_LT(Clock::now() - started, 1s + STALL + MARGIN);
    {
        std::lock_guard guard(lock);
        released = true;
    }
    release.notify_all();
    worker.join();
}

TEST(TestWaits, EveryWaitOnAServerProcessGivesUpOnceItIsHeldStill) {
    struct Case {
        const char* name;
        std::function<bool(ServerProcess&)> wait;
    };
    const Case cases[] = {
        {"ServerProcess::wait_for",
         [](ServerProcess& server) {
             return server.wait_for(std::regex("a line it never writes"), STALL).has_value();
         }},
        {"ServerProcess::wait_for_log",
         [](ServerProcess& server) {
             return server.wait_for_log([](const std::string& log) { return log.size() > (1u << 30); },
                                        STALL);
         }},
        {"ServerProcess::wait",
         [](ServerProcess& server) {
             const int status = server.wait(STALL);
             // Killed when it showed no progress: no exit of its own.
             EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
             return WIFEXITED(status);
         }},
    };
    const auto folder =
        std::filesystem::temp_directory_path() / ("velarkin-waits-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerProcess server(
            {"--port", "0", "--bind", "127.0.0.1", "--map", TEST_MAP_KEY, "--exit-after", "120"},
            folder / "server.log", game_folder());
        ASSERT_TRUE(server.started());
        ASSERT_TRUE(server.port().has_value()) << server.log();
        server.signal(SIGSTOP);  // alive, and answering nothing
        expect_gave_up_on_the_stall([&] { return c.wait(server); });
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
