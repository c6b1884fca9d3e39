// The rotation as the loop turns it, at instants the tests choose: the slot
// tables, a turn and the switch to the loaded track, a stalled loop, a track
// that cannot be read, and a day whose circuit is missing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/race/circuit.hpp"
#include "server/rotation/rotation.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/records_stand_in.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::rotation;
using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;

constexpr std::uint64_t D = 20000;
const Circuit CIRCUIT = {"0001", "0003", "0006", "0005", "0004"};

// The game clock `plus_s` seconds into a slot.
std::uint64_t game_ms(std::uint64_t day, std::uint64_t slot, std::uint64_t plus_s = 1) {
    return ((day * 86400) + (slot * 600) + plus_s) * 1000;
}

TEST(Rotation, SlotsAndTheirTracks) {
    struct Case {
        std::uint64_t second_of_day;
        std::uint64_t entry;
    };
    for (const Case c : {Case{7799, 2}, Case{7800, 0}, Case{65399, 2}, Case{65400, 0}}) {
        const Rotation r = Rotation::at((D * 86400 + c.second_of_day) * 1000);
        EXPECT_EQ(server::rooms::circuit_track_number(r.slot), c.entry) << c.second_of_day;
    }
    EXPECT_EQ(Rotation::at((D * 86400 + 86399) * 1000), (Rotation{D, 143}));
    EXPECT_EQ(Rotation::at((D + 1) * 86400 * 1000), (Rotation{D + 1, 0}));
}

