// The room link against a stand-in server on the loopback: a plain socket
// that reads what the client sends and answers what the test says.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/net/network_client.hpp"
#include "client/net/room_link.hpp"
#include "client/tests/support/fake_peer.hpp"
#include "common/log.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"

namespace client::net {
namespace {

using game::wire::NetworkSocket;
using CM = ClientMessage;
using SM = ServerMessage;

constexpr float STEP = 1.0f / 120.0f;
// How long a datagram on the loopback may take before the test gives up.
constexpr auto ARRIVAL_LIMIT = std::chrono::seconds(5);

struct LinkLog {
    std::vector<std::string> lines;
    LinkLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                static_cast<LinkLog*>(user)->lines.emplace_back(message);
            },
            this);
    }
    ~LinkLog() { common::log::set_test_sink(nullptr, nullptr); }
    std::size_t count_starting(std::string_view start) const {
        std::size_t n = 0;
        for (const auto& line : lines) n += line.starts_with(start);
        return n;
    }
};

using client::testing::FakePeer;

template <class M>
std::size_t count_of(const std::vector<CM>& messages) {
    std::size_t n = 0;
    for (const auto& m : messages) n += std::holds_alternative<M>(m.value);
    return n;
}

// Receives until `want` messages came, or nothing arrived for the limit.
std::vector<SM> receive_at_least(NetworkClient& link, std::size_t want) {
    std::vector<SM> got;
    auto last_progress = std::chrono::steady_clock::now();
    while (got.size() < want && std::chrono::steady_clock::now() - last_progress < ARRIVAL_LIMIT) {
        auto more = link.receive_all();
        if (!more.empty()) last_progress = std::chrono::steady_clock::now();
        for (auto& m : more) got.push_back(std::move(m));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got;
}

class RoomLink : public ::testing::Test {
protected:
    // The client's first ping tells the peer where the client is.
    void SetUp() override {
        link.tick(STEP);
        for (int i = 0; i < 1000 && !peer.client; ++i) {
            peer.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(peer.client.has_value());
    }

    FakePeer peer;
    NetworkClient link = *NetworkClient::connect(peer.address);
};

TEST_F(RoomLink, UnansweredReliableGoesThirtyTimesThenIsForgotten) {
    link.send_reliable(CM{CM::Chat{"hello"}});
    std::vector<int> sent_at;
    for (int step = 0; step <= 1000; ++step) {
        if (step > 0) link.tick(STEP);
        const auto got = peer.drain();
        for (const auto& m : got)
            if (const auto* r = std::get_if<CM::Reliable>(&m.value)) {
                EXPECT_EQ(*r->message, CM{CM::Chat{"hello"}});
                sent_at.push_back(step);
            }
    }
    ASSERT_EQ(sent_at.size(), 30u);
    for (std::size_t i = 1; i < sent_at.size(); ++i) EXPECT_EQ(sent_at[i] - sent_at[i - 1], 24) << i;
    EXPECT_EQ(link.pending_count(), 0u);
}

TEST_F(RoomLink, AckEndsResendsEvenAfterAResend) {
    link.send_reliable(CM{CM::Chat{"a"}});
    link.send_reliable(CM{CM::Chat{"b"}});
    for (int step = 0; step < 30; ++step) link.tick(STEP);  // both resent once
    peer.send(SM{SM::Ack{99}});                             // pending nowhere: nothing changes
    peer.send(SM{SM::Ack{1}});
    // Acks are not handed on: wait (bounded) for the entry to go.
    for (int i = 0; i < 5000 && link.pending_count() == 2; ++i) {
        EXPECT_TRUE(link.receive_all().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(link.receive_all().empty());
    EXPECT_EQ(link.pending_count(), 1u);
}

TEST_F(RoomLink, PingsAtOnceThenEverySecond) {
    // SetUp's tick was step 1.
    std::vector<int> pinged_at{1};
    for (int step = 2; step <= 300; ++step) {
        link.tick(STEP);
        if (count_of<CM::Ping>(peer.drain()) != 0) pinged_at.push_back(step);
    }
    EXPECT_EQ(pinged_at, (std::vector<int>{1, 122, 243}));
}

// Waits for the peer to hear a ping, giving up once none came for the
// keep-alive's time and the arrival limit; when it came, or none.
std::optional<std::chrono::steady_clock::time_point> ping_heard(FakePeer& peer) {
    const auto until = std::chrono::steady_clock::now() + KEEP_ALIVE_AFTER + ARRIVAL_LIMIT;
    while (std::chrono::steady_clock::now() < until) {
        if (count_of<CM::Ping>(peer.drain()) != 0) return std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
}

// An owner stuck in one long frame (or drawing a frame a second, its update
// steps far behind real time) pings no more: the server would give the
// driver up. The reader pings whenever nothing went out for the keep-alive's
// time, and no sooner.
TEST_F(RoomLink, TheReaderPingsWhileTheOwnerSendsNothing) {
    peer.drain();
    const auto first = ping_heard(peer);
    ASSERT_TRUE(first.has_value()) << "no ping while the owner was silent";
    const auto second = ping_heard(peer);
    ASSERT_TRUE(second.has_value()) << "a single ping while the owner was silent";
    // Measured on the peer's side, the gap can only come out longer than the
    // client's wait, give or take the loopback and the peer's polling.
    EXPECT_GE(*second - *first, KEEP_ALIVE_AFTER - std::chrono::milliseconds(100));

    // Once the owner talks, the reader keeps quiet.
    std::size_t pings = 0;
    for (int i = 0; i < 30; ++i) {
        link.send(CM{CM::Chat{"still here"}});
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pings += count_of<CM::Ping>(peer.drain());
    }
    EXPECT_EQ(pings, 0u);
}

// When the reader pings on its own: after the keep-alive's quiet, and only
// while the owner still ticks the link now and then. A game stuck for good
// goes silent, so the room gives its driver up.
TEST(RoomLinkKeepAlive, TheReaderPingsAfterAQuietWhileTheOwnerStillTicks) {
    using std::chrono::milliseconds;
    const Instant now = Instant(std::chrono::hours(100));
    struct Case {
        const char* what;
        milliseconds since_sent;
        std::optional<milliseconds> since_ticked;
        bool pings;
    };
    const Case cases[] = {
        {"never ticked (the menu's probe)", milliseconds(10'000), std::nullopt, false},
        {"sent a moment ago", milliseconds(1'999), milliseconds(5'000), false},
        {"quiet for the keep-alive's time", milliseconds(2'000), milliseconds(5'000), true},
        {"a frame of 45 s", milliseconds(45'000), milliseconds(45'000), true},
        {"ticked just within the bound", milliseconds(30'000), milliseconds(59'999), true},
        {"stuck past the bound", milliseconds(30'000), milliseconds(60'000), false},
        {"stuck for good", milliseconds(600'000), milliseconds(600'000), false},
    };
    for (const Case& c : cases) {
        std::optional<Instant> ticked;
        if (c.since_ticked) ticked = now - *c.since_ticked;
        EXPECT_EQ(reader_pings(now, now - c.since_sent, ticked), c.pings) << c.what;
    }
}

// The menu's status probe never ticks its link: it is not kept alive, and
// a server the player has not joined hears only its status requests.
TEST(RoomLinkProbe, ALinkThatNeverTicksIsNotKeptAlive) {
    FakePeer peer;
    NetworkClient link = *NetworkClient::connect(peer.address);
    std::this_thread::sleep_for(KEEP_ALIVE_AFTER + std::chrono::milliseconds(500));
    EXPECT_TRUE(peer.drain().empty());
}

TEST_F(RoomLink, OnlyTheServerIsHeard) {
    FakePeer stranger;
    stranger.client = peer.client;
    stranger.send(SM{SM::Chat{{7}, "from elsewhere"}});
    peer.send(SM{SM::Chat{{7}, "from the server"}});
    const auto got = receive_at_least(link, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto all = got;
    for (auto& m : link.receive_all()) all.push_back(std::move(m));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], (SM{SM::Chat{{7}, "from the server"}}));
}

TEST_F(RoomLink, RepeatedReliableIsAckedEachTimeHandedOnce) {
    const SM wrapped{SM::Reliable{5, SM{SM::PlayerLeft{{3}}}}};
    peer.send(wrapped);
    peer.send(wrapped);
    auto got = receive_at_least(link, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (auto& m : link.receive_all()) got.push_back(std::move(m));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (SM{SM::PlayerLeft{{3}}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto acks = peer.drain();
    EXPECT_EQ(count_of<CM::Ack>(acks), 2u);

    // 256 newer ids push id 5 out of memory: it is handed on again.
    for (std::uint32_t id = 100; id < 356; ++id) peer.send(SM{SM::Reliable{id, SM{SM::PlayerLeft{{4}}}}});
    EXPECT_EQ(receive_at_least(link, 256).size(), 256u);
    peer.send(wrapped);
    EXPECT_EQ(receive_at_least(link, 1).size(), 1u);
}

// Waits (bounded) for the peer to hear `want` acknowledgements.
std::vector<std::uint32_t> acks_heard(FakePeer& peer, std::size_t want) {
    std::vector<std::uint32_t> seqs;
    const auto until = std::chrono::steady_clock::now() + ARRIVAL_LIMIT;
    while (seqs.size() < want && std::chrono::steady_clock::now() < until) {
        for (const auto& m : peer.drain())
            if (const auto* ack = std::get_if<CM::Ack>(&m.value)) seqs.push_back(ack->seq);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seqs;
}

// The owner busy with one long frame reads nothing for seconds; the server
// must still hear that its reliable messages arrived, or it gives the driver
// up. The message itself waits for the owner, handed on once.
TEST_F(RoomLink, ReliableIsAckedOnArrivalWhileTheOwnerReadsNothing) {
    peer.send(SM{SM::Reliable{7, SM{SM::PlayerLeft{{3}}}}});
    peer.send(SM{SM::Chat{{2}, "not reliable"}});
    EXPECT_EQ(acks_heard(peer, 1), (std::vector<std::uint32_t>{7}));

    auto got = receive_at_least(link, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], (SM{SM::PlayerLeft{{3}}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count_of<CM::Ack>(peer.drain()), 0u) << "reading the message acknowledged it a second time";
}

// Under a conditioner its losses and delays stand between the socket and the
// owner, so the acknowledgement goes out when the owner takes the message.
TEST(RoomLinkConditioned, ReliableIsAckedWhenTaken) {
    FakePeer peer;
    game::wire::net_sim::NetSimProfile clean{};
    NetworkClient link = *NetworkClient::connect(peer.address, clean);
    link.tick(STEP);
    for (int i = 0; i < 1000 && !peer.client; ++i) {
        peer.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(peer.client.has_value());
    peer.send(SM{SM::Reliable{9, SM{SM::PlayerLeft{{3}}}}});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(count_of<CM::Ack>(peer.drain()), 0u);
    EXPECT_EQ(receive_at_least(link, 1).size(), 1u);
    EXPECT_EQ(acks_heard(peer, 1), (std::vector<std::uint32_t>{9}));
}

TEST_F(RoomLink, RoundTripIsTheLeastOfTheLastTen) {
    EXPECT_EQ(link.ping_ms(), 0u);
    const std::uint64_t wall = wall_ms();
    // The freshest echo first, then ten 200..110 ms old: only the last ten count.
    for (std::uint64_t age : {10u, 200u, 190u, 180u, 170u, 160u, 150u, 140u, 130u, 120u, 110u})
        peer.send(SM{SM::Pong{wall - age, 0, {}, {}}});
    const auto got = receive_at_least(link, 11);
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], (SM{SM::Pong{wall - 10, 0, {}, {}}})) << "pongs are handed on bare";
    EXPECT_GE(link.ping_ms(), 110u);
    EXPECT_LT(link.ping_ms(), 200u) << "the least of the ten, not the dropped eleventh";

    peer.send(SM{SM::Pong{wall + 60'000, 0, {}, {}}});
    ASSERT_EQ(receive_at_least(link, 1).size(), 1u);
    EXPECT_EQ(link.ping_ms(), 0u) << "an echo from the future counts as 0";
}

TEST_F(RoomLink, CorruptDatagramIsLoggedAndSkipped) {
    LinkLog log;
    const std::vector<std::uint8_t> garbage{0xff, 0xff, 0xff, 0x7f, 1, 2, 3};
    peer.send_bytes(garbage);
    peer.send(SM{SM::PlayerLeft{{9}}});
    const auto before = link.last_datagram_at;
    const auto got = receive_at_least(link, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], (SM{SM::PlayerLeft{{9}}}));
    EXPECT_EQ(log.count_starting("undecodable datagram: "), 1u);
    EXPECT_GT(link.last_datagram_at, before);
    EXPECT_GT(link.bytes_received, garbage.size());
}

TEST(RoomAddress, FirstIpv4AddressOfTheText) {
    auto address = resolve_ipv4("127.0.0.1:27030");
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(address->to_string(), "127.0.0.1:27030");
    EXPECT_FALSE(resolve_ipv4("[::1]:27030").has_value());
    EXPECT_FALSE(resolve_ipv4("no-such-host.invalid:27030").has_value());
}

// A join waits for a sign-in ticket unless it goes to the server this
// process hosts or to a loopback one without --sign-in-ticket; either way the
// ticket of the join before is not sent again.
TEST(RoomAddress, TheTicketIsAskedForEveryServerButTheLoopbackOnes) {
    using game::wire::SocketAddress;
    struct Case {
        SocketAddress server;
        std::optional<std::uint16_t> hosted;
        bool sign_in_ticket;
        bool needs_ticket;
    };
    std::array<std::uint8_t, 16> v6_loop{};
    v6_loop[15] = 1;
    std::array<std::uint8_t, 16> v6_other = v6_loop;
    v6_other[0] = 0x20;
    for (const Case& c : std::vector<Case>{
             {SocketAddress::v4({127, 0, 0, 1}, 27030), std::nullopt, false, false},
             {SocketAddress::v4({127, 9, 8, 7}, 27030), std::nullopt, false, false},
             {SocketAddress::v6(v6_loop, 27030), std::nullopt, false, false},
             {SocketAddress::v4({127, 0, 0, 1}, 27030), std::nullopt, true, true},
             {SocketAddress::v4({192, 0, 2, 1}, 27030), std::nullopt, false, true},
             {SocketAddress::v4({128, 0, 0, 1}, 27030), std::nullopt, false, true},
             {SocketAddress::v6(v6_other, 27030), std::nullopt, false, true},
             {SocketAddress::v4({127, 0, 0, 1}, 40001), 40001, true, false},
         }) {
        client::net::RoomLink link;  // the record, not the fixture of the tests above
        link.hosted_port = c.hosted;
        link.net_ticket = "ticket-of-the-last-join";
        EXPECT_EQ(link.needs_ticket(c.server, c.sign_in_ticket), c.needs_ticket) << c.server.to_string();
        EXPECT_TRUE(link.net_ticket.empty()) << c.server.to_string();
    }
}

}  // namespace
}  // namespace client::net
