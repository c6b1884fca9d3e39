// Board reads of an official server serving a campaign track, at instants
// the tests choose: a time-attack record waits for the records service's
// board, which verifies it when it lists the exact time; a failed read is
// made again ten seconds later; an unchanged board is sent once.

#include <gtest/gtest.h>

#include <thread>

#include "game/track/track.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/session_fixture.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using namespace server::testing;
using game::race::RaceTime;

server::session::LoadedTrack campaign_track(const std::string& name) {
    auto track = game::track::Track::from_glb(campaign_map(name), name, name);
    if (!track) throw std::runtime_error(track.error().message);
    return server::session::LoadedTrack{std::make_shared<const game::track::Track>(std::move(*track)),
                                        "data/maps/campaign/" + name + "/map.glb", 1000};
}

struct Board : ::testing::Test {
    using Instant = server::session::Instant;
    Board() : f(campaign_track("0001")) {}

    void SetUp() override {
        link = service.link();
        f.session.official = link;
        f.session.board_stale = true;  // as a starting official server wants it
        if (auto path = server::ladder::Ladder::path("0001", f.session.track_hash))
            std::filesystem::remove(*path);
        f.session.ladder = {};
    }

    // Seats the driver as if its ticket had named it.
    game::wire::PlayerId join(TestDriver& driver, const std::string& name) {
        f.session.official.reset();
        const auto id = f.join_playing(driver, name, f.t0);
        f.ack_all(driver, f.t0);  // a driver that acknowledges is sent all it is owed
        driver.ack_reliable = true;
        f.session.official = link;
        return id;
    }

    // A time-attack claim of 1 s from a fresh driver, held back for the board.
    game::wire::PlayerId claim(TestDriver& driver, const std::string& name) {
        const auto id = join(driver, name);
        for (std::uint32_t first = 0; first < 440; first += 40) {
            std::vector<game::wire::WireInput> inputs;
            for (std::uint32_t t = first; t < first + 40; ++t) inputs.push_back(input_at(t));
            f.deliver(driver, ClientMessage{ClientMessage::Inputs{1, first, inputs, {}, 0}}, f.t0);
        }
        f.session.clients.at(driver.address()).run->started_ms = 0;
        f.deliver(driver, ClientMessage{ClientMessage::Finished{1, 200, RaceTime{10000}, {}, 0}}, f.t0);
        return id;
    }

    // Passes at `at` until `done` holds, for as long as the board-read
    // thread works (step_until).
    bool pass_at(Instant at, const std::function<bool()>& done) {
        return step_until(done, [&] { f.session.advance(at); });
    }
    LogCapture log;
    RecordsService service;
    std::shared_ptr<const server::official::Official> link;
    SessionFixture f;
};

TEST_F(Board, TheExactTimeOnTheBoardVerifiesAClaimWithoutARedrive) {
    service.boards["0001"] = R"([{"driver":"Ana","time":10000},{"driver":"Bea","time":10001}])";
    TestDriver ana;
    TestDriver bea;
    const auto ana_id = claim(ana, "Ana");
    const auto bea_id = claim(bea, "Bea");
    EXPECT_TRUE(log.has(fmt::format(
        "{} run 1 waits up to 20 s for the records service's verdict before its re-drive here", ana_id)));
    EXPECT_EQ(f.session.deferred.size(), 2u);

    ASSERT_TRUE(pass_at(f.t0, [&] { return log.has("the board of track 0001 is now: "); }));
    EXPECT_TRUE(log.has("the board of track 0001 is now: Ana 0:01.0000, Bea 0:01.0001"));
    EXPECT_TRUE(
        log.has(fmt::format("{} run 1 of 0:01.0000 is on the records service's board: verified there, no "
                            "re-drive here",
                            ana_id)));
    EXPECT_TRUE(f.session.clients.at(ana.address()).run->confirmed);
    EXPECT_EQ(f.session.ladder.best.at("Ana"), RaceTime{10000});
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.at("track"), "0001");
    EXPECT_FALSE(requests[0].authorization.has_value());
    ASSERT_NE(ana.wait_for<ServerMessage::Board>(), nullptr);

    // Bea's board time is one unit off: her claim waits out its 20 s.
    ASSERT_EQ(f.session.deferred.size(), 1u);
    f.session.advance(f.t0 + 19999ms);
    EXPECT_EQ(f.session.deferred.size(), 1u);
    f.session.advance(f.t0 + 20s);
    EXPECT_TRUE(f.session.deferred.empty());
    EXPECT_TRUE(
        log.has(fmt::format("{} run 1 has no verdict from the records service: re-driving it here", bea_id)));
    EXPECT_FALSE(log.has("verified run 1 of " + ana_id.to_string()));
    // Bea's re-drive runs on the verification thread; the test ends only once
    // it is done, so that the program never exits under a running re-drive.
    // It goes on as long as the verification thread works.
    step_until([&] { return log.has(fmt::format("verified run 1 of {} in ", bea_id)); },
               [&] { f.session.advance(f.t0 + 20s); });
    EXPECT_TRUE(log.has(fmt::format("verified run 1 of {} in ", bea_id)));
}

TEST_F(Board, AFailedReadIsMadeAgainTenSecondsLaterAndAnUnchangedBoardIsSentOnce) {
    service.set("GET /api/game/board", ServiceReply{503, "busy"});
    TestDriver ana;
    join(ana, "Ana");
    ASSERT_TRUE(
        pass_at(f.t0, [&] { return !f.session.board_busy && service.count("/api/game/board") == 1; }));
    EXPECT_TRUE(
        log.has("cannot read the board of track 0001 from the records service, trying again in 10 s: the "
                "records service answered 503 to a board: busy"));

    service.set("GET /api/game/board", ServiceReply{200, R"({"rows":[{"driver":"Cid","time":12345}]})"});
    f.session.advance(f.t0 + 9999ms);
    EXPECT_EQ(service.count("/api/game/board"), 1u);
    ASSERT_TRUE(pass_at(f.t0 + 10s, [&] { return f.session.board.has_value(); }));
    EXPECT_EQ(service.count("/api/game/board"), 2u);
    EXPECT_EQ(log.count("the board of track 0001 is now: Cid 0:01.2345"), 1u);

    // A driver reports a written run: the same rows again change nothing.
    f.deliver(ana, ClientMessage{ClientMessage::RunRecorded{"0001"}}, f.t0 + 10s);
    EXPECT_TRUE(f.session.board_stale);
    f.session.advance(f.t0 + 10500ms);  // reads are a second apart
    EXPECT_EQ(service.count("/api/game/board"), 2u);
    ASSERT_TRUE(
        pass_at(f.t0 + 11s, [&] { return service.count("/api/game/board") == 3 && !f.session.board_busy; }));
    EXPECT_EQ(log.count("the board of track 0001 is now: "), 1u);
    ana.pump(200ms);
    EXPECT_EQ(ana.count<ServerMessage::Board>(), 1u);
}

}  // namespace
