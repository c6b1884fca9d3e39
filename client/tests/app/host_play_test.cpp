// Hosting as a player does it, on a real window: the game serves the test
// loop on a thread of its own, joins it, plays, and --exit-after ends it
// with status 0.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::app {
namespace {

// --exit-after counts from the start of the game, its loading included. On a
// busy machine the game can reach it before its first run has begun: that is
// the machine's slowness, not a fault, so the game is started again with
// twice the time, until it has played or has had the longest time. Under
// the sanitizers on two cores the track's first frame (its reflection
// captures, drawn in software) alone takes several seconds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int PLAY_SECONDS = 30;
constexpr int LONGEST_SECONDS = 240;
constexpr auto STALL_LIMIT = std::chrono::seconds(120);
#else
constexpr int PLAY_SECONDS = 6;
constexpr int LONGEST_SECONDS = 96;
constexpr auto STALL_LIMIT = std::chrono::seconds(40);
#endif
// Past its --exit-after a game that still shows life (a processor kept busy)
// is given this much more before the wait gives up.
constexpr auto PAST_ITS_TIME = std::chrono::seconds(120);

TEST(HostPlay, HostsJoinsPlaysAndEndsAfterItsTime) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    for (const std::vector<std::string>& clock :
         std::vector<std::vector<std::string>>{{}, {"--clock-rate", "10"}}) {
        const std::string said = clock.empty() ? "plain clock" : "clock rate 10";
        std::string err;
        int status = -1;
        int seconds = PLAY_SECONDS;
        for (;; seconds *= 2) {
            client::testing::ScopedHome home;
            std::vector<std::string> args{"--no-sound",       "--no-update",
                                          "--resolution",     "320x200",
                                          "--host-map",       "data/maps/test_loop/map.glb",
                                          "--host-port",      "0",
                                          "--follow-capture", "off",
                                          "--exit-after",     std::to_string(seconds)};
            args.insert(args.end(), clock.begin(), clock.end());
            client::testing::GameProcess game(args, common::testing::source_dir(),
                                              {{"RACING_CONFIG_DIR", home.settings().string()},
                                               {"HOME", home.home().string()},
                                               {"SDL_VIDEODRIVER", "x11"}},
                                              home.root());
            status = game.wait(STALL_LIMIT, std::chrono::seconds(seconds) + PAST_ITS_TIME);
            err = game.err();
            const bool ended_before_playing =
                status == 0 && err.find("run 1 from the start") == std::string::npos;
            if (!ended_before_playing || seconds * 2 > LONGEST_SECONDS) break;
            std::cerr << said << ": the game's " << seconds << " s ran out before it played; again with "
                      << seconds * 2 << " s\n";
        }
        EXPECT_EQ(status, 0) << err;

        // The bound port, not 0, is the one joined and the one announced.
        std::smatch joined;
        ASSERT_TRUE(std::regex_search(err, joined, std::regex("connecting to 127\\.0\\.0\\.1:(\\d+) as")))
            << err;
        const std::string port = joined[1];
        EXPECT_NE(port, "0") << said;
        std::smatch hosting;
        if (std::regex_search(err, hosting,
                              std::regex("hosting data/maps/test_loop/map\\.glb on port (\\d+); LAN "
                                         "players connect to [0-9.]+:(\\d+)"))) {
            EXPECT_EQ(hosting[1], port) << said;
            EXPECT_EQ(hosting[2], port) << said;
        }
        const std::string reached = "exit-after " + std::to_string(seconds) + " s reached";
        for (const std::string& line :
             {std::string("playing on 'test_loop'"), std::string("run 1 from the start"), reached})
            EXPECT_NE(err.find(line), std::string::npos) << said << ": " << line << "\n" << err;
        for (const char* line : {"has a different track hash", "[PANIC]", "the clock is set once"})
            EXPECT_EQ(err.find(line), std::string::npos) << said << ": " << line << "\n" << err;
    }
}

// A UDP port held by this test until the end of the scope.
class HeldPort {
public:
    HeldPort() : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~HeldPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST(HostPlay, APortAnotherProgramHoldsIsToldInOneLineWithStatusOne) {
    // The port is tried before any window opens: no display is needed.
    const HeldPort held;
    ASSERT_NE(held.port(), 0);
    client::testing::ScopedHome home;
    client::testing::GameProcess game(
        {"--no-sound", "--no-update", "--host-map", "data/maps/test_loop/map.glb", "--host-port",
         std::to_string(held.port())},
        common::testing::source_dir(),
        {{"RACING_CONFIG_DIR", home.settings().string()}, {"HOME", home.home().string()}}, home.root());
    EXPECT_EQ(game.wait(), 1) << game.err();
    const std::string err = game.err();
    EXPECT_NE(err.find(fmt::format("UDP port {} is in use by another program: host on another port with "
                                   "--host-port, or --host-port 0 for any free port\n",
                                   held.port())),
              std::string::npos)
        << err;
    for (const char* line : {"[PANIC]", "backtrace", "cannot bind", "connecting to"})
        EXPECT_EQ(err.find(line), std::string::npos) << line << "\n" << err;
}

}  // namespace
}  // namespace client::app
