// Which remote cars a room session shows, and following the room's races:
// the leader, the new, the nearest ahead and behind; a set only reordered
// sends nothing; the watching statuses; the run started at the green light.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/upkeep.hpp"
#include "client/net/network_client.hpp"
#include "client/session/shown_cars/follow_cars.hpp"
#include "client/session/shown_cars/shown_cars.hpp"
#include "client/session/spectate/spectate.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/fake_peer.hpp"
#include "common/log.hpp"
#include "game/pilot/line.hpp"
#include "game/race/clock.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::session::shown_cars {
namespace shown_cars_test {

std::vector<std::uint32_t> order(const ShownCars& shown) {
    std::vector<std::uint32_t> out;
    for (const Shown& car : shown.cars) out.push_back(car.id);
    return out;
}

// Ten drivers 1..10, driver i at progress 100 × i.
std::vector<Car> ten() {
    std::vector<Car> cars;
    for (std::uint32_t i = 1; i <= 10; ++i) cars.push_back({i, 100 * i});
    return cars;
}

TEST(ShownCarsPick, ChoosesByTheRulesOfEachCase) {
    struct Case {
        std::string name;
        std::vector<Car> candidates;
        std::uint32_t reference;
        std::optional<std::uint32_t> watched;
        std::optional<std::size_t> limit;
        ShownCars current;
        float now;
        std::vector<std::uint32_t> expected;
    };
    const std::vector<Case> cases{
        // The leader (10), then k = 2: one behind (5 at 500, nearest) and one ahead (6).
        {"three of ten", ten(), 550, std::nullopt, 3, {}, 10.0f, {10, 6, 5}},
        // k = 1: the single place goes to the nearest car ahead.
        {"one place ahead", ten(), 550, std::nullopt, 2, {}, 10.0f, {10, 6}},
        // Nobody ahead but the leader: the place goes behind.
        {"one place behind", {{1, 100}, {2, 900}, {3, 300}}, 2000, std::nullopt, 2, {}, 10.0f, {2, 3}},
        // The watched driver comes first, even far away.
        {"watched first", ten(), 550, 1u, 3, {}, 10.0f, {1, 10, 6}},
        // Shown at distance 20 beats unshown at distance 10: keys 5 and 10.
        {"shown beats nearer",
         {{1, 1000}, {2, 520}, {3, 510}},
         500,
         std::nullopt,
         2,
         {{{2, 0.0f}}},
         10.0f,
         {1, 2}},
        // Distances 15 (shown) and 0: both keys 0, the lower id wins.
        {"equal keys by id",
         {{1, 1000}, {3, 485}, {2, 500}},
         500,
         std::nullopt,
         2,
         {{{3, 0.0f}}},
         10.0f,
         {1, 2}},
        // Shown 1.4 s ago: stays although nearer cars would be chosen.
        {"new car stays", ten(), 550, std::nullopt, 2, {{{1, 8.6f}}}, 10.0f, {10, 1}},
        // At 1.5 s it competes normally.
        {"new car at 1.5 s", ten(), 550, std::nullopt, 2, {{{1, 8.5f}}}, 10.0f, {10, 6}},
        // Equal greatest progress: the lower id leads.
        {"leader by id", {{4, 700}, {2, 700}, {3, 100}}, 0, std::nullopt, 1, {}, 10.0f, {2}},
        // No limit, and a limit the candidates fit in: candidate order, unsorted.
        {"no limit", {{5, 1}, {3, 900}, {9, 4}}, 0, std::nullopt, std::nullopt, {}, 10.0f, {5, 3, 9}},
        {"all fit", {{5, 1}, {3, 900}, {9, 4}}, 0, std::nullopt, 12, {}, 10.0f, {5, 3, 9}},
    };
    for (const Case& c : cases) {
        const ShownCars next = pick(c.candidates, c.reference, c.watched, c.limit, c.current, c.now);
        EXPECT_EQ(order(next), c.expected) << c.name;
    }
}

TEST(ShownCarsPick, KeepsTheFirstShownTimeOfACarThatStays) {
    const ShownCars current{{{10, 3.0f}, {4, 2.0f}}};
    const ShownCars next = pick(ten(), 550, std::nullopt, 3, current, 10.0f);
    ASSERT_EQ(order(next), (std::vector<std::uint32_t>{10, 6, 5}));
    EXPECT_EQ(next.cars[0].since, 3.0f);
    EXPECT_EQ(next.cars[1].since, 10.0f);
}

TEST(ShownCarsCandidates, LeaveOutThePlayerAndWhoeverWatchesOrIsOut) {
    using game::wire::messages::DriverStatus;
    using game::wire::messages::StandingRow;
    const auto row = [](std::uint32_t id, DriverStatus::Kind kind) {
        StandingRow r;
        r.player = game::wire::PlayerId{id};
        r.status.kind = kind;
        return r;
    };
    const std::vector<std::uint32_t> players{1, 2, 3, 4, 5, 6};
    const std::vector<StandingRow> rows{
        row(2, DriverStatus::Kind::KnockedOut), row(3, DriverStatus::Kind::Watching),
        row(4, DriverStatus::Kind::Loading), row(5, DriverStatus::Kind::Away)};
    const std::map<std::uint32_t, std::uint32_t> progress{{4, 70}, {6, 900}};
    const std::vector<Car> cars = candidates(players, 1u, rows, progress);
    ASSERT_EQ(cars.size(), 3u);
    EXPECT_EQ(cars[0].id, 4u);  // loading and away still count; no row stays in
    EXPECT_EQ(cars[0].progress, 70u);
    EXPECT_EQ(cars[1].id, 5u);
    EXPECT_EQ(cars[1].progress, 0u);
    EXPECT_EQ(cars[2].id, 6u);
    // Status 7 is never shown, even watched.
    const ShownCars shown = pick(cars, 0, 2u, 1, {}, 0.0f);
    EXPECT_EQ(order(shown), std::vector<std::uint32_t>{6});
    // Without standings every listed driver but the player is a candidate.
    EXPECT_EQ(candidates(players, std::nullopt, std::nullopt, progress).size(), 6u);
}

TEST(ShownCarsLimit, IsCarsShownWhileDrivingFiveTimesWhileWatchingAtMostTwelve) {
    EXPECT_EQ(limit(3, false), 3u);
    EXPECT_EQ(limit(2, true), 10u);
    EXPECT_EQ(limit(3, true), 12u);
    EXPECT_EQ(limit(40, false), 12u);
    EXPECT_EQ(limit(0xFFFFFFFFu, true), 12u) << "no overflow";
    EXPECT_EQ(limit(0, false), std::nullopt);
}

TEST(ShownCarsIds, AreAscendingSoAReorderedSetIsTheSame) {
    const ShownCars a{{{7, 0.0f}, {2, 0.0f}, {5, 0.0f}}};
    const ShownCars b{{{5, 1.0f}, {7, 0.0f}, {2, 0.0f}}};
    EXPECT_EQ(ids(a), (std::vector<std::uint32_t>{2, 5, 7}));
    EXPECT_EQ(ids(a), ids(b));
    EXPECT_NE(ids(a), ids(ShownCars{{{7, 0.0f}, {2, 0.0f}}}));
}

TEST(FollowCars, SendsTheSetWhenItChangesAndDropsTheCarsNoLongerShown) {
    Session s;
    s.room.own_id = 1;
    for (std::uint64_t id : {2, 3, 4, 5}) s.room.remotes[id].name = "Driver";
    const std::vector<std::uint32_t> players{1, 2, 3, 4, 5};
    std::map<std::uint32_t, std::uint32_t> progress{{2, 100}, {3, 200}, {4, 300}, {5, 400}};
    RoomView room{players, nullptr, &progress, 2};
    auto graph = kelvane_impl::scene::graph::Graph::create();
    std::vector<game::wire::messages::ClientMessage> sent;
    const auto send = [&sent](const game::wire::messages::ClientMessage& m) { sent.push_back(m); };

    s.run.emplace();
    s.run->passed = {false};
    follow_cars(s, 10.0, room, graph, send);
    ASSERT_EQ(sent.size(), 1u) << "the first pass always tells the server";
    const auto& first = std::get<game::wire::messages::ClientMessage::Follow>(sent[0].value);
    ASSERT_EQ(first.players.size(), 2u);
    EXPECT_EQ(first.players[0].value, 2u);  // the nearest ahead
    EXPECT_EQ(first.players[1].value, 5u);  // the leader
    EXPECT_EQ(s.room.remotes.size(), 2u);
    EXPECT_EQ(s.room.remotes.count(3), 0u);
    EXPECT_EQ(s.this_run.own_progress, 0u);

    // A quarter second has not gone by: nothing happens.
    progress[3] = 1000;
    follow_cars(s, 10.1, room, graph, send);
    EXPECT_EQ(sent.size(), 1u);
    // The same set in another order sends nothing and removes nothing.
    s.room.shown_ids.cars = {{5, 0.0f}, {2, 0.0f}};
    progress[3] = 200;
    follow_cars(s, 10.5, room, graph, send);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(s.room.remotes.size(), 2u);
    // A new leader changes the set.
    progress[4] = 5000;
    follow_cars(s, 11.0, room, graph, send);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(s.room.shown_sent, (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(s.room.remotes.count(5), 0u);
}

TEST(FollowCars, TheGameShowsTheCarsByTheProgressTheRoomReported) {
    client::testing::ScopedHome home;
    client::app::ClientConfig config;
    config.no_update = true;
    auto game = client::app::Game::create(config, std::nullopt);
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    game->scene = executor.engine().scenes.add(kelvane_impl::scene::Scene::create());
    client::testing::FakePeer room;
    Session& s = game->session.emplace();
    auto link = client::net::NetworkClient::connect(room.address);
    ASSERT_TRUE(link.has_value());
    s.room.net.emplace(std::move(*link));
    s.room.own_id = 1;
    s.run.emplace();
    s.run->passed = {false};
    game->settings.cars_shown = 2;
    for (std::uint32_t id : {1u, 2u, 3u, 4u, 5u}) {
        game::wire::messages::PlayerInfo info;
        info.id = game::wire::PlayerId{id};
        game->room_link.room.players.push_back(info);
        if (id != 1) s.room.remotes[id].name = "Driver";
    }
    s.room.car_progress = {{2, {1, 100}}, {3, {1, 200}}, {4, {1, 300}}, {5, {1, 400}}};
    client::session::shown_cars::follow_game_cars(game->session, game->room_link.room,
                                                  game->hud_records.standings, game->settings.cars_shown,
                                                  game->now, executor.engine().scenes, game->scene);
    // The nearest ahead and the leader, as the room has them.
    EXPECT_EQ(s.room.shown_sent, (std::vector<std::uint32_t>{2, 5}));
}

TEST(FollowCars, OwnProgressIsTheNearestLinePointOrTenThousandACheckpoint) {
    // A straight line of 1000 points a metre apart along +x.
    nlohmann::json points = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i) points.push_back({i, 0, 0});
    const std::string text = nlohmann::json{{"points", points}, {"closed", false}}.dump();
    auto line = game::pilot::Line::from_bytes(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), "straight");
    ASSERT_TRUE(line.has_value()) << line.error().message;

    const std::vector<std::uint32_t> players{1};
    const std::map<std::uint32_t, std::uint32_t> progress;
    RoomView room{players, nullptr, &progress, 2};
    auto graph = kelvane_impl::scene::graph::Graph::create();
    const auto send = [](const game::wire::messages::ClientMessage&) {};
    struct Step {
        std::uint64_t ticks;
        double x;
        std::uint32_t want;
    };
    Session s;
    s.room.own_id = 1;
    s.run.emplace();
    s.run->passed = {true, true, false};
    // Without a line: 10000 for each checkpoint passed.
    follow_cars(s, 1.0, room, graph, send);
    EXPECT_EQ(s.this_run.own_progress, 20000u);

    s.room.racing_line = std::move(*line);
    const std::vector<Step> steps = {
        {5, 120.2, 120},    // early in the run the search starts at the line's first point
        {300, 300.0, 300},  // from the last point found, 400 points on
        {400, 900.0, 700},  // beyond the window: its last point, the nearest within it
        {6, 3.0, 3},        // a new run: back to the start
    };
    double now = 2.0;
    for (const Step& k : steps) {
        SCOPED_TRACE(k.x);
        s.run->ticks = k.ticks;
        s.run->car.position = game::sim::Vec3::from_f32(static_cast<float>(k.x), 0.0f, 0.0f);
        follow_cars(s, now += 1.0, room, graph, send);
        EXPECT_EQ(s.this_run.own_progress, k.want);
        EXPECT_EQ(s.room.line_hint, k.want);
    }
}

}  // namespace shown_cars_test
}  // namespace client::session::shown_cars

