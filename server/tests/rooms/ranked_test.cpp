#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "server/rooms/rooms.hpp"
#include "server/tests/support/log_lines.hpp"

namespace {

using namespace server::rooms;
using game::race::RaceTime;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using Status = DriverStatus::Kind;
using Names = std::set<std::string, std::less<>>;

constexpr RoomKey queue0{RoomKind::RankedQueue, 0};
constexpr RoomKey match1{RoomKind::Match(1), 0};

// A slot of day 20000 whose track's author time is `author_ms`.
SlotInfo slot_of(std::uint64_t slot, std::uint64_t author_ms) {
    SlotInfo info;
    info.track = "t" + std::to_string(author_ms);
    info.day = 20000;
    info.slot = slot;
    info.author_ms = author_ms;
    info.plan = game::race::modes::slot_plan(author_ms);
    return info;
}

// Milliseconds `offset_ms` after the start of slot 50 of day 20000.
std::uint64_t in_slot(std::uint64_t offset_ms) {
    return (std::uint64_t{20000} * 86400 + 50 * 600) * 1000 + offset_ms;
}

Member ranked_member(std::string name, std::uint32_t player) {
    return Member{std::move(name), "SE", game::wire::PlayerId{player}, 20, false, 0, false};
}

void queue_up(Rooms& rooms, const std::vector<std::string>& names, std::uint64_t now) {
    std::vector<Member> members;
    for (const std::string& name : names) {
        members.push_back(ranked_member(name, static_cast<std::uint32_t>(members.size() + 1)));
        rooms.join(queue0, name, members, now);
    }
}

Names names_of(const Rooms& rooms) {
    Names out;
    for (const auto& [name, entry] : rooms.ranked.queue) out.insert(name);
    return out;
}

template <class Call>
std::vector<Call> calls_of(const RankedStep& step) {
    std::vector<Call> out;
    for (const RankedCall& call : step.calls)
        if (const auto* c = std::get_if<Call>(&call.call)) out.push_back(*c);
    return out;
}

TEST(Ranked, NeutralDriversQueuedTogetherMeetAtTheNextSecond) {
    server::testing::LogLines log;
    Rooms rooms;
    rooms.slot = slot_of(50, 40000);  // six races of 60 s
    const std::uint64_t t = in_slot(100000);
    EXPECT_TRUE(rooms.step_ranked(t, false, {}).calls.empty());
    queue_up(rooms, {"d3", "d1", "d4", "d2"}, t + 100);
    EXPECT_EQ(rooms.state(queue0, t + 200).note,
              "Looking for drivers near your rating: 3 others waiting, 0 matches racing");

    RankedStep step = rooms.step_ranked(t + 500, false, names_of(rooms));
    EXPECT_TRUE(step.calls.empty()) << "a neutral server asks nobody";
    EXPECT_TRUE(rooms.ranked.matches.empty()) << "grouping waits for the next second";
    EXPECT_EQ(rooms.ranked.queue.at("d1").rating, (Rating{25.0, 8.333333333333334}));

    step = rooms.step_ranked(t + 1000, false, names_of(rooms));
    const std::string key = fmt::format("m{}-1", t + 1000);
    EXPECT_EQ(log.of("server::rooms"),
              std::vector<std::string>{fmt::format("ranked match 1 ({}) of 6 races: d1, d2, d3, d4", key)});
    EXPECT_TRUE(rooms.ranked.queue.empty());
    EXPECT_EQ(step.moves, (std::vector<std::pair<std::string, RoomKind>>{{"d1", RoomKind::Match(1)},
                                                                         {"d2", RoomKind::Match(1)},
                                                                         {"d3", RoomKind::Match(1)},
                                                                         {"d4", RoomKind::Match(1)}}));
    EXPECT_EQ(calls_of<RankedCall::Start>(step),
              (std::vector<RankedCall::Start>{{key, {"d1", "d2", "d3", "d4"}}}));
    const Match& match = rooms.ranked.matches.at(1);
    ASSERT_EQ(match.schedule.size(), 1u);
    EXPECT_EQ(match.schedule[0].grid, t + 4000) << "3 s after its creation";
    EXPECT_EQ(match.schedule[0].end, t + 4000 + 73000);
    EXPECT_EQ(rooms.match_holding("d3"), 1u);
    EXPECT_FALSE(rooms.match_holding("d5"));

    EXPECT_EQ(rooms.state(match1, t + 1000).phase, RoomPhase::Loading);
    EXPECT_EQ(rooms.state(match1, t + 1000).note,
              "Ranked match of 4, 1 races: points 4, 2, 1 and 0 a race, most points wins");
    EXPECT_EQ(rooms.state(match1, t + 1000).races, 6u);
    EXPECT_EQ(rooms.state(queue0, t + 1000).note,
              "Looking for drivers near your rating: 0 others waiting, 1 matches racing");
}

TEST(Ranked, OfficialRatingsAreAskedOnceAndAwaited) {
    Rooms rooms;
    rooms.slot = slot_of(50, 40000);
    const std::uint64_t t = in_slot(100000);
    queue_up(rooms, {"x", "y"}, t);
    RankedStep step = rooms.step_ranked(t + 100, true, names_of(rooms));
    EXPECT_EQ(calls_of<RankedCall::Ratings>(step), (std::vector<RankedCall::Ratings>{{{"x", "y"}}}));
    EXPECT_TRUE(rooms.step_ranked(t + 200, true, names_of(rooms)).calls.empty()) << "asked once";

    // Unrated drivers are never grouped, however long they wait.
    EXPECT_TRUE(rooms.step_ranked(t + 95000, true, names_of(rooms)).moves.empty());

    // A rating for a driver who left is dropped.
    rooms.ranked.queue.erase("y");
    EXPECT_FALSE(rooms.take_answer(RankedAnswer{RankedAnswer::Ratings{
        {RatedDriver{"x", 20.0, 3.0, "Gold", 1500}, RatedDriver{"y", 25.0, 3.0, "Gold", 1500}}}}));
    EXPECT_EQ(rooms.ranked.queue.at("x").rating, (Rating{20.0, 3.0}));
    EXPECT_FALSE(rooms.ranked.queue.contains("y"));

    // 20.0 and 25.0 alone: a pair is enough from 90 s of waiting, and the
    // window has grown to 15.5 by then.
    queue_up(rooms, {"y"}, t);
    rooms.take_answer(RankedAnswer{RankedAnswer::Ratings{{RatedDriver{"y", 25.0, 3.0, "Gold", 1500}}}});
    EXPECT_TRUE(rooms.step_ranked(t + 89999, true, names_of(rooms)).moves.empty());
    EXPECT_EQ(rooms.step_ranked(t + 90000, true, names_of(rooms)).moves.size(), 2u);

    // Drivers no longer seated in a queue room leave the queue.
    queue_up(rooms, {"gone"}, t);
    rooms.step_ranked(t + 90500, true, {});
    EXPECT_TRUE(rooms.ranked.queue.empty());
}

TEST(Ranked, AMatchFitsALongerTrackEndsAndReturnsItsDrivers) {
    server::testing::LogLines log;
    Rooms rooms;
    rooms.slot = slot_of(50, 40000);
    queue_up(rooms, {"d1", "d2"}, in_slot(429500));
    rooms.step_ranked(in_slot(429600), false, names_of(rooms));
    ASSERT_EQ(rooms.step_ranked(in_slot(520000), false, names_of(rooms)).moves.size(), 2u);
    Match& match = rooms.ranked.matches.at(1);
    EXPECT_EQ(match.planned, 6u);
    const std::uint64_t grid0 = in_slot(523000);
    ASSERT_EQ(match.schedule.at(0).grid, grid0);

    // Race 1 of 6: d1 wins, d2 does not finish.
    rooms.step_ranked(grid0, false, {});
    EXPECT_EQ(match.phase, (MatchPhase{MatchPhase::Kind::Grid, 0}));
    ASSERT_EQ(match.races.size(), 1u);
    const std::uint64_t go0 = match.schedule[0].go;
    EXPECT_TRUE(rooms.finish(match1, go0, FinishedRun{"d1", RaceTime{400000}, go0, go0 + 1}).empty())
        << "not before the green light";
    rooms.step_ranked(go0, false, {});
    EXPECT_EQ(rooms.finish(match1, go0 + 50000, FinishedRun{"d1", RaceTime{400000}, go0, go0 + 50000}),
              std::vector<RoomKey>{match1});
    rooms.step_ranked(in_slot(596000), false, {});
    EXPECT_EQ(match.phase.kind, MatchPhase::Kind::Done);
    EXPECT_EQ(match.schedule.size(), 1u) << "the next race does not fit the slot";
    EXPECT_EQ(rooms.state(match1, in_slot(596000)).phase, RoomPhase::WaterBreak);
    EXPECT_EQ(rooms.state(match1, in_slot(596000)).race, 1u);

    // The next slot plays a track of 200 s: one race left before ten minutes.
    rooms.slot = slot_of(51, 200000);
    rooms.step_ranked(in_slot(620000), false, {});
    EXPECT_EQ(log.of("server::rooms").back(),
              "ranked match 1 goes on to a longer track: 1 races left, not 5");
    EXPECT_EQ(match.planned, 2u);
    ASSERT_EQ(match.races.size(), 2u) << "its grid opens at once, 20 s into the slot";
    const std::uint64_t go1 = match.schedule[1].go;
    rooms.step_ranked(go1, false, {});
    rooms.finish(match1, go1 + 250000, FinishedRun{"d1", RaceTime{2500000}, go1, go1 + 250000});

    const std::uint64_t next1 = match.schedule[1].end;
    RankedStep step = rooms.step_ranked(next1, false, {});
    EXPECT_TRUE(match.over);
    EXPECT_EQ(log.of("server::rooms").back(),
              R"(ranked match 1 is over after 2 races: [("d1", 0), ("d2", 1)])");
    EXPECT_EQ(calls_of<RankedCall::Result>(step),
              (std::vector<RankedCall::Result>{{match.match_key, {{"d1", 0}, {"d2", 1}}}}));
    EXPECT_EQ(rooms.state(match1, next1).note, "Match over, the ratings are being worked out");
    EXPECT_EQ(rooms.state(match1, next1).phase, RoomPhase::Results);
    EXPECT_EQ(rooms.state(match1, next1).phase_left_ms, 15000u);

    EXPECT_EQ(rooms.take_answer(RankedAnswer{RankedAnswer::Result{
                  match.match_key,
                  {RatingChange{"d1", {"d1", 0, 0, "Silver", 1500}, {"d1", 0, 0, "Gold", 1520}},
                   RatingChange{"d2", {"d2", 0, 0, "Silver", 1500}, {"d2", 0, 0, "Silver", 1480}}}}}),
              match1);
    EXPECT_EQ(rooms.state(match1, next1).note,
              "Match over. Ratings: d1 1520 (+20) Gold, d2 1480 (-20) Silver");
    EXPECT_FALSE(rooms.take_answer(RankedAnswer{RankedAnswer::Result{"m0-9", {}}})) << "no such match";
    // Whatever numbers the service sends, the note shows them and their change.
    rooms.take_answer(RankedAnswer{
        RankedAnswer::Result{match.match_key,
                             {RatingChange{"d1", {"d1", 0, 0, "", INT64_MIN}, {"d1", 0, 0, "", INT64_MAX}},
                              RatingChange{"d2", {"d2", 0, 0, "", 0}, {"d2", 0, 0, "", 0}}}}});
    EXPECT_EQ(rooms.state(match1, next1).note,
              "Match over. Ratings: d1 9223372036854775807 (+18446744073709551615) , d2 0 (+0) ");

    EXPECT_TRUE(rooms.step_ranked(next1 + 14999, false, {}).moves.empty());
    step = rooms.step_ranked(next1 + 15000, false, {});
    EXPECT_EQ(step.moves, (std::vector<std::pair<std::string, RoomKind>>{{"d1", RoomKind::RankedQueue},
                                                                         {"d2", RoomKind::RankedQueue}}));
    EXPECT_TRUE(calls_of<RankedCall::Result>(step).empty()) << "one result call";
    EXPECT_TRUE(rooms.ranked.matches.empty());
    EXPECT_EQ(rooms.state(match1, next1 + 15000).phase, RoomPhase::Queue);
    EXPECT_TRUE(rooms.standings(match1, {}, next1 + 15000).rows.empty());
}

TEST(Ranked, AMatchWhoseRacesNeverBeganGoesFifteenSecondsAfterItEnds) {
    Rooms rooms;
    rooms.slot = slot_of(50, 320000);  // no race fits a slot plan: the match plans one
    queue_up(rooms, {"a", "b"}, in_slot(0));
    rooms.step_ranked(in_slot(10), false, names_of(rooms));
    ASSERT_EQ(rooms.step_ranked(in_slot(90000), false, names_of(rooms)).moves.size(), 2u);
    const Match& match = rooms.ranked.matches.at(1);
    EXPECT_EQ(match.planned, 1u);
    ASSERT_EQ(match.schedule.size(), 1u);

    // The server missed the whole race.
    const std::uint64_t after = match.schedule[0].end + 1;
    RankedStep step = rooms.step_ranked(after, false, {});
    EXPECT_TRUE(match.over);
    EXPECT_TRUE(match.schedule.empty());
    EXPECT_EQ(calls_of<RankedCall::Result>(step).size(), 1u);
    EXPECT_TRUE(rooms.step_ranked(after + 14999, false, {}).moves.empty());
    EXPECT_EQ(rooms.step_ranked(after + 15000, false, {}).moves.size(), 2u);
}

// A match of the given drivers after one race with these finishers.
Match raced(std::vector<std::string> drivers,
            const std::vector<std::pair<std::string, std::uint64_t>>& finishers) {
    Match m;
    m.drivers = std::move(drivers);
    Race race;
    for (const std::string& d : m.drivers) race.entrants.emplace(d, std::nullopt);
    for (const auto& [name, units] : finishers) race.results.emplace(name, RaceTime{units});
    m.races.push_back(std::move(race));
    m.phase = MatchPhase{MatchPhase::Kind::Done, 0};
    return m;
}

TEST(Ranked, MatchPointsPlacesAndRanks) {
    // Two of four finish: the others take the last place and no points; a tie
    // for second shares the place.
    Match four = raced({"a", "b", "c", "d"}, {{"a", 100}, {"b", 200}, {"c", 200}});
    auto score = four.places_and_points();
    EXPECT_EQ(score.points, (std::vector<std::uint32_t>{4, 2, 2, 0}));
    EXPECT_EQ(score.places[3], std::vector<std::uint32_t>{4});
    EXPECT_EQ(four.ranks(), (std::vector<std::uint32_t>{0, 1, 1, 3}));
    four = raced({"a", "b", "c", "d"}, {{"c", 100}, {"a", 200}});
    EXPECT_EQ(four.places_and_points().points, (std::vector<std::uint32_t>{2, 0, 4, 0}));

    Match two = raced({"a", "b"}, {{"b", 100}});
    EXPECT_EQ(two.places_and_points().points, (std::vector<std::uint32_t>{2, 4})) << "last of two scores 2";

    // Which races count follows the phase.
    struct Case {
        MatchPhase phase;
        std::size_t counted;
    };
    for (const Case c : {Case{{MatchPhase::Kind::Idle, 0}, 0}, Case{{MatchPhase::Kind::Racing, 0}, 0},
                         Case{{MatchPhase::Kind::Results, 0}, 1}, Case{{MatchPhase::Kind::Grid, 1}, 1}}) {
        two.phase = c.phase;
        EXPECT_EQ(two.places_and_points().places[0].size(), c.counted);
        if (c.counted == 0) {
            EXPECT_EQ(two.ranks(), (std::vector<std::uint32_t>{0, 0}));
        }
    }
}

TEST(Ranked, MatchRowsByRankWithWhatEachDriverDoes) {
    Rooms rooms;
    Match m = raced({"a", "b", "c", "d"}, {{"b", 100}, {"c", 300}});
    m.races.push_back(m.races[0]);
    m.races[1].results = {{"a", RaceTime{90}}};
    m.phase = MatchPhase{MatchPhase::Kind::Results, 1};
    rooms.ranked.matches.emplace(1, m);

    std::vector<Member> members = {ranked_member("a", 1), ranked_member("b", 2), ranked_member("c", 3), ranked_member("x", 4)};
    members[2].live = true;
    const auto rows = rooms.standings(match1, members, 0).rows;
    ASSERT_EQ(rows.size(), 4u) << "x is no driver of the match";
    EXPECT_EQ(rooms.standings(match1, members, 0).mode, 4);
    // a: 0 + 4, b: 4 + 0, c: 2 + 0, d: 0 + 0 (places 4, 4 for non-finishers).
    // a and b tie on points and best place; a placed better in the latest race.
    EXPECT_EQ(rows[0].name, "a");
    EXPECT_EQ(rows[0].status.kind, Status::Finished);
    EXPECT_EQ(rows[0].time, RaceTime{90});
    EXPECT_EQ(rows[0].gained, 4u);
    EXPECT_EQ(rows[1].name, "b");
    EXPECT_EQ(rows[1].status.kind, Status::DidNotFinish);
    EXPECT_EQ(rows[1].time, RaceTime{100}) << "the best over every race";
    EXPECT_EQ(rows[1].gained, 0u);
    EXPECT_EQ(rows[2].name, "c");
    EXPECT_EQ(rows[2].status.kind, Status::Driving) << "a finish waits to be judged";
    EXPECT_EQ(rows[2].points, 2u);
    EXPECT_EQ(rows[3].name, "d");
    EXPECT_EQ(rows[3].status.kind, Status::Away);
    EXPECT_EQ(rows[3].player.value, 4294967295u);
    EXPECT_EQ(rows[3].points, 0u);
}

TEST(Ranked, ARatingAnswerKeepsOneShortRowPerDriver) {
    Match m;
    m.drivers = {"a", "b"};
    const std::string long_division = std::string(31, 'x') + "\xc3\xa9" + "tail";
    m.take_ratings(std::vector<RatingChange>{
        RatingChange{"z", {}, {"z", 0, 0, "Gold", 1}},
        RatingChange{"b", {"b", 0, 0, "", 1400}, {"b", 0, 0, long_division, 1410}},
        RatingChange{"b", {}, {"b", 0, 0, "again", 1}},
        RatingChange{"a", {"a", 0, 0, "", 1500}, {"a", 0, 0, "Gold", 1500}},
    });
    ASSERT_EQ(m.ratings.size(), 2u);
    EXPECT_EQ(m.ratings[0], (RatingRow{"b", 1400, 1410, std::string(31, 'x')})) << "never half a character";
    EXPECT_EQ(m.ratings[1], (RatingRow{"a", 1500, 1500, "Gold"}));
}

}  // namespace
