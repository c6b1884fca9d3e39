// The server on loopback, spoken to by test drivers over real sockets.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "game/wire/version.hpp"
#include "server/session/relay.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::PlayerId;
using game::wire::messages::ClientMessage;
using game::wire::messages::ServerMessage;

constexpr std::uint32_t TICKS = 2000;
constexpr std::uint32_t PER_MESSAGE = 10;  // the client sends every tenth tick

// Joins, reports the track and follows the given drivers.
void join_and_follow(TestDriver& driver, std::uint16_t port, const std::string& name,
                     std::vector<PlayerId> follows) {
    const auto answer = driver.connect(port, name);
    ASSERT_TRUE(answer.has_value());
    const auto* accepted = std::get_if<ServerMessage::ConnectAccepted>(&answer->value);
    ASSERT_NE(accepted, nullptr);
    driver.send_reliable(ClientMessage{ClientMessage::TrackLoaded{accepted->track_hash}});
    driver.send_reliable(ClientMessage{ClientMessage::Follow{std::move(follows)}});
}

// Both drivers send their runs, as fast as the server's relay keeps up,
// until each holds all of the other's ticks: for as long as relayed ticks
// keep coming, and no more once none has for NO_PROGRESS.
void drive(TestDriver& a, TestDriver& b, PlayerId a_id, PlayerId b_id,
           const std::function<void()>& each_round = {}) {
    for (std::uint32_t first = 0; first < TICKS; first += PER_MESSAGE) {
        a.send(inputs_message(1, first, PER_MESSAGE));
        b.send(inputs_message(1, first, PER_MESSAGE));
        if (each_round) each_round();
        a.pump(1ms);
        b.pump(1ms);
    }
    const auto done = [&] {
        return a.relayed[{b_id.value, 1}].size() >= TICKS && b.relayed[{a_id.value, 1}].size() >= TICKS;
    };
    // As the client does, send again from what the server says it holds,
    // one message at a time.
    std::uint32_t a_next = TICKS;
    std::uint32_t b_next = TICKS;
    const auto resend = [](TestDriver& d, std::uint32_t& next) {
        if (d.held && d.held->run == 1) {
            next = d.held->held;
            d.held.reset();
        }
        if (next >= TICKS) return;
        d.send(inputs_message(1, next, std::min<std::uint32_t>(64, TICKS - next)));
        next += 64;
    };
    const auto relayed = [&] {
        return a.relayed[{b_id.value, 1}].size() + b.relayed[{a_id.value, 1}].size();
    };
    wait_on_progress(done, relayed, NO_PROGRESS, [&] {
        a.pump(5ms);
        b.pump(5ms);
        resend(a, a_next);
        resend(b, b_next);
    });
}

void expect_all_ticks(const TestDriver& follower, PlayerId of) {
    const auto found = follower.relayed.find({of.value, 1});
    ASSERT_NE(found, follower.relayed.end());
    ASSERT_EQ(found->second.size(), TICKS);
    for (std::uint32_t t = 0; t < TICKS; ++t) ASSERT_EQ(found->second[t], input_at(t)) << "tick " << t;
    EXPECT_EQ(follower.relay_out_of_order, 0u);
    EXPECT_LE(follower.largest_datagram, server::session::DATAGRAM_LIMIT);
}

TEST(Loopback, TwoDriversJoinTimeAttackAndSeeEachOtherDriveTickForTick) {
    LogCapture log;
    TestServer server;
    TestDriver ana, bea;
    join_and_follow(ana, server.port(), "Ana", {PlayerId{2}});
    join_and_follow(bea, server.port(), "Bea", {PlayerId{1}});
    ASSERT_EQ(ana.id->value, 1u);
    ASSERT_EQ(bea.id->value, 2u);
    EXPECT_TRUE(log.wait_for("#1 'Ana' connected from 127.0.0.1:"));
    EXPECT_TRUE(log.has("into RoomKey { kind: TimeAttack, copy: 0 }"));
    ASSERT_TRUE(log.wait_for("#2 'Bea' is playing"));
    ASSERT_TRUE(log.wait_for("#1 'Ana' is playing"));
    // Ana's follow of Bea reached the server before her: it waits for nobody.
    ana.send_reliable(ClientMessage{ClientMessage::Follow{{PlayerId{2}}}});
    ana.pump(50ms);

    drive(ana, bea, *ana.id, *bea.id);
    expect_all_ticks(ana, *bea.id);
    expect_all_ticks(bea, *ana.id);

    ana.send_reliable(ClientMessage{ClientMessage::Leave{}});
    ASSERT_TRUE(log.wait_for("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: disconnected"));
    const auto* left = bea.wait_for<ServerMessage::PlayerLeft>();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->player.value, 1u);
}

