// Reliable delivery and silence on a session driven at chosen instants.

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "game/wire/datagram.hpp"
#include "game/wire/version.hpp"

#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::ServerMessage;

TEST(ReliableDelivery, NeverAcknowledgedEnvelopeGoesThirtyTimesIdenticalThenTheDriverIsUnreachable) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    // Like a handshaking client it keeps saying Connect, but it acknowledges nothing.
    for (int round = 1; round <= 30; ++round) {
        const auto at = f.t0 + round * 200ms;
        for (int i = 0; i < 4; ++i) f.join(ana, "Ana", at);
        f.session.sweep(at);
    }
    ana.pump(50ms);

    std::vector<std::vector<std::uint8_t>> first;
    for (const Received& r : ana.datagrams) {
        const auto* envelope = std::get_if<ServerMessage::Reliable>(&r.message.value);
        if (envelope && envelope->seq == 1) first.push_back(r.bytes);
    }
    ASSERT_EQ(first.size(), 30u);
    for (const auto& bytes : first) EXPECT_EQ(bytes, first.front());
    EXPECT_FALSE(f.session.clients.contains(ana.address()));
    EXPECT_TRUE(
        log.has("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: unreachable (reliable message never "
                "acknowledged)"));
    // Told why first, once.
    ASSERT_EQ(ana.count<ServerMessage::ConnectRejected>(), 1u);
    EXPECT_EQ(ana.find<ServerMessage::ConnectRejected>()->reason,
              "unreachable (reliable message never acknowledged)");
}

TEST(ReliableDelivery, AcknowledgedMessageIsNeverResentAndSequenceNumbersCountFromOne) {
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    const auto& pending = f.session.clients.at(ana.address()).pending;
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(pending.front().seq, 1u);
    EXPECT_EQ(pending.front().attempts, 1);
    f.ack_all(ana, f.t0 + 100ms);
    EXPECT_TRUE(f.session.clients.at(ana.address()).pending.empty());
    f.session.sweep(f.t0 + 1s);
    ana.pump(20ms);
    for (const Received& r : ana.datagrams) {
        const auto* envelope = std::get_if<ServerMessage::Reliable>(&r.message.value);
        if (!envelope) continue;
        EXPECT_EQ(std::count_if(ana.datagrams.begin(), ana.datagrams.end(),
                                [&](const Received& o) { return o.bytes == r.bytes; }),
                  1);
    }
}

TEST(ReliableDelivery, EachMessageIsResentEvery200MsFromItsOwnSendWhateverOrderItWasQueuedIn) {
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    f.ack_all(ana, f.t0);
    auto& client = f.session.clients.at(ana.address());
    ASSERT_TRUE(client.pending.empty());

    struct Case {
        int sent_ms;   // when it was first sent
        int acked_ms;  // when its acknowledgement arrives; -1: never
        std::vector<int> resent_ms;
    };
    // Sent in table order: the third is stamped earlier than the second, as
    // a message sent after a removal's fresh clock reading can be.
    const std::vector<Case> cases = {
        {0, -1, {200, 400, 600, 800, 1000}},
        {100, -1, {300, 500, 700, 900}},
        {50, -1, {250, 450, 650, 850}},
        {30, 250, {230}},
    };
    std::vector<std::uint32_t> seqs;
    for (const Case& c : cases) {
        seqs.push_back(client.next_seq);
        f.session.send_reliable(ana.address(), ServerMessage{ServerMessage::Chat{*ana.id, "hello"}},
                                f.t0 + std::chrono::milliseconds(c.sent_ms));
    }

    std::vector<std::vector<int>> resent(cases.size());
    std::vector<int> attempts(cases.size(), 1);
    for (int ms = 0; ms <= 1000; ms += 10) {
        const auto at = f.t0 + std::chrono::milliseconds(ms);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].acked_ms == ms) f.deliver(ana, ClientMessage{ClientMessage::Ack{seqs[i]}}, at);
        }
        f.session.sweep(at);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& pending = f.session.clients.at(ana.address()).pending;
            const auto p =
                std::find_if(pending.begin(), pending.end(), [&](const auto& q) { return q.seq == seqs[i]; });
            if (p == pending.end()) continue;
            if (p->attempts != attempts[i]) resent[i].push_back(ms);
            attempts[i] = p->attempts;
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(fmt::format("sent at {} ms", cases[i].sent_ms));
        EXPECT_EQ(resent[i], cases[i].resent_ms);
    }
    // The acknowledged one is gone; the others wait, the earliest due first.
    const auto& pending = f.session.clients.at(ana.address()).pending;
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_TRUE(std::is_sorted(pending.begin(), pending.end(),
                               [](const auto& a, const auto& b) { return a.due < b.due; }));
}

TEST(ReliableDelivery, AnEnvelopeIsTheFramedRecordOfTheReliableMessage) {
    SessionFixture f;
    TestDriver ana, bea;
    f.join(ana, "Ana", f.t0);
    f.join(bea, "Bea", f.t0);  // Ana hears of Bea by a broadcast
    for (const auto& p : f.session.clients.at(ana.address()).pending) {
        const auto message =
            game::wire::messages::decode_server_message(*game::wire::unframe_message(p.bytes));
        ASSERT_TRUE(message.has_value());
        const auto* envelope = std::get_if<ServerMessage::Reliable>(&message->value);
        ASSERT_NE(envelope, nullptr);
        EXPECT_EQ(envelope->seq, p.seq);
        EXPECT_EQ(*game::wire::NetworkSocket::serialize_message(*message), p.bytes);
    }
}

