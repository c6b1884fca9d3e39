// The executable with --rotation on loopback: a fast game clock carries two
// drivers over two slot changes and midnight; and a data root without the
// campaign maps stops it at start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>

#include "game/race/circuit.hpp"
#include "game/race/clock.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/server_process.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;

// velarkin-server started in a folder, its standard error in a file there.
ServerProcess start_in(const std::filesystem::path& folder, const std::vector<std::string>& args) {
    return ServerProcess(args, folder / "server.log", folder);
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// 23:48 of the day before, standing still while the server starts and the
// drivers come in, then 300 times real time: slot 143 at 23:50 after 0.4 s,
// midnight 2 s later. A clock that runs before the drivers are in carries
// them past the slot this test drives, so when the start and the joins took
// longer than the standstill (a sanitizer build on a busy machine can take
// seconds to start the server), `late` says how long they took and the
// drive proves nothing.
void drive_over_midnight(const CampaignRoot& root, std::chrono::milliseconds standstill,
                         std::optional<std::chrono::milliseconds>& late) {
    constexpr std::uint64_t day = 20000;
    const std::uint64_t start_s = (day - 1) * 86400 + 85680;
    const std::uint64_t started_ms = game::race::clock::real_ms();
    const std::uint64_t anchor_ms = started_ms + static_cast<std::uint64_t>(standstill.count());
    ServerProcess server =
        start_in(root.path(),
                 {"--rotation", "--port", "0", "--bind", "127.0.0.1", "--clock-start",
                  std::to_string(start_s), "--clock-rate", "300", "--clock-anchor", std::to_string(anchor_ms),
                  "--exit-after", std::to_string(standstill.count() / 1000 + 30)});
    ASSERT_TRUE(server.started());
    // Every wait on the server gives up once it has shown no progress (no
    // log line, no processor time; no datagram for the drivers) for
    // NO_PROGRESS: far above the seconds the clock stands still.
    const auto port = server.port();
    ASSERT_TRUE(port.has_value()) << server.log();

    const auto& tiers = game::race::circuit::tiers();
    const auto yesterday = game::race::circuit::neutral(day - 1, tiers);
    const auto today = game::race::circuit::neutral(day, tiers);
    const std::string before_midnight = server::rooms::circuit_track(yesterday, 143);
    const std::string after_midnight = server::rooms::circuit_track(today, 0);

    TestDriver ana;
    TestDriver bo;
    std::vector<ServerMessage::ConnectAccepted> accepted;
    for (TestDriver* driver : {&ana, &bo}) {
        const auto answer = driver->connect(*port, driver == &ana ? "Ana" : "Bo");
        ASSERT_TRUE(answer.has_value());
        const auto* yes = std::get_if<ServerMessage::ConnectAccepted>(&answer->value);
        ASSERT_NE(yes, nullptr);
        accepted.push_back(*yes);
        driver->send_reliable(ClientMessage{ClientMessage::TrackLoaded{yes->track_hash}});
    }
    ASSERT_TRUE(server.wait_for(std::regex("'Bo' is playing")).has_value()) << server.log();
    ana.send(inputs_message(1, 0, 20));
    ana.send_reliable(ClientMessage{ClientMessage::Finished{1, 20, game::race::RaceTime{4321}, {}, 0}});
    if (const std::uint64_t now_ms = game::race::clock::real_ms(); now_ms >= anchor_ms) {
        late = std::chrono::milliseconds(now_ms - started_ms);
        return;
    }
    for (const auto& yes : accepted) {
        EXPECT_EQ(yes.track,
                  "data/maps/campaign/" + server::rooms::circuit_track(yesterday, 142) + "/map.glb");
        EXPECT_EQ(yes.circuit, yesterday);
    }

    for (const auto& [track, circuit] :
         {std::pair{before_midnight, yesterday}, std::pair{after_midnight, today}}) {
        SCOPED_TRACE(track);
        const std::string key = "data/maps/campaign/" + track + "/map.glb";
        const std::function<bool(const ServerMessage::TrackChange&)> is_this_change =
            [&](const ServerMessage::TrackChange& c) { return c.track == key; };
        // Both drivers read (and acknowledge) all along, so that neither goes
        // unreachable while the clock stands still; what either receives is
        // progress.
        wait_on_progress(
            [&] {
                return ana.find<ServerMessage::TrackChange>(is_this_change) &&
                       bo.find<ServerMessage::TrackChange>(is_this_change);
            },
            [&] { return ana.datagrams.size() + bo.datagrams.size(); }, NO_PROGRESS,
            [&] {
                ana.pump(5ms);
                bo.pump(5ms);
            });
        for (TestDriver* driver : {&ana, &bo}) {
            const auto* change = driver->find<ServerMessage::TrackChange>(is_this_change);
            ASSERT_NE(change, nullptr) << server.log();
            EXPECT_EQ(change->circuit, circuit);
            EXPECT_LE(change->slot_left_s, 2u);  // 600 game seconds are 2 real ones
        }
        EXPECT_TRUE(server.wait_for(std::regex("every room moves on to '" + track + "' with 2 drivers")))
            << server.log();
    }
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0);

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

TEST(RotationServer, AFastClockCarriesTwoDriversOverSlotChangesAndMidnight) {
    CampaignRoot root;
    // 6 s is far more than an idle machine needs; a start that took longer
    // drives again with a standstill twice what it took. Three goes bound
    // it: a server that makes no progress fails its waits instead.
    auto standstill = std::chrono::milliseconds(6000);
    for (int go = 0; go < 3; ++go) {
        std::optional<std::chrono::milliseconds> late;
        drive_over_midnight(root, standstill, late);
        if (::testing::Test::HasFatalFailure() || !late) return;
        standstill = 2 * *late;
    }
    ADD_FAILURE() << "three starts each took longer than the clock stood still";
}

// A data folder that cannot serve the rotation stops the server before it
// binds its port: one sentence naming the file, status 1, no panic report.
TEST(RotationServer, ADataFolderWithoutACampaignTrackStopsAtStartWithOneSentence) {
    const auto& maps = game::race::circuit::index().maps;
    ASSERT_GE(maps.size(), 2u);
    const std::string last = maps.back().id;
    const std::string last_file = "data/maps/campaign/" + last + "/map.glb.zst";
    struct Case {
        const char* what;
        std::function<void(const CampaignRoot&)> spoil;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"no campaign folder",
         [](const CampaignRoot& root) { std::filesystem::remove_all(root.path() / "data"); },
         "campaign track " + maps.front().id + " cannot be read: cannot read data/maps/campaign/" +
             maps.front().id + "/map.glb.zst: No such file or directory"},
        {"one track's packed map missing",
         [&](const CampaignRoot& root) { std::filesystem::remove(root.packed(last)); },
         "campaign track " + last + " cannot be read: cannot read " + last_file +
             ": No such file or directory"},
        {"a folder in its place",
         [&](const CampaignRoot& root) {
             std::filesystem::remove(root.packed(last));
             std::filesystem::create_directory(root.packed(last));
         },
         "campaign track " + last + " cannot be read: cannot read " + last_file + ": Is a directory"},
        {"bytes that are no zstd frame",
         [&](const CampaignRoot& root) {
             std::ofstream(root.packed(last), std::ios::binary) << "not a frame at all";
         },
         "campaign track " + last + " cannot be read: " + last_file +
             ": the packed map is not a zstd frame: Unknown frame descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CampaignRoot root;
        c.spoil(root);
        ServerProcess server =
            start_in(root.path(), {"--rotation", "--port", "0", "--bind", "127.0.0.1", "--exit-after", "5"});
        ASSERT_TRUE(server.started());
        const int status = server.wait();
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(server.log(), c.said + "\n");
    }
}

}  // namespace