namespace client::session::spectate {
namespace spectate_test {

using game::wire::PlayerId;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;
using game::wire::messages::StandingRow;
using game::wire::messages::Standings;

StandingRow row(std::uint32_t id, std::uint32_t status) {
    StandingRow r;
    r.player = PlayerId{id};
    r.name = "Driver " + std::to_string(id);
    r.status.kind = static_cast<DriverStatus::Kind>(status);
    return r;
}

TEST(SpectateStatuses, TheNotRacingOnesAreMask1681) {
    for (std::uint32_t status = 0; status < DriverStatus::KIND_COUNT; ++status) {
        const bool expected = status == 0 || status == 4 || status == 7 || status == 9 || status == 10;
        EXPECT_EQ(not_racing(static_cast<DriverStatus::Kind>(status)), expected) << status;
    }
}

TEST(SpectateFollowable, ListsRacingDriversWithTheirPlaces) {
    const std::vector<StandingRow> rows{row(1, 1),           row(2, 7), row(3, 2),
                                        row(0xFFFFFFFFu, 1), row(4, 9), row(5, 0)};
    const std::vector<Followable> drivers = followable(rows, PlayerId{1});
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].id, 3u);
    EXPECT_EQ(drivers[0].place, 3u);
    EXPECT_EQ(drivers[0].name, "Driver 3");
}

