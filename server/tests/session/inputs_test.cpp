// What the session keeps of a driver's inputs and hashes, and what it
// queues for the drivers who follow that car.

#include <gtest/gtest.h>

#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::ServerMessage;
using game::wire::messages::StateHash;

struct Pair : SessionFixture {
    TestDriver ana;
    TestDriver bea;
    Pair() {
        join_playing(ana, "Ana", t0, {game::wire::PlayerId{2}});
        join_playing(bea, "Bea", t0, {game::wire::PlayerId{1}});
        ack_all(ana, t0);
        ack_all(bea, t0);
    }
    server::session::Client& a() { return session.clients.at(ana.address()); }
    server::session::Client& b() { return session.clients.at(bea.address()); }
    void send(std::uint32_t run, std::uint32_t first, std::uint32_t count) {
        deliver(ana, inputs_message(run, first, count), t0);
    }
};

TEST(Inputs, AreStoredFromTickZeroWithoutGaps) {
    struct Case {
        const char* name;
        std::uint32_t held;  // inputs of run 1 held before
        std::uint32_t run;
        std::uint32_t first;
        std::uint32_t count;
        std::uint32_t ack_run;
        std::uint32_t ack_held;
        std::size_t relayed;  // inputs queued for Bea
    };
    const Case cases[] = {
        {"a new run from tick 0", 0, 1, 0, 64, 1, 64, 64},
        {"overlap: the held part is skipped", 120, 1, 100, 64, 1, 164, 44},
        {"a gap: nothing stored", 120, 1, 130, 64, 1, 120, 0},
        {"a new run from tick 64: sent again from 0", 120, 2, 64, 10, 2, 0, 0},
        {"a late message of an older run", 120, 0, 0, 10, 1, 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        if (c.held > 0) {
            p.send(1, 0, 60);
            p.send(1, 60, 60);
            p.b().relays.clear();
            p.a().inputs_ack.reset();
        }
        p.send(c.run, c.first, c.count);
        const auto& ack = p.a().inputs_ack;
        if (c.run == 0) {
            EXPECT_FALSE(ack.has_value());
        } else {
            ASSERT_TRUE(ack.has_value());
            EXPECT_EQ(ack->run, c.ack_run);
            EXPECT_EQ(ack->held, c.ack_held);
        }
        std::size_t relayed = 0;
        for (const auto& r : p.b().relays) relayed += r.inputs.size();
        EXPECT_EQ(relayed, c.relayed);
        if (c.held > 0) {
            EXPECT_EQ(p.a().run->number, 1u);  // the held run is kept
        }
    }
}

TEST(Inputs, ARunNeverHoldsMoreThan720000) {
    Pair p;
    p.send(1, 0, 10);
    p.a().run->inputs.resize(719'990);
    p.b().relays.clear();
    p.send(1, 719'990, 64);
    EXPECT_EQ(p.a().run->inputs.size(), 720'000u);
    ASSERT_EQ(p.b().relays.size(), 1u);
    EXPECT_EQ(p.b().relays[0].inputs.size(), 10u);
    EXPECT_EQ(p.b().relays[0].first_tick, 719'990u);
    p.send(1, 720'000, 64);
    EXPECT_EQ(p.a().run->inputs.size(), 720'000u);
    EXPECT_EQ(p.a().inputs_ack->held, 720'000u);
}

TEST(Inputs, HashesKeepStrictlyRisingTicksOfTheRun) {
    Pair p;
    auto message = std::get<ClientMessage::Inputs>(inputs_message(1, 0, 10).value);
    message.hashes = {StateHash{1, 10, 1}, StateHash{1, 10, 2}, StateHash{1, 5, 3}, StateHash{2, 30, 4},
                      StateHash{1, 20, 5}};
    p.deliver(p.ana, ClientMessage{message}, p.t0);
    const auto& hashes = p.a().run->hashes;
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0].hash, 1u);
    EXPECT_EQ(hashes[1].hash, 5u);
}

TEST(Inputs, BeforeTheTrackIsLoadedAndToDriversWhoFollowNobodyNothingHappens) {
    SessionFixture f;
    TestDriver ana, bea, cid;
    f.join(ana, "Ana", f.t0);          // loading
    f.join_playing(bea, "Bea", f.t0);  // follows nobody
    f.join_playing(cid, "Cid", f.t0, {game::wire::PlayerId{1}, game::wire::PlayerId{3}});
    f.deliver(ana, inputs_message(1, 0, 10), f.t0);
    EXPECT_FALSE(f.session.clients.at(ana.address()).run.has_value());
    f.deliver(bea, inputs_message(1, 0, 10), f.t0);
    f.deliver(cid, inputs_message(1, 0, 10), f.t0);
    EXPECT_TRUE(f.session.clients.at(bea.address()).relays.empty());
    EXPECT_TRUE(f.session.clients.at(cid.address()).relays.empty());  // never its own
}

TEST(Inputs, FollowKeepsTheFirstTwelveAndPingReportsAreCapped) {
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    std::vector<game::wire::PlayerId> ids;
    for (std::uint32_t i = 1; i <= 15; ++i) ids.push_back(game::wire::PlayerId{i});
    f.deliver(ana, ClientMessage{ClientMessage::Follow{ids}}, f.t0);
    const auto& follows = *f.session.clients.at(ana.address()).follows;
    EXPECT_EQ(follows.size(), 12u);
    EXPECT_TRUE(follows.contains(game::wire::PlayerId{12}));
    EXPECT_FALSE(follows.contains(game::wire::PlayerId{13}));
    f.deliver(ana, ClientMessage{ClientMessage::PingReport{70'000}}, f.t0);
    EXPECT_EQ(f.session.clients.at(ana.address()).ping_ms, 60'000u);
    f.deliver(ana, ClientMessage{ClientMessage::PingReport{59'999}}, f.t0);
    EXPECT_EQ(f.session.clients.at(ana.address()).ping_ms, 59'999u);
}

TEST(ResendInputs, SendsAtMost3000FromTheTickAndNoMoreThan3000ASecondPerDriver) {
    Pair p;
    for (std::uint32_t t = 0; t < 10'000; t += 64) p.send(1, t, std::min<std::uint32_t>(64, 10'000 - t));
    ASSERT_EQ(p.a().run->inputs.size(), 10'000u);
    const auto ask = [&](std::uint32_t from, server::session::Instant at) {
        p.bea.relayed.clear();
        p.bea.inbox.clear();
        p.deliver(p.bea, ClientMessage{ClientMessage::ResendInputs{game::wire::PlayerId{1}, 1, from}}, at);
        p.bea.pump(30ms);
        const auto& got = p.bea.relayed[{1, 1}];
        return got.size();
    };
    // From tick 0 the answer holds ticks 0 to 2999 in 26 datagrams.
    EXPECT_EQ(ask(0, p.t0), 3000u);
    EXPECT_EQ(p.bea.count<ServerMessage::Relay>(), 26u);
    const auto& got = p.bea.relayed[std::pair<std::uint32_t, std::uint32_t>(1, 1)];
    for (std::uint32_t t = 0; t < 3000; ++t) ASSERT_EQ(got[t], input_at(t));
    // Within the same second, nothing more of that driver.
    EXPECT_EQ(ask(0, p.t0 + 500ms), 0u);
    // A second later, again; a from tick at the end sends nothing.
    EXPECT_EQ(ask(0, p.t0 + 1s), 3000u);
    EXPECT_EQ(ask(10'000, p.t0 + 3s), 0u);
}

}  // namespace

namespace {

TEST(Claims, AClaimOfTheCurrentRunIsKeptOnceAndShowsInTheStatusLog) {
    LogCapture log;
    Pair p;
    p.send(1, 0, 64);
    const auto claim = [&](std::uint32_t run, std::uint64_t units) {
        p.deliver(p.ana, ClientMessage{ClientMessage::Finished{run, 60, game::race::RaceTime{units}, {}, 0}},
                  p.t0);
    };
    claim(2, 1);  // another run: ignored
    EXPECT_FALSE(p.a().run->claim.has_value());
    claim(1, 123'450);
    claim(1, 99'999);  // a second claim never replaces the first
    ASSERT_TRUE(p.a().run->claim.has_value());
    EXPECT_EQ(p.a().run->claim->time.units, 123'450u);
    p.session.log_status();
    EXPECT_TRUE(
        log.has("#1 'Ana' in RoomKey { kind: TimeAttack, copy: 0 } run 1: 64 ticks stored, claim "
                "Some(\"0:12.3450\"), verified false, best -"));
    EXPECT_FALSE(log.has("#2 'Bea' in RoomKey"));  // no run, no status line
}

}  // namespace
