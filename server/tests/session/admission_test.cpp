// The door: what a connect is refused for, and how a driver is admitted.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "game/wire/datagram.hpp"
#include "game/wire/record.hpp"
#include "game/wire/version.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::testing;
using namespace std::chrono_literals;
using game::wire::messages::ServerMessage;

std::string rejection(TestDriver& driver) {
    const auto* rejected = driver.wait_for<ServerMessage::ConnectRejected>(nullptr, 500ms);
    return rejected ? rejected->reason : std::string("(no rejection)");
}

ClientMessage::Connect connect_of(std::string name) {
    ClientMessage::Connect hello;
    hello.name = std::move(name);
    hello.version = game::wire::version_text();
    hello.car = "gt_v10";
    return hello;
}

TEST(Admission, ConnectsOfAnotherBuildCarOrLookAreRefusedWithTheirReason) {
    const std::string server_version = game::wire::version_text();
    auto old_version = connect_of("Ana");
    old_version.version = "000000000000 protocol 9";
    auto spaced_car = connect_of("Ana");
    spaced_car.car = "gt_v10 ";
    auto decals = connect_of("Ana");
    decals.style.decals.resize(201);

    // An older client whose connect no longer decodes: its name and version,
    // then fields this build does not know.
    std::vector<std::uint8_t> old_bytes;
    {
        game::wire::Writer writer(64);
        writer.u32(0);
        writer.text("Ana");
        writer.text("000000000000 protocol 9");
        writer.u8(0xEE);
        old_bytes = *game::wire::frame_message(writer.written());
    }

    struct Case {
        const char* name;
        std::function<void(SessionFixture&, TestDriver&)> send;
        std::string reason;
    };
    const Case cases[] = {
        {"an older build",
         [&](SessionFixture& f, TestDriver& d) { f.deliver(d, ClientMessage{old_version}, f.t0); },
         "version mismatch: server " + server_version + " client 000000000000 protocol 9"},
        {"an older build's undecodable connect",
         [&](SessionFixture& f, TestDriver& d) { f.deliver_bytes(d, old_bytes, f.t0); },
         "version mismatch: server " + server_version + " client 000000000000 protocol 9"},
        {"a car name with a space",
         [&](SessionFixture& f, TestDriver& d) { f.deliver(d, ClientMessage{spaced_car}, f.t0); },
         "unknown car 'gt_v10 '"},
        {"too many decals",
         [&](SessionFixture& f, TestDriver& d) { f.deliver(d, ClientMessage{decals}, f.t0); },
         "your car's look cannot be shown: the car has 201 decals, and may have 200"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SessionFixture f;
        TestDriver driver;
        c.send(f, driver);
        EXPECT_EQ(rejection(driver), c.reason);
        EXPECT_TRUE(f.session.clients.empty());
        EXPECT_TRUE(log.has("rejecting 127.0.0.1:"));
    }
}

TEST(Admission, TheSameUndecodableBytesFromAConnectedDriverAreOnlyLogged) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana;
    f.join(ana, "Ana", f.t0);
    game::wire::Writer writer(64);
    writer.u32(0);
    writer.text("Ana");
    writer.text("000000000000 protocol 9");
    writer.u8(0xEE);
    f.deliver_bytes(ana, *game::wire::frame_message(writer.written()), f.t0);
    ana.pump(20ms);
    EXPECT_EQ(ana.count<ServerMessage::ConnectRejected>(), 0u);
    EXPECT_TRUE(log.has("unparseable message from 127.0.0.1:"));
}

TEST(Admission, DriversAreNumberedFromOneAndARepeatedConnectIsAnsweredAgain) {
    SessionFixture f;
    TestDriver ana, bea;
    EXPECT_EQ(f.join(ana, "Ana", f.t0).value, 1u);
    EXPECT_EQ(f.join(bea, " Bea!", f.t0).value, 2u);
    EXPECT_EQ(f.session.clients.at(bea.address()).name, "Bea");
    auto again = connect_of("Someone else");
    again.car = "not even a car";
    f.deliver(ana, ClientMessage{again}, f.t0);
    ana.pump(30ms);
    EXPECT_EQ(ana.count<ServerMessage::ConnectAccepted>(), 2u);
    EXPECT_EQ(f.session.clients.at(ana.address()).name, "Ana");
}

