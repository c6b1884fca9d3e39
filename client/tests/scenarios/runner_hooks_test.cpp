// The runner's hooks on the records they are handed, without a game: what
// the room's answers leave in the facts, and a refused track's verdict.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/scenario/catalogue.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/session.hpp"

namespace client::scenario {
namespace {

using game::wire::PlayerId;
using game::wire::messages::server::Finished;

ScenarioRunner idle_runner() {
    return ScenarioRunner(*get_scenario("idle"));
}

// Only the player's own finish of the session's run is the server's word on it.
TEST(ScenarioRunnerHooks, TheServersFinishCountsForTheOwnRunOnly) {
    struct Case {
        const char* what;
        std::optional<PlayerId> own;
        PlayerId player;
        std::uint32_t run;
        bool recorded;
    };
    const Case cases[] = {
        {"own run", PlayerId{7}, PlayerId{7}, 3, true},
        {"another driver", PlayerId{7}, PlayerId{8}, 3, false},
        {"an earlier run", PlayerId{7}, PlayerId{7}, 2, false},
        {"no id in the room yet", std::nullopt, PlayerId{7}, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScenarioRunner r = idle_runner();
        session::Session s;
        s.own.number = 3;
        const Finished finished{.player = c.player,
                                .run = c.run,
                                .time = game::race::RaceTime::from_ticks(4000),
                                .splits = {},
                                .respawns = 0,
                                .verified = true};
        r.on_server_finish(&s.own, c.own, finished);
        EXPECT_EQ(r.facts.server_verified, c.recorded ? std::optional<bool>(true) : std::nullopt);
        EXPECT_EQ(r.facts.server_time.has_value(), c.recorded);
    }
}

// The first welcome names the driver as the connection asked; later ones
// only count.
TEST(ScenarioRunnerHooks, WelcomesCountAndTheFirstNamesTheDriver) {
    ScenarioRunner r = idle_runner();
    r.on_welcome(nullptr);
    EXPECT_TRUE(r.facts.connected);
    EXPECT_FALSE(r.facts.room_driver_name) << "no connection asked for a name";
    session::Session s;
    s.room.connect_sent.emplace();
    s.room.connect_sent->name = "first";
    r.on_welcome(&s.room);
    s.room.connect_sent->name = "renamed";
    r.on_welcome(&s.room);
    EXPECT_EQ(r.facts.welcomes, 3u);
    EXPECT_EQ(r.facts.room_driver_name, std::optional<std::string>("first"));
    r.on_run_rejected();
    EXPECT_TRUE(r.facts.diverged);
}

// A refused track fails the scenario at once, once: the line is printed
// and the process is to end only for the first cause.
TEST(ScenarioRunnerHooks, ARefusedTrackFailsOnceAndEndsTheProcess) {
    ScenarioRunner r = idle_runner();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(r.track_refused("track x: no such file"));
    EXPECT_FALSE(r.track_refused("track y: again"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[TEST] idle FAILED: track x: no such file\n");
    ASSERT_TRUE(r.verdict);
    EXPECT_EQ(*r.verdict, std::optional<std::string>("track x: no such file"));
    EXPECT_FALSE(r.line_arrived(client::session::SessionView{})) << "no line thread runs";
}

}  // namespace
}  // namespace client::scenario