TEST(Silence, APlayingDriverMayBeSilentTenSecondsAndNotANanosecondMore) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana;
    f.join_playing(ana, "Ana", f.t0);
    f.ack_all(ana, f.t0);
    f.session.sweep(f.t0 + 10s);
    EXPECT_TRUE(f.session.clients.contains(ana.address()));
    f.session.sweep(f.t0 + 10s + 1ns);
    EXPECT_FALSE(f.session.clients.contains(ana.address()));
    EXPECT_TRUE(log.has("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: timed out"));
    // Told why first, once.
    ana.pump(50ms);
    ASSERT_EQ(ana.count<ServerMessage::ConnectRejected>(), 1u);
    EXPECT_EQ(ana.find<ServerMessage::ConnectRejected>()->reason, "timed out");
}

TEST(Silence, ALoadingDriverMayBeSilentFortyFiveSeconds) {
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    f.ack_all(ana, f.t0);
    f.session.sweep(f.t0 + 45s);
    EXPECT_TRUE(f.session.clients.contains(ana.address()));
    f.session.sweep(f.t0 + 45s + 1ns);
    EXPECT_FALSE(f.session.clients.contains(ana.address()));
}

TEST(SendBudget, AnAddressThatNeverAcknowledgesGetsAtMostThreeTimesWhatItSent) {
    SessionFixture f;
    TestDriver forged;
    forged.ack_reliable = false;
    ClientMessage::Connect hello;
    hello.name = "Forged";
    hello.version = game::wire::version_text();
    hello.car = "gt_v10";
    const auto bytes = *game::wire::NetworkSocket::serialize_message(ClientMessage{hello});
    f.deliver_bytes(forged, bytes, f.t0);
    for (int round = 1; round <= 40; ++round) f.session.sweep(f.t0 + round * 200ms);
    forged.pump(50ms);
    std::size_t received = 0;
    for (const Received& r : forged.datagrams) received += r.bytes.size();
    EXPECT_GT(received, 0u);
    EXPECT_LE(received, 3 * bytes.size());
    // Its first messages still count as sent: it is given up as any other.
    EXPECT_FALSE(f.session.clients.contains(forged.address()));
}

TEST(SendBudget, ADriverWhoseFirstAcknowledgementsWereLostStaysWhileItKeepsTalking) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);  // its acknowledgements of what admission sent are lost
    const auto& client = f.session.clients.at(ana.address());
    ASSERT_FALSE(client.budget.acknowledged);
    const std::size_t queued = client.pending.size();
    ASSERT_GT(queued, 0u);
    // It loads the track for 20 s, pinging once a second; the budget holds
    // the resends back until its pings have paid for them.
    for (int round = 1; round <= 100; ++round) {
        const auto at = f.t0 + round * 200ms;
        if (round % 5 == 0) f.deliver(ana, ClientMessage{ClientMessage::Ping{std::uint64_t(round)}}, at);
        f.session.sweep(at);
    }
    ASSERT_TRUE(f.session.clients.contains(ana.address()));
    EXPECT_FALSE(log.has("unreachable"));
    ana.pump(50ms);
    const auto resent = std::count_if(ana.datagrams.begin(), ana.datagrams.end(), [](const Received& r) {
        const auto* envelope = std::get_if<ServerMessage::Reliable>(&r.message.value);
        return envelope && envelope->seq == 1;
    });
    EXPECT_GE(resent, 2);  // the first message went out again once paid for
    std::size_t sent = 0;
    for (const Received& r : ana.datagrams) sent += r.bytes.size();
    EXPECT_LE(sent, 3 * f.session.clients.at(ana.address()).budget.received);

    // An acknowledgement now opens the budget.
    f.ack_all(ana, f.t0 + 20s);
    EXPECT_TRUE(f.session.clients.at(ana.address()).budget.acknowledged);
    EXPECT_TRUE(f.session.clients.at(ana.address()).pending.empty());
}

TEST(ReliableEnvelopes, RepeatsAndEnvelopesFarBelowTheNewestAreOnlyAcknowledged) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    const auto chat = [&](std::uint32_t seq, const std::string& text) {
        f.deliver(ana, ClientMessage{ClientMessage::Reliable{seq, ClientMessage{ClientMessage::Chat{text}}}},
                  f.t0);
    };
    chat(1000, "first");
    chat(1000, "again");  // a repeat: acknowledged, not handled
    chat(600, "old");     // 400 below the newest: handled long ago
    chat(800, "late");    // within the window: handled now
    EXPECT_EQ(log.count("chat #1 'Ana'"), 2u);
    EXPECT_TRUE(log.has("chat #1 'Ana' in RoomKey { kind: TimeAttack, copy: 0 }: first"));
    EXPECT_TRUE(log.has(": late"));
    ana.pump(30ms);
    std::vector<std::uint32_t> acks;
    for (const auto& m : ana.inbox)
        if (const auto* a = std::get_if<ServerMessage::Ack>(&m.value)) acks.push_back(a->seq);
    EXPECT_EQ(acks, (std::vector<std::uint32_t>{1000, 1000, 600, 800}));
}

TEST(ReliableEnvelopes, NestedEnvelopesAndOversizedInputsAreRefusedByDecodingWithoutAck) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    ClientMessage nested{ClientMessage::Reliable{
        5, ClientMessage{ClientMessage::Reliable{6, ClientMessage{ClientMessage::Chat{"deep"}}}}}};
    f.deliver(ana, nested, f.t0);
    auto too_long = std::get<ClientMessage::Inputs>(inputs_message(1, 0, 65).value);
    f.deliver(ana, ClientMessage{ClientMessage::Reliable{7, ClientMessage{too_long}}}, f.t0);
    ana.pump(30ms);
    EXPECT_EQ(ana.count<ServerMessage::Ack>(), 0u);
    EXPECT_EQ(log.count("unparseable message from"), 2u);
    EXPECT_FALSE(log.has("chat"));
}

}  // namespace
