// Mutated and truncated datagrams of every message kind never stop the
// session or break its bookkeeping.

#include <gtest/gtest.h>

#include <random>

#include "game/wire/datagram.hpp"
#include "game/wire/version.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::PlayerId;

std::vector<ClientMessage> one_of_each(const game::wire::messages::TrackHash& hash) {
    ClientMessage::Connect hello;
    hello.name = "Cid";
    hello.version = game::wire::version_text();
    hello.car = "gt_v10";
    return {
        ClientMessage{hello},
        ClientMessage{ClientMessage::Leave{}},
        ClientMessage{ClientMessage::TrackLoaded{hash}},
        inputs_message(1, 0, 30),
        ClientMessage{ClientMessage::RetiredStateHash{}},
        ClientMessage{
            ClientMessage::Finished{1, 20, game::race::RaceTime{1000}, {game::race::RaceTime{500}}, 0}},
        ClientMessage{ClientMessage::ResendInputs{PlayerId{1}, 1, 0}},
        ClientMessage{ClientMessage::Chat{"hello"}},
        ClientMessage{ClientMessage::Ping{1}},
        ClientMessage{ClientMessage::Reliable{3, ClientMessage{ClientMessage::Chat{"x"}}}},
        ClientMessage{ClientMessage::Ack{1}},
        ClientMessage{ClientMessage::SetCarStyle{}},
        ClientMessage{ClientMessage::StatusRequest{2}},
        ClientMessage{ClientMessage::SwitchTeam{}},
        ClientMessage{ClientMessage::PingReport{20}},
        ClientMessage{ClientMessage::Follow{{PlayerId{1}, PlayerId{2}}}},
        ClientMessage{ClientMessage::RunRecorded{"test_loop"}},
    };
}

void expect_bookkeeping(const server::session::Session& s) {
    std::size_t listed = 0;
    for (const auto& [key, list] : s.members) {
        EXPECT_FALSE(list.empty());
        for (const auto& addr : list) {
            ++listed;
            const auto c = s.clients.find(addr);
            ASSERT_NE(c, s.clients.end());
            EXPECT_EQ(c->second.room, key);
        }
    }
    EXPECT_EQ(listed, s.clients.size());
}

TEST(Mutations, NoDatagramStopsTheSessionOrBreaksItsBookkeeping) {
    LogCapture quiet;
    SessionFixture f;
    TestDriver ana, bea, cid;
    f.join_playing(ana, "Ana", f.t0, {PlayerId{2}});
    f.join_playing(bea, "Bea", f.t0, {PlayerId{1}});
    f.ack_all(ana, f.t0);
    f.ack_all(bea, f.t0);
    f.deliver(ana, inputs_message(1, 0, 64), f.t0);

    std::mt19937 random(11);
    const auto messages = one_of_each(f.session.track_hash);
    TestDriver* senders[] = {&bea, &cid};
    auto at = f.t0;
    for (int round = 0; round < 40; ++round) {
        for (const auto& message : messages) {
            const auto framed = *game::wire::NetworkSocket::serialize_message(message);
            auto content = *game::wire::unframe_message(framed);
            // Flip a few bytes, or cut it short, or both.
            const int flips = static_cast<int>(random() % 4);
            for (int i = 0; i < flips && !content.empty(); ++i)
                content[random() % content.size()] ^= 1u << (random() % 8);
            if (random() % 3 == 0 && !content.empty()) content.resize(random() % content.size());
            auto bytes = *game::wire::frame_message(content);
            if (random() % 5 == 0 && bytes.size() > 1) bytes.resize(random() % bytes.size());
            at += 1ms;
            f.deliver_bytes(*senders[random() % 2], bytes, at);
            expect_bookkeeping(f.session);
        }
        f.session.sweep(at);
        f.session.flush_relays();
        f.session.send_progress();
    }
    // Ana, who sent nothing odd, is still there.
    EXPECT_TRUE(f.session.clients.contains(ana.address()));
}

}  // namespace
