// The executable with --rotation on loopback: a fast game clock carries two
// drivers over two slot changes and midnight; and a data root without the
// campaign maps stops it at start.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "game/race/circuit.hpp"
#include "game/race/clock.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

extern char** environ;

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;

// velarkin-server started in a folder, its standard error in a file.
class ServerProcess {
public:
    ServerProcess(const std::filesystem::path& folder, std::vector<std::string> args)
        : log_(folder / "server.log") {
        args.insert(args.begin(), server_executable());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&pid_, server_executable(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    std::string log() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits for a line matching the pattern; its first group.
    std::optional<std::string> wait_for(const std::regex& pattern, std::chrono::milliseconds timeout) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        do {
            std::smatch found;
            const std::string text = log();
            if (std::regex_search(text, found, pattern))
                return found.size() > 1 ? found[1].str() : found[0].str();
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }
    // Sends the signal and waits for the exit; its status.
    int stop(int signal) {
        if (signal != 0) ::kill(pid_, signal);
        int status = -1;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path log_;
    pid_t pid_ = 0;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RotationServer, AFastClockCarriesTwoDriversOverSlotChangesAndMidnight) {
    CampaignRoot root;
    constexpr std::uint64_t day = 20000;
    // 23:48 of the day before, standing still while the server starts and
    // the drivers come in, then 300 times real time: slot 143 at 23:50 after
    // 0.4 s, midnight 2 s later. The standstill is generous: a sanitizer
    // build on a busy machine can take seconds to start the server, and a
    // clock that runs before the drivers are in carries them past the slot
    // this test drives.
    constexpr auto standstill = 6000ms;
    const std::uint64_t start_s = (day - 1) * 86400 + 85680;
    const std::uint64_t anchor_ms = game::race::clock::real_ms() + standstill.count();
    ServerProcess server(root.path(), {"--rotation", "--port", "0", "--bind", "127.0.0.1", "--clock-start",
                                       std::to_string(start_s), "--clock-rate", "300", "--clock-anchor",
                                       std::to_string(anchor_ms), "--exit-after", "30"});
    ASSERT_GT(server.pid(), 0);
    const auto port = server.wait_for(std::regex("on port ([0-9]+) with track"), 5000ms);
    ASSERT_TRUE(port.has_value()) << server.log();

    const auto& tiers = game::race::circuit::tiers();
    const auto yesterday = game::race::circuit::neutral(day - 1, tiers);
    const auto today = game::race::circuit::neutral(day, tiers);
    const std::string before_midnight = server::rooms::circuit_track(yesterday, 143);
    const std::string after_midnight = server::rooms::circuit_track(today, 0);

    TestDriver ana;
    TestDriver bo;
    for (TestDriver* driver : {&ana, &bo}) {
        const auto answer =
            driver->connect(static_cast<std::uint16_t>(std::stoi(*port)), driver == &ana ? "Ana" : "Bo");
        ASSERT_TRUE(answer.has_value());
        const auto* accepted = std::get_if<ServerMessage::ConnectAccepted>(&answer->value);
        ASSERT_NE(accepted, nullptr);
        EXPECT_EQ(accepted->track,
                  "data/maps/campaign/" + server::rooms::circuit_track(yesterday, 142) + "/map.glb");
        EXPECT_EQ(accepted->circuit, yesterday);
        driver->send_reliable(ClientMessage{ClientMessage::TrackLoaded{accepted->track_hash}});
    }
    ASSERT_TRUE(server.wait_for(std::regex("'Bo' is playing"), 3000ms).has_value()) << server.log();
    ana.send(inputs_message(1, 0, 20));
    ana.send_reliable(ClientMessage{ClientMessage::Finished{1, 20, game::race::RaceTime{4321}, {}, 0}});

    for (const auto& [track, circuit] :
         {std::pair{before_midnight, yesterday}, std::pair{after_midnight, today}}) {
        SCOPED_TRACE(track);
        const std::string key = "data/maps/campaign/" + track + "/map.glb";
        const std::function<bool(const ServerMessage::TrackChange&)> is_this_change =
            [&](const ServerMessage::TrackChange& c) { return c.track == key; };
        // Both drivers read (and acknowledge) all along, so that neither goes
        // unreachable while the clock stands still.
        const auto until = std::chrono::steady_clock::now() + standstill + 5000ms;
        while (std::chrono::steady_clock::now() < until &&
               !(ana.find<ServerMessage::TrackChange>(is_this_change) &&
                 bo.find<ServerMessage::TrackChange>(is_this_change))) {
            ana.pump(5ms);
            bo.pump(5ms);
        }
        for (TestDriver* driver : {&ana, &bo}) {
            const auto* change = driver->find<ServerMessage::TrackChange>(is_this_change);
            ASSERT_NE(change, nullptr) << server.log();
            EXPECT_EQ(change->circuit, circuit);
            EXPECT_LE(change->slot_left_s, 2u);  // 600 game seconds are 2 real ones
        }
        EXPECT_TRUE(
            server.wait_for(std::regex("every room moves on to '" + track + "' with 2 drivers"), 1000ms))
            << server.log();
    }
    EXPECT_EQ(server.stop(SIGTERM), 0);

    const std::string log = server.log();
    EXPECT_EQ(count(log, "every room moves on to"), 2u) << log;
    EXPECT_EQ(count(log,
                    "'Ana' run 1 claim of 0:00.4321 refused: the track changed and the inputs up to the "
                    "finish tick never came"),
              1u)
        << log;
    // Midnight found today's circuit drawn ahead, and turned once.
    EXPECT_EQ(count(log, "never drawn"), 0u) << log;
    EXPECT_EQ(count(log, "is not drawn yet"), 0u) << log;
    EXPECT_EQ(count(log, "circuit of the day " + std::to_string(day)), 0u)
        << log;  // a neutral draw writes none
}

TEST(RotationServer, WithoutTheCampaignMapsItStopsAtStart) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("velarkin-empty-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ServerProcess server(folder, {"--rotation", "--port", "0", "--bind", "127.0.0.1", "--exit-after", "5"});
    ASSERT_GT(server.pid(), 0);
    const int status = server.stop(0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(server.log().find("campaign track 0001 cannot be read: cannot read "
                                "data/maps/campaign/0001/map.glb.zst: No such file or directory"),
              std::string::npos)
        << server.log();
    std::filesystem::remove_all(folder);
}

}  // namespace