TEST(SpectateOrdinal, ReadsPlacesAsWords) {
    for (const auto& [place, text] : std::vector<std::pair<std::uint32_t, std::string>>{{1, "1st"},
                                                                                        {2, "2nd"},
                                                                                        {3, "3rd"},
                                                                                        {4, "4th"},
                                                                                        {11, "11th"},
                                                                                        {12, "12th"},
                                                                                        {13, "13th"},
                                                                                        {21, "21st"},
                                                                                        {22, "22nd"},
                                                                                        {101, "101st"},
                                                                                        {111, "111th"},
                                                                                        {113, "113th"}})
        EXPECT_EQ(ordinal(place), text);
}

TEST(FollowRoomTiming, TheGreenLightAndTheCountdownByPhaseAndRate) {
    RoomState room;
    room.phase = RoomPhase::Grid;
    room.phase_left_ms = 3000;
    EXPECT_EQ(green_light_ms(room, game::race::GameMs{1000}, game::race::GameMs{1000}), 3000u);
    EXPECT_EQ(green_light_ms(room, game::race::GameMs{1000}, game::race::GameMs{1500}), 2500u);
    EXPECT_EQ(green_light_ms(room, game::race::GameMs{1000}, game::race::GameMs{9000}), 0u);
    EXPECT_EQ(green_light_ms(room, game::race::GameMs{2000}, game::race::GameMs{1000}), 3000u) << "a room state from the future counts as now";
    room.phase = RoomPhase::Race;
    EXPECT_EQ(green_light_ms(room, game::race::GameMs{1000}, game::race::GameMs{1500}), 0u);
    for (const RoomPhase phase : {RoomPhase::FreeDrive, RoomPhase::Loading, RoomPhase::Results,
                                  RoomPhase::WaterBreak, RoomPhase::Queue, RoomPhase::Warmup}) {
        room.phase = phase;
        EXPECT_EQ(green_light_ms(room, game::race::GameMs{1000}, game::race::GameMs{1000}), std::nullopt);
    }
    EXPECT_DOUBLE_EQ(countdown_until(10.0, 3000, 2), 10.9);
    EXPECT_DOUBLE_EQ(countdown_until(10.0, 3000, 1), 11.8);
    EXPECT_DOUBLE_EQ(countdown_until(10.0, 0, 1), 10.0);
    EXPECT_DOUBLE_EQ(countdown_until(10.0, 1000, 1), 10.0);
}

