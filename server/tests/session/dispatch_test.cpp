// The arms of the message dispatch that the other tests do not walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <fmt/format.h>

#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::PlayerId;
using game::wire::messages::ServerMessage;

// Two drivers in the room who acknowledged their first messages and read
// their reliable ones.
struct DispatchRoom : SessionFixture {
    TestDriver ana, bea;
    DispatchRoom() {
        join_playing(ana, "Ana", t0);
        join_playing(bea, "Bea", t0);
        ack_all(ana, t0);
        ack_all(bea, t0);
        ana.ack_reliable = true;
        bea.ack_reliable = true;
        ana.pump(20ms);
        bea.pump(20ms);
        ana.inbox.clear();
        bea.inbox.clear();
    }
};

TEST(Dispatch, ChatReachesTheWholeRoomCutTo200Characters) {
    const struct {
        std::string sent;
        std::string heard;
    } cases[] = {
        {std::string(250, 'a'), std::string(200, 'a')},
        {[] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\xc3\xa9";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 200; ++i) s += "\xc3\xa9";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        DispatchRoom r;
        r.deliver(r.ana, ClientMessage{ClientMessage::Chat{c.sent}}, r.t0);
        for (TestDriver* d : {&r.ana, &r.bea}) {
            const auto* chat = d->wait_for<ServerMessage::Chat>(nullptr, 500ms);
            ASSERT_NE(chat, nullptr);
            EXPECT_EQ(chat->from.value, 1u);
            EXPECT_EQ(chat->text, c.heard);
        }
    }
}

TEST(Dispatch, CarLooksAreCheckedBeforeTheRoomSeesThem) {
    LogCapture log;
    DispatchRoom r;
    r.deliver(r.ana,
              ClientMessage{ClientMessage::SetCarStyle{r.session.clients.at(r.ana.address()).car_style}},
              r.t0);
    auto changed = r.session.clients.at(r.ana.address()).car_style;
    changed.paint_angle_degrees = 45;
    r.deliver(r.ana, ClientMessage{ClientMessage::SetCarStyle{changed}}, r.t0);
    const auto* seen = r.bea.wait_for<ServerMessage::CarStyleChanged>(nullptr, 500ms);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->player.value, 1u);
    EXPECT_EQ(r.bea.count<ServerMessage::CarStyleChanged>(), 1u);  // the unchanged look sent nothing
    r.ana.pump(20ms);
    EXPECT_EQ(r.ana.count<ServerMessage::CarStyleChanged>(), 0u);

    auto broken = changed;
    broken.decals.resize(201);
    r.deliver(r.ana, ClientMessage{ClientMessage::SetCarStyle{broken}}, r.t0);
    const auto* rejected = r.ana.wait_for<ServerMessage::ConnectRejected>(nullptr, 500ms);
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->reason, "your car's look cannot be shown: the car has 201 decals, and may have 200");
    EXPECT_TRUE(log.has("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: car look out of range"));
}

TEST(Dispatch, AWrongTrackCopyIsRefusedAndTheLeftTrackIsWaitedFor) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana, bea;
    f.join(ana, "Ana", f.t0);
    f.join(bea, "Bea", f.t0);
    game::wire::messages::TrackHash previous{};
    previous[0] = 7;
    f.session.previous_track_hash = previous;
    f.deliver(bea, ClientMessage{ClientMessage::TrackLoaded{previous}}, f.t0);
    EXPECT_TRUE(log.has("#2 'Bea' is ready for the track the server just left, and is loading this one"));
    EXPECT_TRUE(f.session.clients.contains(bea.address()));
    EXPECT_FALSE(f.session.clients.at(bea.address()).playing);

    game::wire::messages::TrackHash other{};
    other[0] = 9;
    f.deliver(ana, ClientMessage{ClientMessage::TrackLoaded{other}}, f.t0);
    const auto* rejected = ana.wait_for<ServerMessage::ConnectRejected>(nullptr, 500ms);
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->reason, "your copy of the track does not match the server's");
    EXPECT_TRUE(log.has("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: track mismatch"));
}

