// Sign-in tickets on an official server: a Connect parks its address, a
// ticket thread redeems the ticket with the records service on loopback,
// and the loop admits the driver under the service's name or turns the
// address away.

#include <gtest/gtest.h>

#include <thread>

#include "game/wire/version.hpp"
#include "server/identity/tickets.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace server::testing;

struct Tickets : ::testing::Test {
    void SetUp() override { f.session.official = service.link(1500ms, {"a:1", "b:2"}); }

    ClientMessage connect(const std::string& name, const std::string& ticket) {
        ClientMessage::Connect hello;
        hello.name = name;
        hello.version = game::wire::version_text();
        hello.car = "gt_v10";
        hello.ticket = ticket;
        return ClientMessage{hello};
    }

    // Runs the loop's pass until `done` holds; the ticket calls run on the
    // link's threads, whose work is the progress (step_until).
    bool pass_until(const std::function<bool()>& done) {
        return step_until(done, [&] { f.session.advance(std::chrono::steady_clock::now()); });
    }

    std::string rejection(TestDriver& driver) {
        const auto* rejected = driver.wait_for<ServerMessage::ConnectRejected>();
        return rejected ? rejected->reason : "(none)";
    }

    LogCapture log;
    RecordsService service;
    SessionFixture f;
};

TEST_F(Tickets, ATicketAdmitsUnderTheServicesName) {
    service.identities["t1"] = {"Ana", "se "};
    TestDriver driver;
    f.deliver(driver, connect("Whoever", "t1"), f.t0);
    EXPECT_TRUE(log.has(fmt::format("{} is joining, claiming to be 'Whoever': redeeming its sign-in ticket",
                                    driver.address())));
    EXPECT_EQ(f.session.parked.size(), 1u);
    ASSERT_TRUE(pass_until([&] { return f.session.clients.contains(driver.address()); }));
    const auto& client = f.session.clients.at(driver.address());
    EXPECT_EQ(client.name, "Ana");
    EXPECT_EQ(client.flag, "SE");
    EXPECT_TRUE(f.session.parked.empty());

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"nonce":"t1","server_addrs":["a:1","b:2"]})");
    EXPECT_EQ(requests[0].authorization, "Bearer " + service.secret());
    EXPECT_EQ(requests[0].content_type, "application/json");
    // Neither the secret nor the ticket is in any line.
    EXPECT_FALSE(log.has(service.secret()));
}

TEST_F(Tickets, RefusalsAndFailuresRejectWithTheirReasons) {
    struct Case {
        ServiceReply reply;
        std::string reason;
        std::string logged;  // an error line, when the service could not be used
    };
    const std::string unreachable = "the room cannot reach the account service, try again in a moment";
    const Case cases[] = {
        {{403, R"({"error":"expired"})"}, "the sign-in ticket was refused: expired", ""},
        {{403, "plain words"}, "the sign-in ticket was refused: plain words", ""},
        {{403, ""}, "the sign-in ticket was refused: ", ""},
        {{500, "down"}, unreachable, "the records service answered 500 to a ticket: down"},
        {{401, ""}, unreachable, "the records service answered 401 to a ticket: "},
        {{200, R"({"username":"Ana"})"},
         unreachable,
         R"(the records service's answer "{\"username\":\"Ana\"}" names no driver: missing field `flag`)"},
        {{200, R"({"username":"Ana","username":"Bo","flag":""})"}, unreachable, "duplicate field `username`"},
        // The name filter would make "a!b" and "a?b" one driver.
        {{200, R"({"username":"a!b","flag":"SE"})"},
         "the sign-in ticket was refused: the records service named the driver \"a!b\", which is no name "
         "this "
         "server can show",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason + " " + c.reply.body);
        service.set("POST /api/game/ticket/redeem", c.reply);
        TestDriver driver;
        f.deliver(driver, connect("Ana", "t9"), f.t0);
        ASSERT_TRUE(pass_until([&] { return f.session.parked.empty(); }));
        EXPECT_FALSE(f.session.clients.contains(driver.address()));
        EXPECT_EQ(rejection(driver), c.reason);
        EXPECT_TRUE(log.has(fmt::format("rejecting {}: {}", driver.address(), c.reason)));
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.has(fmt::format("cannot tell who {} is: ", driver.address()))) << c.logged;
            EXPECT_TRUE(log.has(c.logged)) << c.logged;
        }
    }
}

TEST_F(Tickets, AnEmptyTicketAndASecondTicketAreTurnedAway) {
    service.set("POST /api/game/ticket/redeem", ServiceReply{200, "", ServiceReply::Kind::hang});
    TestDriver driver;
    f.deliver(driver, connect("Ana", ""), f.t0);
    EXPECT_EQ(rejection(driver), "sign in to join the room");

    f.deliver(driver, connect("Ana", "t1"), f.t0);
    f.deliver(driver, connect("Ana", "t1"), f.t0);  // the same attempt again: nothing
    f.deliver(driver, connect("Ana", "t2"), f.t0);
    EXPECT_EQ(log.count(fmt::format(
                  "{} said Connect with another ticket while its first is being redeemed, ignored",
                  driver.address())),
              1u);
    EXPECT_EQ(log.count("redeeming its sign-in ticket"), 1u);
    service.release();
}

TEST_F(Tickets, SixteenRedeemAtOnceAndASilentServiceRejectsAfterTheTimeOut) {
    service.set("POST /api/game/ticket/redeem", ServiceReply{200, "", ServiceReply::Kind::hang});
    std::vector<std::unique_ptr<TestDriver>> drivers;
    for (int i = 0; i < 17; ++i) {
        drivers.push_back(std::make_unique<TestDriver>());
        f.deliver(*drivers.back(), connect("D" + std::to_string(i), "t" + std::to_string(i)), f.t0);
    }
    EXPECT_EQ(f.session.parked.size(), 16u);
    EXPECT_TRUE(log.has(
        fmt::format("16 tickets are being redeemed already, {} waits for its game to say Connect again",
                    drivers.back()->address())));
    const auto parked_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(pass_until([&] { return f.session.parked.empty(); }));
    EXPECT_GE(std::chrono::steady_clock::now() - parked_at, 1000ms);  // the client's time-out was 1.5 s
    EXPECT_EQ(rejection(*drivers.front()),
              "the room cannot reach the account service, try again in a moment");
    EXPECT_TRUE(log.has("did not answer: "));
    service.release();
}

}  // namespace