TEST(Admission, FlagsAreCountryCodesInUpperCase) {
    const std::pair<const char*, const char*> cases[] = {{" fr ", "FR"}, {"XX", ""}, {"", ""}, {"de", "DE"}};
    for (const auto& [given, kept] : cases) {
        SessionFixture f;
        TestDriver ana;
        auto hello = connect_of("Ana");
        hello.flag = given;
        f.deliver(ana, ClientMessage{hello}, f.t0);
        EXPECT_EQ(f.session.clients.at(ana.address()).flag, kept) << given;
    }
}

TEST(Admission, ANameIsTakenOverOnlyFromTheSameHost) {
    LogCapture log;
    SessionFixture f;
    TestDriver first("127.0.0.1"), other_host("127.0.0.2"), same_host("127.0.0.1");
    f.join(first, "Ana", f.t0);
    f.deliver(other_host, ClientMessage{connect_of("Ana")}, f.t0);
    EXPECT_EQ(rejection(other_host), "the name 'Ana' is taken on this server");
    EXPECT_TRUE(f.session.clients.contains(first.address()));

    EXPECT_EQ(f.join(same_host, "Ana", f.t0).value, 2u);
    EXPECT_FALSE(f.session.clients.contains(first.address()));
    EXPECT_TRUE(
        log.has("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: connected again from elsewhere"));
}

TEST(Admission, TheFortyFirstDriverGoesToTheNextCopy) {
    SessionFixture f;
    std::vector<std::unique_ptr<TestDriver>> drivers;
    for (int i = 0; i < 41; ++i) {
        drivers.push_back(std::make_unique<TestDriver>());
        f.join(*drivers.back(), "d" + std::to_string(i), f.t0);
    }
    EXPECT_EQ(f.session.members.at(server::rooms::RoomKey{server::rooms::RoomKind::TimeAttack, 0}).size(),
              40u);
    EXPECT_EQ(f.session.clients.at(drivers.back()->address()).room.copy, 1u);
}

TEST(Admission, ACrowdThatConnectsAtOnceIsAdmittedOverShortTurnsInTheOrderItCame) {
    using server::session::RELIABLE_PER_TURN;
    SessionFixture f;
    // Two full rooms and one more driver: each admission tells its whole
    // room, some 3,300 reliable messages in all.
    constexpr std::size_t CROWD = 81;
    std::vector<std::unique_ptr<TestDriver>> crowd;
    for (std::size_t i = 0; i < CROWD; ++i) {
        crowd.push_back(std::make_unique<TestDriver>());
        crowd.back()->aim(*f.session.socket.local_address());
        crowd.back()->send(ClientMessage{connect_of("d" + std::to_string(i))});
    }
    // On loopback a datagram is in the socket once it is sent.
    std::vector<std::uint64_t> queued_by_turn;
    for (int turn = 0; turn < 20 && f.session.clients.size() < CROWD; ++turn) {
        const std::uint64_t queued = f.session.reliable_queued;
        f.session.receive(f.t0 + turn * 4ms);
        queued_by_turn.push_back(f.session.reliable_queued - queued);
    }
    ASSERT_EQ(f.session.clients.size(), CROWD);
    ASSERT_GE(queued_by_turn.size(), 3u);
    for (std::size_t turn = 0; turn < queued_by_turn.size(); ++turn) {
        SCOPED_TRACE(fmt::format("turn {}", turn));
        // Every turn but the last stopped at the budget; the last admission
        // read may go past it by what it sends: its state, its roster and
        // its announcement to the room.
        if (turn + 1 < queued_by_turn.size()) {
            EXPECT_GE(queued_by_turn[turn], RELIABLE_PER_TURN);
        }
        EXPECT_LT(queued_by_turn[turn], RELIABLE_PER_TURN + 2 * server::rooms::room_capacity);
    }
    for (std::size_t i = 0; i < CROWD; ++i) {
        EXPECT_EQ(f.session.clients.at(crowd[i]->address()).id.value, i + 1) << "driver " << i;
    }
}

TEST(Admission, TheDriverAfter256HearsTheServerIsFull) {
    SessionFixture f;
    ASSERT_EQ(f.session.limits.max_clients, 256u);
    std::vector<std::unique_ptr<TestDriver>> drivers;
    for (int i = 0; i < 256; ++i) {
        drivers.push_back(std::make_unique<TestDriver>());
        f.join(*drivers.back(), "d" + std::to_string(i), f.t0);
    }
    TestDriver late;
    f.deliver(late, ClientMessage{connect_of("late")}, f.t0);
    EXPECT_EQ(rejection(late), "the server is full");
    EXPECT_EQ(f.session.clients.size(), 256u);
}