TEST(Dispatch, DriversWhoStartPlayingInOneTurnGiveEveryMemberTheStandingsOnce) {
    SessionFixture f;
    TestDriver watcher;
    f.join_playing(watcher, "Dan", f.t0);
    f.ack_all(watcher, f.t0);     // an address that acknowledges is sent all it is owed
    watcher.ack_reliable = true;  // and it reads its reliable messages
    f.session.advance(f.t0);      // its admission's standings
    ASSERT_TRUE(watcher.pump_until([&] { return watcher.count<ServerMessage::Standings>() > 0; }));
    watcher.pump(100ms);
    const std::size_t standings_before = watcher.count<ServerMessage::Standings>();

    // Five drivers join and report their track within one turn.
    const auto turn = f.t0 + 1s;
    const std::string names[] = {"Ana", "Bea", "Cid", "Eva", "Fin"};
    TestDriver crowd[5];
    for (std::size_t i = 0; i < 5; ++i) {
        f.join_playing(crowd[i], names[i], turn);
        f.ack_all(crowd[i], turn);
    }
    f.session.advance(turn);  // the turn's datagrams are read

    watcher.pump(100ms);
    ASSERT_TRUE(
        watcher.pump_until([&] { return watcher.count<ServerMessage::Standings>() > standings_before; }));
    watcher.pump(100ms);
    EXPECT_EQ(watcher.count<ServerMessage::Standings>(), standings_before + 1);
    const auto* standings =
        watcher.find<ServerMessage::Standings>([](const auto& s) { return s.standings.rows.size() == 6; });
    ASSERT_NE(standings, nullptr);
    for (const std::string& name : names) {
        EXPECT_TRUE(std::any_of(standings->standings.rows.begin(), standings->standings.rows.end(),
                                [&](const auto& row) { return row.name == name; }))
            << name;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        crowd[i].ack_reliable = true;
        crowd[i].pump(100ms);
        EXPECT_EQ(crowd[i].count<ServerMessage::Standings>(), 1u);
    }
}

TEST(Dispatch, StrangersArePingedAndToldTheStatusAtMostAHundredTimesASecond) {
    DispatchRoom r;
    TestDriver stranger;
    stranger.aim(*r.session.socket.local_address());
    for (int i = 0; i < 150; ++i)
        r.deliver(stranger, ClientMessage{ClientMessage::Ping{std::uint64_t(i)}}, r.t0);
    r.deliver(stranger, ClientMessage{ClientMessage::StatusRequest{5}}, r.t0 + 1s);
    r.deliver(stranger, ClientMessage{ClientMessage::Chat{"nobody hears this"}}, r.t0 + 1s);
    stranger.pump(50ms);
    EXPECT_EQ(stranger.count<ServerMessage::Pong>(), 100u);
    const auto* pong = stranger.find<ServerMessage::Pong>();
    EXPECT_EQ(pong->players, 2u);
    EXPECT_EQ(pong->server_name, "Test server");
    EXPECT_EQ(pong->track, "test_loop");
    const auto* status = stranger.find<ServerMessage::Status>();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->status.sent_ms, 5u);
    EXPECT_EQ(status->status.track, "test_loop");
    ASSERT_EQ(status->status.drivers.size(), 5u);
    EXPECT_EQ(status->status.drivers[0].drivers, 2u);
    EXPECT_EQ(status->status.drivers[1].drivers, 0u);
    EXPECT_TRUE(status->status.circuit.empty());
    r.bea.pump(20ms);
    EXPECT_EQ(r.bea.count<ServerMessage::Chat>(), 0u);
}

