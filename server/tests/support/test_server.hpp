#pragma once
// A room server for tests: `server::run` on a thread of its own, bound to
// loopback on a port the system chooses, serving test_loop; and a capture of
// the log lines that every test can wait on.

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/config/server_config.hpp"
#include "server/server.hpp"
#include "server/tests/support/progress.hpp"

namespace server::testing {

// The map every server test serves.
std::filesystem::path test_map();

// The game folder the test map lies in, where a started server runs so that
// it serves the map by the relative path its clients open.
std::filesystem::path game_folder();
inline constexpr const char* TEST_MAP_KEY = "data/maps/test_loop/map.glb";

// The velarkin-server program this build made, for the tests that start it.
// Defined in a unit the build writes, so no other unit carries the path.
const char* server_executable();

// Collects every log line written while it lives (from any thread).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    // Whether some line holds the text.
    bool has(std::string_view text) const;
    std::size_t count(std::string_view text) const;
    // How many lines were written so far: each one is progress.
    std::size_t size() const;
    // Waits until some line holds the text; false once no line at all has
    // been written for `stall`.
    bool wait_for(std::string_view text, std::chrono::milliseconds stall = NO_PROGRESS) const;

private:
    static void sink(std::string_view target, int level, std::string_view message, void* user);
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

class TestServer {
public:
    explicit TestServer(ServerConfig config = default_config());
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    static ServerConfig default_config();

    std::uint16_t port() const { return control_.port; }
    // Stops the server as a signal would, and waits for `run` to return.
    void stop();
    // The loop's turn times; read after `stop`.
    const LoopStats& stats() const { return control_.stats; }

private:
    RunControl control_;
    std::thread thread_;
};

}  // namespace server::testing