TEST(Loopback, AGarbageFloodLeavesTheRelayFlowing) {
    LogCapture log;
    TestServer server;
    TestDriver ana, bea, flood;
    join_and_follow(ana, server.port(), "Ana", {PlayerId{2}});
    join_and_follow(bea, server.port(), "Bea", {PlayerId{1}});
    ASSERT_TRUE(log.wait_for("#1 'Ana' is playing"));
    ASSERT_TRUE(log.wait_for("#2 'Bea' is playing"));
    flood.aim(ana.server());

    std::mt19937 random(7);
    std::size_t sent = 0;
    drive(ana, bea, *ana.id, *bea.id, [&] {
        for (int i = 0; i < 10; ++i, ++sent) {
            std::vector<std::uint8_t> junk(1 + random() % 300);
            for (auto& byte : junk) byte = static_cast<std::uint8_t>(random());
            // Half of them with a small length in front, so that they reach the decoder.
            if (i % 2 && junk.size() >= 4) junk[1] = junk[2] = junk[3] = 0;
            flood.send_bytes(junk);
        }
    });
    EXPECT_EQ(sent, 2000u);
    expect_all_ticks(ana, *bea.id);
    expect_all_ticks(bea, *ana.id);
    // The flood's lines are capped.
    EXPECT_LE(log.count("undecodable datagram from"), 20u);
    // And a ping is still answered.
    TestDriver asker;
    asker.aim(ana.server());
    asker.send(ClientMessage{ClientMessage::Ping{42}});
    const auto* pong = asker.wait_for<ServerMessage::Pong>();
    ASSERT_NE(pong, nullptr);
    EXPECT_EQ(pong->sent_ms, 42u);
    EXPECT_EQ(pong->players, 2u);
    EXPECT_EQ(pong->track, "test_loop");
}

TEST(Loopback, AnotherLoopbackHostCannotTakeAConnectedName) {
    TestServer server;
    TestDriver ana("127.0.0.1"), thief("127.0.0.2");
    ASSERT_TRUE(ana.connect(server.port(), "Ana").has_value());
    const auto answer = thief.connect(server.port(), "Ana");
    ASSERT_TRUE(answer.has_value());
    const auto* rejected = std::get_if<ServerMessage::ConnectRejected>(&answer->value);
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->reason, "the name 'Ana' is taken on this server");
}

}  // namespace

namespace {

TEST(Loopback, ThroughTheNetworkConditionerEveryTickStillArrives) {
    LogCapture log;
    auto config = TestServer::default_config();
    config.net_sim = "lan";
    config.net_sim_seed = 3;
    TestServer server(config);
    EXPECT_TRUE(log.wait_for("net-sim NetSimProfile { name: \"lan\""));
    TestDriver ana, bea;
    join_and_follow(ana, server.port(), "Ana", {PlayerId{2}});
    join_and_follow(bea, server.port(), "Bea", {PlayerId{1}});
    ASSERT_TRUE(log.wait_for("#1 'Ana' is playing"));
    ASSERT_TRUE(log.wait_for("#2 'Bea' is playing"));
    drive(ana, bea, *ana.id, *bea.id);
    expect_all_ticks(ana, *bea.id);
    expect_all_ticks(bea, *ana.id);
}

TEST(Loopback, AServerBoundToIpv6LoopbackAdmitsAnIpv6Driver) {
    auto config = TestServer::default_config();
    config.bind = "::1";
    TestServer server(config);
    TestDriver ana("::1");
    const auto answer = ana.connect(server.port(), "Ana");
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(std::holds_alternative<ServerMessage::ConnectAccepted>(answer->value));
}

}  // namespace