// What a driver's own traffic from an address the server holds no record
// of is answered with: a driver the server dropped, or one that was in the
// room before the server started again, is told to join again, once a
// second at most; a join under way is left to its own answer, and the
// acknowledgement of an envelope stays the only answer to it.
TEST(Dispatch, ADriverTheServerDoesNotKnowIsToldToJoinAgainOnceASecond) {
    const ClientMessage report{ClientMessage::PingReport{40}};
    const ClientMessage inputs = inputs_message(3, 120, 20);
    const ClientMessage chat{ClientMessage::Reliable{7, ClientMessage{ClientMessage::Chat{"hello?"}}}};
    ClientMessage::Connect old_build;
    old_build.name = "Cat";
    old_build.version = "000000000000\n protocol 1";
    old_build.car = "gt_v10";
    const struct {
        const char* what;
        std::vector<std::pair<const ClientMessage*, std::chrono::milliseconds>> sent;
        std::size_t told;
        std::size_t acks;
    } cases[] = {
        {"a report", {{&report, 0ms}}, 1, 0},
        {"inputs", {{&inputs, 0ms}}, 1, 0},
        {"a report and inputs within the second", {{&report, 0ms}, {&inputs, 500ms}}, 1, 0},
        {"a report each second", {{&report, 0ms}, {&report, 1000ms}, {&report, 2000ms}}, 3, 0},
        {"an envelope: only its acknowledgement", {{&chat, 0ms}}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchRoom r;
        TestDriver stranger;
        stranger.aim(*r.session.socket.local_address());
        for (const auto& [message, after] : c.sent) r.deliver(stranger, *message, r.t0 + after);
        stranger.pump(50ms);
        EXPECT_EQ(stranger.count<ServerMessage::ConnectRejected>(), c.told);
        if (const auto* told = stranger.find<ServerMessage::ConnectRejected>()) {
            EXPECT_EQ(told->reason, "this server does not know you: join again");
        }
        EXPECT_EQ(stranger.count<ServerMessage::Ack>(), c.acks);
        EXPECT_EQ(r.session.clients.size(), 2u);
    }

    // A join under way: its connect's own answer is all it hears.
    DispatchRoom r;
    TestDriver joining;
    joining.aim(*r.session.socket.local_address());
    r.deliver(joining, ClientMessage{old_build}, r.t0);
    r.deliver(joining, report, r.t0 + 100ms);
    r.deliver(joining, inputs, r.t0 + 5s);
    joining.pump(50ms);
    ASSERT_EQ(joining.count<ServerMessage::ConnectRejected>(), 1u);
    EXPECT_TRUE(joining.find<ServerMessage::ConnectRejected>()->reason.starts_with("version mismatch"));
    // Long after it, it is a stranger like any other.
    r.deliver(joining, report, r.t0 + 13s);
    joining.pump(50ms);
    EXPECT_EQ(joining.count<ServerMessage::ConnectRejected>(), 2u);
}

TEST(Dispatch, NoticesToStrangersAreCappedInAllApartFromTheirPongs) {
    DispatchRoom r;
    std::vector<TestDriver> strangers(150);
    for (TestDriver& stranger : strangers) {
        stranger.aim(*r.session.socket.local_address());
        r.deliver(stranger, ClientMessage{ClientMessage::PingReport{1}}, r.t0);
        r.deliver(stranger, ClientMessage{ClientMessage::Ping{2}}, r.t0);
    }
    std::size_t told = 0;
    std::size_t ponged = 0;
    for (TestDriver& stranger : strangers) {
        stranger.pump(5ms);
        told += stranger.count<ServerMessage::ConnectRejected>();
        ponged += stranger.count<ServerMessage::Pong>();
    }
    EXPECT_EQ(told, 100u);
    EXPECT_EQ(ponged, 100u);
}

TEST(Duties, TheRelayFlushSendsRelaysOrAnAcknowledgementAlone) {
    DispatchRoom r;
    r.deliver(r.bea, ClientMessage{ClientMessage::Follow{{PlayerId{1}}}}, r.t0);
    r.deliver(r.ana, inputs_message(1, 0, 20), r.t0);
    r.session.flush_relays();
    const auto* alone = r.ana.wait_for<ServerMessage::InputsReceived>(nullptr, 500ms);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->held, (game::wire::messages::InputsHeld{1, 20}));
    const auto* relay = r.bea.wait_for<ServerMessage::Relay>(nullptr, 500ms);
    ASSERT_NE(relay, nullptr);
    EXPECT_FALSE(relay->ack.has_value());
    const auto key = std::pair<std::uint32_t, std::uint32_t>(1, 1);
    EXPECT_EQ(r.bea.relayed[key].size(), 20u);
    // Taken: the next flush sends nothing.
    r.ana.inbox.clear();
    r.session.flush_relays();
    r.ana.pump(20ms);
    EXPECT_EQ(r.ana.count<ServerMessage::InputsReceived>(), 0u);
}