TEST(Admission, ALeavingDriverIsAnnouncedToTheRoom) {
    LogCapture log;
    SessionFixture f;
    TestDriver ana, bea;
    f.join(ana, "Ana", f.t0);
    f.join(bea, "Bea", f.t0);
    f.ack_all(bea, f.t0);
    f.deliver(ana, ClientMessage{ClientMessage::Leave{}}, f.t0);
    EXPECT_TRUE(log.has("#1 'Ana' left RoomKey { kind: TimeAttack, copy: 0 }: disconnected"));
    bea.ack_reliable = true;
    const auto* left = bea.wait_for<ServerMessage::PlayerLeft>(nullptr, 500ms);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->player.value, 1u);
}

TEST(Admission, OutsideTextInLinesIsEscapedAndCut) {
    EXPECT_EQ(server::session::outside_text("a\nb\x1b"
                                            "c"),
              "a\\nb\\u{1b}c");
    EXPECT_EQ(server::session::outside_text(std::string(100, 'x')).size(), 64u);
    EXPECT_EQ(server::session::outside_text("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9");
}

}  // namespace

namespace {

TEST(Admission, OneHostIsAdmittedFourTimesInTenSecondsAndHoldsAtMostFortyDrivers) {
    SessionFixture f;
    f.session.limits.loopback_exempt = false;
    std::vector<std::unique_ptr<TestDriver>> drivers;
    const auto try_join = [&](const std::string& name, server::session::Instant at) {
        drivers.push_back(std::make_unique<TestDriver>());
        f.deliver(*drivers.back(), ClientMessage{connect_of(name)}, at);
        return f.session.clients.contains(drivers.back()->address());
    };
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(try_join("a" + std::to_string(i), f.t0));
    // The fifth within ten seconds is dropped without an answer ...
    EXPECT_FALSE(try_join("late", f.t0 + 9s));
    drivers.back()->pump(20ms);
    EXPECT_TRUE(drivers.back()->datagrams.empty());
    // ... and gets in when it says Connect again later.
    f.deliver(*drivers.back(), ClientMessage{connect_of("late")}, f.t0 + 10s);
    EXPECT_TRUE(f.session.clients.contains(drivers.back()->address()));

    f.session.limits.admissions_per_ip = 1000;
    for (int i = 5; i < 40; ++i) EXPECT_TRUE(try_join("b" + std::to_string(i), f.t0 + 10s));
    EXPECT_EQ(f.session.clients.size(), 40u);
    EXPECT_FALSE(try_join("one too many", f.t0 + 10s));
}

}  // namespace

namespace {

TEST(Admission, TicketAnswersAdmitOrRejectTheParkedConnect) {
    using server::session::Identity;
    using server::session::Parked;
    using server::session::TicketAnswer;
    using server::session::TicketFailure;
    struct Case {
        const char* name;
        std::variant<Identity, TicketFailure> result;
        std::string reason;  // empty: admitted
    };
    const Case cases[] = {
        {"redeemed", Identity{"Ana Official", "se"}, ""},
        {"unreachable", TicketFailure{true, "the records service did not answer a ticket: timed out"},
         "the room cannot reach the account service, try again in a moment"},
        {"refused", TicketFailure{false, "expired"}, "the sign-in ticket was refused: expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SessionFixture f;
        TestDriver ana;
        ana.aim(*f.session.socket.local_address());
        f.session.parked.emplace(ana.address(),
                                 Parked{{}, "t1", "gt_v10", {}, game::wire::messages::Mode::TimeAttack});
        f.session.ticket_tx.send(TicketAnswer{"t1", c.result, ana.address()});
        f.session.advance(f.t0);
        EXPECT_TRUE(f.session.parked.empty());
        if (c.reason.empty()) {
            ASSERT_TRUE(f.session.clients.contains(ana.address()));
            EXPECT_EQ(f.session.clients.at(ana.address()).name, "Ana Official");
            EXPECT_EQ(f.session.clients.at(ana.address()).flag, "SE");
        } else {
            EXPECT_EQ(rejection(ana), c.reason);
            EXPECT_TRUE(f.session.clients.empty());
        }
    }
}

}  // namespace