class FollowRoom : public ::testing::Test {
protected:
    FollowRoom() {
        config.no_update = true;
        game = client::app::Game::create(config, std::nullopt);
        common::log::set_test_sink(&FollowRoom::keep, this);
        game->now = 50.0;
        session::Session& s = game->session.emplace();
        static const std::shared_ptr<const game::track::Track> loop = [] {
            auto loaded =
                game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
            if (!loaded) throw std::runtime_error(loaded.error().message);
            return std::make_shared<const game::track::Track>(std::move(*loaded));
        }();
        s.track = loop;
        s.run.emplace();
        s.room.own_id = 1;
    }
    ~FollowRoom() override { common::log::set_test_sink(nullptr, nullptr); }
    void room(RoomPhase phase, std::uint64_t left_ms, std::uint32_t race = 0) {
        RoomState r;
        r.phase = phase;
        r.phase_left_ms = left_ms;
        r.race = race;
        r.races = 3;
        // Arrived "now" as far as the clock can tell: nothing has gone by.
        game->session->room.room_state.emplace(r, game::race::GameMs{game::race::clock::current().now_ms() + 60000});
    }
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<FollowRoom*>(user)->lines.emplace_back(message);
    }
    client::testing::ScopedHome home;
    client::app::ClientConfig config;
    std::unique_ptr<client::app::Game> game;
    std::vector<std::string> lines;
};