// Every client's relays go out once every 100 ms on a grid of its own, so
// that drivers who joined together do not all fall due in one loop turn; a
// loop held up for several periods sends each client once, then keeps to
// the grids.
TEST(Duties, EachClientFlushesEvery100MsAndTogetherTheyAreSpreadOverThePeriod) {
    using Instant = server::session::Instant;
    SessionFixture f;
    std::vector<std::unique_ptr<TestDriver>> drivers;
    for (int i = 0; i < 25; ++i) {
        drivers.push_back(std::make_unique<TestDriver>());
        f.join(*drivers.back(), fmt::format("D{}", i), f.t0);
    }
    // A flush takes the client's acknowledgement: one is offered before
    // every turn, and whose is gone after it was flushed.
    std::map<std::uint32_t, std::vector<Instant>> flushed;
    std::size_t busiest = 0;
    const auto turn = [&](Instant now) {
        for (auto& entry : f.session.clients)
            entry.second.inputs_ack = game::wire::messages::InputsHeld{1, 1};
        f.session.flush_due_relays(now);
        std::size_t n = 0;
        for (const auto& [addr, c] : f.session.clients) {
            if (c.inputs_ack) continue;
            flushed[c.id.value].push_back(now);
            ++n;
        }
        busiest = std::max(busiest, n);
        return n;
    };
    Instant now = f.t0;
    for (; now < f.t0 + 1s; now += 4ms) turn(now);
    EXPECT_LE(busiest, 2u);  // 25 clients over the 25 turns of a period
    ASSERT_EQ(flushed.size(), 25u);
    for (const auto& [id, times] : flushed) {
        SCOPED_TRACE(id);
        EXPECT_LE(times.front() - f.t0, 100ms);
        for (std::size_t k = 1; k < times.size(); ++k) EXPECT_EQ(times[k] - times[k - 1], 100ms);
    }

    // Held up for 350 ms: every client once in that turn, and on its grid after.
    std::map<std::uint32_t, Instant> first;
    for (const auto& [id, times] : flushed) first[id] = times.front();
    flushed.clear();
    now += 350ms;
    EXPECT_EQ(turn(now), 25u);
    flushed.clear();
    const Instant resumed = now;
    for (now += 4ms; now < resumed + 1s; now += 4ms) EXPECT_LE(turn(now), 2u);
    for (const auto& [id, times] : flushed) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(times.empty());
        EXPECT_LE(times.front() - resumed, 100ms);
        const auto off_grid = (times.front() - first[id]) % 100ms;
        EXPECT_TRUE(off_grid < 4ms || off_grid > 96ms) << off_grid.count();
        for (std::size_t k = 1; k < times.size(); ++k) EXPECT_EQ(times[k] - times[k - 1], 100ms);
    }
}

TEST(Duties, ProgressGoesToPlayingMembersAndStartsWithAReset) {
    DispatchRoom r;
    TestDriver cid;
    r.join(cid, "Cid", r.t0);  // loading
    r.ack_all(cid, r.t0);
    r.deliver(r.ana, inputs_message(1, 0, 10), r.t0);
    r.session.send_progress();
    const auto* progress = r.bea.wait_for<ServerMessage::Progress>(nullptr, 500ms);
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->reset);
    ASSERT_EQ(progress->cars.size(), 1u);
    EXPECT_EQ(progress->cars[0].player.value, 1u);
    EXPECT_EQ(progress->cars[0].progress.progress, 10u);
    cid.pump(20ms);
    for (const auto& d : cid.datagrams)
        EXPECT_FALSE(std::holds_alternative<ServerMessage::Progress>(d.message.value));
}

}  // namespace