TEST(Rotation, ASlotEndsInRealTime) {
    const Instant now = std::chrono::steady_clock::now();
    EXPECT_EQ(Rotation::ends(0, 0, 0, 1, now), now + 600s);
    EXPECT_EQ(Rotation::ends(0, 0, 0, 4, now), now + 150s);
    EXPECT_EQ(Rotation::ends(0, 0, 599'999, 3, now), now + 333'333ns);
    EXPECT_EQ(Rotation::ends(0, 0, 700'000, 1, now), now);  // already over
}

// A session serving test_loop in slot `slot` of day D, the circuits drawn as
// given, with the campaign maps under a root of its own.
struct RotationFixture {
    explicit RotationFixture(
        std::uint64_t slot, server::rooms::Circuits circuits = {{D, CIRCUIT}, {D + 1, CIRCUIT}},
        std::optional<std::shared_ptr<const server::official::Official>> link = std::nullopt)
        : rotation(make_draws(std::move(circuits), std::move(link), fixture.t0), Rotation{D, slot},
                   root.path(), 1, {}) {
        rotation.seat_first_slot(fixture.session, fixture.t0, game_ms(D, slot));
    }

    static Draws make_draws(server::rooms::Circuits circuits,
                            std::optional<std::shared_ptr<const server::official::Official>> link,
                            Instant at) {
        Draws draws;
        draws.circuits = std::move(circuits);
        draws.official = std::move(link);
        draws.next_attempt = at;
        return draws;
    }

    // Passes at `now` until nothing is being read any more (a bounded wait).
    void settle(Instant now, std::uint64_t ms) {
        ASSERT_TRUE(step_until([&] { return !(rotation.load && rotation.load->answer); },
                               [&] { rotation.pass(fixture.session, now, ms); }))
            << "the track was not read in time";
    }

    LogCapture log;
    CampaignRoot root;
    SessionFixture fixture;
    CampaignRotation rotation;
};

TEST(RotationLoop, AStalledLoopTurnsOnceAndEveryDriverIsToldOfTheNewTrack) {
    RotationFixture f(3);
    auto& s = f.fixture.session;
    const Instant t0 = f.fixture.t0;
    TestDriver ana;
    TestDriver bo;
    f.fixture.join_playing(ana, "Ana", t0);
    f.fixture.join_playing(bo, "Bo", t0);
    f.fixture.deliver(ana, inputs_message(1, 0, 20), t0);
    f.fixture.deliver(ana, ClientMessage{ClientMessage::Finished{1, 20, game::race::RaceTime{1230}, {}, 0}},
                      t0);
    const auto old_hash = s.track_hash;
    // Drivers that acknowledged nothing are sent little: these did.
    f.fixture.ack_all(ana, t0);
    f.fixture.ack_all(bo, t0);

    // The loop stood still from slot 3 to slot 6: one turn, to slot 6. (The
    // turn alone: a whole pass may install the track at once.)
    f.rotation.turn(s, t0 + 1s, game_ms(D, 6));
    EXPECT_EQ(f.rotation.current, (Rotation{D, 6}));
    ASSERT_TRUE(f.rotation.load.has_value());
    EXPECT_EQ(f.rotation.load->name, CIRCUIT[1]);
    EXPECT_EQ(s.track, nullptr);
    EXPECT_FALSE(s.clients.at(ana.address()).run.has_value());
    EXPECT_TRUE(s.clients.at(ana.address()).playing);  // until the switch
    EXPECT_TRUE(
        f.log.has("'Ana' run 1 claim of 0:00.1230 refused: the track changed and the inputs up to the "
                  "finish tick never came"));

    f.settle(t0 + 1s, game_ms(D, 6));
    EXPECT_FALSE(f.rotation.load.has_value());
    EXPECT_EQ(f.log.count("every room moves on to '0003' with 2 drivers"), 1u);
    EXPECT_EQ(f.log.count("every room moves on to"), 1u);
    ASSERT_NE(s.track, nullptr);
    EXPECT_EQ(s.track_name, "data/maps/campaign/0003/map.glb");
    EXPECT_EQ(s.previous_track_hash, old_hash);
    EXPECT_EQ(s.track_hash, s.track->drive_hash);
    ASSERT_TRUE(s.rooms.slot.has_value());
    EXPECT_EQ(s.rooms.slot->slot, 6u);
    EXPECT_EQ(s.rooms.slot->track, "0003");
    EXPECT_FALSE(s.clients.at(ana.address()).playing);

    for (TestDriver* driver : {&ana, &bo}) {
        driver->ack_reliable = true;
        const auto* change = driver->wait_for<ServerMessage::TrackChange>();
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->track, "data/maps/campaign/0003/map.glb");
        EXPECT_EQ(change->track_hash, s.track_hash);
        EXPECT_EQ(change->track_bytes, campaign_map("0003").size());
        EXPECT_EQ(change->circuit, CIRCUIT);
        EXPECT_GE(change->slot_left_s, 598u);
        EXPECT_LE(change->slot_left_s, 600u);
    }

    // The same slot again: no turn.
    f.rotation.pass(s, t0 + 2s, game_ms(D, 6, 300));
    EXPECT_FALSE(f.rotation.load.has_value());
}

TEST(RotationLoop, ATrackThatCannotBeReadIsTriedAgainAMinuteLater) {
    RotationFixture f(4);
    auto& s = f.fixture.session;
    const Instant t0 = f.fixture.t0;
    std::filesystem::remove(f.root.packed("0001"));

    // Slot 5 plays the circuit's first track.
    f.rotation.pass(s, t0, game_ms(D, 5));
    f.settle(t0, game_ms(D, 5));
    ASSERT_TRUE(f.rotation.load.has_value());
    EXPECT_TRUE(
        f.log.has("track 0001 of slot 5 of day 20000 is not served yet, trying again in a minute: campaign "
                  "track 0001 cannot be read: cannot read " +
                  f.root.packed("0001").string() + ": No such file or directory"));
    EXPECT_EQ(s.track, nullptr);

    f.rotation.pass(s, t0 + 59s, game_ms(D, 5, 60));
    EXPECT_FALSE(f.rotation.load->answer.has_value());
    f.root.restore("0001");
    f.rotation.pass(s, t0 + 60s, game_ms(D, 5, 61));
    EXPECT_TRUE(f.rotation.load->answer.has_value());
    f.settle(t0 + 60s, game_ms(D, 5, 61));
    EXPECT_FALSE(f.rotation.load.has_value());
    EXPECT_TRUE(f.log.has("every room moves on to '0001' with 0 drivers"));
    EXPECT_EQ(s.track_name, "data/maps/campaign/0001/map.glb");
}

TEST(RotationLoop, FailingDrawsKeepTheOldTrackServedPastMidnight) {
    std::atomic<bool> reachable{false};
    auto service =
        std::make_shared<RecordsStandIn>([&](const RecordedRequest& r) -> server::official::RecordsOutcome {
            if (!reachable) return common::fail("connection refused");
            if (r.url.ends_with("ratings")) return reply(200, "{\"ratings\": []}");
            if (r.method == "GET") return reply(404, "");
            return reply(200, posted_draw(D + 1, CIRCUIT));
        });
    RotationFixture f(143, {{D, CIRCUIT}}, service->link());
    auto& s = f.fixture.session;
    const Instant t0 = f.fixture.t0;
    const auto served = s.track;

    // Tomorrow's draw fails before midnight...
    f.rotation.pass(s, t0, game_ms(D, 143, 590));
    ASSERT_TRUE(step_until([&] { return !f.rotation.draws.in_flight; },
                           [&] { f.rotation.pass(s, t0, game_ms(D, 143, 590)); }));
    EXPECT_TRUE(f.log.has("the circuit of day 20001 could not be drawn, trying again in a minute"));

    // ... so midnight has no track: the rooms stay where they are, said once.
    for (int pass = 0; pass < 3; ++pass) f.rotation.pass(s, t0 + 10s + pass * 1s, game_ms(D + 1, 0, pass));
    EXPECT_EQ(
        f.log.count("the circuit of day 20001 was never drawn, so slot 0 of it has no track: the rooms keep "
                    "the track they have until it is drawn"),
        1u);
    EXPECT_EQ(f.rotation.current, (Rotation{D, 143}));
    EXPECT_EQ(s.track, served);
    EXPECT_EQ(s.rooms.slot->slot, 143u);
    EXPECT_FALSE(f.rotation.load.has_value());
    EXPECT_EQ(service->requests().size(), 1u);  // no draw before the minute is up

    // A minute later the draw succeeds and the next pass turns.
    reachable = true;
    ASSERT_TRUE(step_until(
        [&] {
            return f.rotation.current == Rotation{D + 1, 0};
        },
        [&] { f.rotation.pass(s, t0 + 61s, game_ms(D + 1, 0, 70)); }));
    f.settle(t0 + 61s, game_ms(D + 1, 0, 70));
    EXPECT_TRUE(f.log.has("every room moves on to '" + CIRCUIT[0] + "' with 0 drivers"));
}

}  // namespace