TEST_F(FollowRoom, ARaceUnderWayStartsTheRunAtOnce) {
    room(RoomPhase::Race, 20000, 1);
    client::app::follow_room(client::app::game_records(*game), Standings{0, {row(1, 1)}, {}}, client::app::Now{game->now});
    EXPECT_EQ(game->session->own.number, 1u);
    EXPECT_EQ(game->session->this_run.countdown.until, 50.0);
    EXPECT_FALSE(game->session->this_run.countdown.running);
    EXPECT_EQ(game->session->room.my_race, 1u);
}

TEST_F(FollowRoom, TheGridMatchesTheGreenLightOnceARace) {
    ASSERT_EQ(game::race::clock::current().rate, 1u) << "tests run on the real-time clock";
    room(RoomPhase::Grid, 3000, 0);
    const Standings standings{0, {row(1, 1)}, {}};
    const std::uint64_t before_ms = game::race::clock::current().now_ms();
    client::app::follow_room(client::app::game_records(*game), standings, client::app::Now{game->now});
    const std::uint64_t after_ms = game::race::clock::current().now_ms();
    // The hold is followed on the shared clock too, from where it began.
    ASSERT_TRUE(game->session->this_run.room_hold);
    EXPECT_EQ(game->session->this_run.room_hold->began_now, 50.0);
    EXPECT_GE(game->session->this_run.room_hold->began_ms, before_ms);
    EXPECT_LE(game->session->this_run.room_hold->began_ms, after_ms);
    EXPECT_EQ(game->session->own.number, 1u);
    EXPECT_DOUBLE_EQ(game->session->this_run.countdown.until, 50.0 + 1.8);
    EXPECT_TRUE(game->session->this_run.countdown.running);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "on the grid of race 1 of 3, the green light in 3000 ms"),
              lines.end());
    // The same race again starts nothing.
    client::app::follow_room(client::app::game_records(*game), standings, client::app::Now{game->now});
    EXPECT_EQ(game->session->own.number, 1u);
}

// Below 30 frames a second the update steps drop time from the running
// time `now`; the hold makes up what they dropped, and only that.
TEST(RoomHold, SlowFramesStillEndTheHoldAtTheRoomsGreenLight) {
    struct Case {
        const char* what;
        double until, now;
        std::uint64_t clock_ms;
        std::uint32_t rate;
        double wanted;
    };
    // Each hold began at 50.0 s of running time and 8,200 ms of the shared clock.
    const Case cases[] = {
        {"nothing gone by on either clock", 51.8, 50.0, 8200, 1, 51.8},
        {"both clocks kept real time", 51.8, 51.0, 9200, 1, 51.8},
        {"slow frames dropped 0.8 s from now", 51.8, 50.2, 9200, 1, 51.0},
        {"at four times real time", 50.45, 50.05, 9800, 4, 50.1},
        {"a hold the announcer lengthened keeps its length", 53.0, 50.2, 9200, 1, 52.2},
        {"the running time ahead of the shared clock takes nothing", 51.8, 50.5, 8300, 1, 51.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomHold hold{50.0, 8200, 0.0};
        EXPECT_NEAR(room_hold_until(c.until, c.now, hold, c.clock_ms, c.rate), c.wanted, 1e-9);
    }
    // Frame after frame, what was taken is not taken again, and a frame
    // that catches up gives back what the hold no longer owes.
    RoomHold hold{50.0, 8200, 0.0};
    double until = 51.8;
    for (const auto& [now, clock_ms, wanted] : std::vector<std::tuple<double, std::uint64_t, double>>{
             {50.1, 8600, 51.5}, {50.2, 8900, 51.3}, {50.5, 9100, 51.4}}) {
        until = room_hold_until(until, now, hold, clock_ms, 1);
        EXPECT_NEAR(until, wanted, 1e-9) << "at " << now;
    }
}

TEST_F(FollowRoom, AWatchingRowOrNoRowNeverStartsARun) {
    room(RoomPhase::Race, 20000);
    client::app::follow_room(client::app::game_records(*game), Standings{0, {row(1, 4), row(2, 1)}, {}}, client::app::Now{game->now});
    client::app::follow_room(client::app::game_records(*game), Standings{0, {row(2, 1)}, {}}, client::app::Now{game->now});
    client::app::follow_room(client::app::game_records(*game), std::nullopt, client::app::Now{game->now});
    EXPECT_EQ(game->session->own.number, 0u);
    EXPECT_FALSE(game->session->room.my_race);
}

}  // namespace spectate_test
}  // namespace client::session::spectate
