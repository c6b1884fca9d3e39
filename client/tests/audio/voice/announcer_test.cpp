// The announcer: shuffle bags, the goals of a room's states, results,
// knockouts, the time board's leader, the player's finish and the finish
// line's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "client/audio/announcer/announcer.hpp"
#include "client/audio/voice_table/tables.hpp"

namespace client::audio::announcer {
namespace {

using game::race::RaceTime;
using game::wire::PlayerId;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;
using game::wire::messages::StandingRow;
using game::wire::messages::Standings;
using K = Cue::Kind;

constexpr PlayerId ME{7};
constexpr std::uint8_t TIME_ATTACK = 0, ROUNDS = 1, TEAMS = 2, CUP = 3, RANKED = 4;
// 2026-12-29 12:00 UTC: no cup runs or qualifies (11:00's ended at 11:50).
constexpr std::uint64_t NOON = 1798545600;

Announcer fresh() {
    Announcer a;
    a.clock_ms = [] { return std::uint64_t{123456789}; };
    return a;
}

RoomState state(std::uint8_t mode, RoomPhase phase, std::uint32_t race = 0, std::uint32_t races = 3,
                std::uint64_t phase_ms = 10000) {
    RoomState s;
    s.mode = mode;
    s.phase = phase;
    s.race = race;
    s.races = races;
    s.phase_left_ms = phase_ms;
    return s;
}

StandingRow row(std::uint32_t id, std::string name, Status status = Status::Finished) {
    StandingRow r;
    r.player = PlayerId{id};
    r.name = std::move(name);
    r.status.kind = status;
    return r;
}

StandingRow timed(std::uint32_t id, std::string name, std::uint64_t units) {
    StandingRow r = row(id, std::move(name), Status::Driving);
    r.time = RaceTime{units};
    return r;
}

Standings board_of(std::vector<StandingRow> rows, std::uint8_t mode = TIME_ATTACK) {
    Standings s;
    s.mode = mode;
    s.rows = std::move(rows);
    return s;
}

std::vector<Line> takes_of(std::string_view moment) {
    return voice_table::tables().moments.at(std::string(moment)).lines;
}

bool all_of_moment(const std::vector<Line>& said, std::string_view moment) {
    const std::vector<Line> takes = takes_of(moment);
    return !said.empty() && std::all_of(said.begin(), said.end(), [&](Line l) {
        return std::find(takes.begin(), takes.end(), l) != takes.end();
    });
}

TEST(AnnouncerBags, AOneTakeCueRepeats) {
    Announcer a = fresh();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.pick(Cue::of(K::GoalTimeAttack)), Line::FastestTimeWins);
    EXPECT_EQ(a.last_said.at(Cue::of(K::GoalTimeAttack)), Line::FastestTimeWins);
}

TEST(AnnouncerBags, ANewBagIsAWholePermutationNeverStartingWithTheLastTake) {
    const Cue cue = Cue::of(K::KnockedOut);
    const std::vector<Line> takes = takes_of("knocked_out");
    ASSERT_EQ(takes.size(), 3u);
    std::set<Line> firsts;
    for (std::uint64_t seed = 1; seed < 400; seed += 2) {
        for (Line last : takes) {
            Announcer a = fresh();
            a.rng = seed * 0x9E3779B97F4A7C15ull | 1;
            a.last_said[cue] = last;
            std::vector<Line> round;
            for (std::size_t i = 0; i < takes.size(); ++i) round.push_back(a.pick(cue));
            EXPECT_NE(round.front(), last) << "seed " << seed;
            std::vector<Line> sorted = round, want = takes;
            std::sort(sorted.begin(), sorted.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(sorted, want) << "seed " << seed;
            firsts.insert(round.front());
            EXPECT_EQ(a.last_said.at(cue), round.back());
        }
    }
    EXPECT_EQ(firsts.size(), 3u) << "every take can come first";
    // The generator is seeded once from the clock, its lowest bit set.
    Announcer a = fresh();
    a.clock_ms = [] { return std::uint64_t{1000}; };
    (void)a.pick(cue);
    EXPECT_NE(a.rng, 0u);
    EXPECT_EQ(takes_of("two_left").size(), 4u);
}

TEST(AnnouncerBags, PlacesDrawFromTheirMeaning) {
    Announcer a = fresh();
    const struct {
        std::uint8_t n;
        std::set<Line> takes;
    } cases[] = {{1, {Line::FirstPlace, Line::First}},
                 {2, {Line::SecondPlace, Line::Second}},
                 {3, {Line::ThirdPlace, Line::Third}},
                 {4, {Line::FourthPlace, Line::Fourth}},
                 {9, {Line::FourthPlace, Line::Fourth}}};
    for (const auto& c : cases) {
        std::set<Line> got{a.pick(Cue::place(c.n)), a.pick(Cue::place(c.n))};
        EXPECT_EQ(got, c.takes) << int(c.n);
    }
    EXPECT_TRUE(Cue::place(1) == Cue::place(1));
    EXPECT_FALSE(Cue::place(1) == Cue::place(2));
    EXPECT_TRUE((Cue{K::NextRace, 3} == Cue{K::NextRace, 4}));
}

TEST(AnnouncerRoomState, GoalsFollowTheRoomKindAndPhase) {
    {
        SCOPED_TRACE("the first state says the goal, the same phase again nothing");
        Announcer a = fresh();
        EXPECT_EQ(a.room_state(state(TIME_ATTACK, RoomPhase::FreeDrive), ME, NOON),
                  std::vector<Line>{Line::FastestTimeWins});
        EXPECT_TRUE(a.room_state(state(TIME_ATTACK, RoomPhase::FreeDrive), ME, NOON).empty());
        SCOPED_TRACE("another kind: only its goal, even with a new phase");
        EXPECT_EQ(a.room_state(state(ROUNDS, RoomPhase::WaterBreak, 0, 3, 60000), ME, NOON),
                  std::vector<Line>{Line::EachRaceScores});
    }
    {
        SCOPED_TRACE("joining a cup in its knockout");
        Announcer a = fresh();
        EXPECT_EQ(a.room_state(state(CUP, RoomPhase::Race), ME, NOON),
                  std::vector<Line>{Line::SlowestKnockedOut});
        Announcer b = fresh();
        EXPECT_EQ(b.room_state(state(CUP, RoomPhase::FreeDrive), ME, NOON),
                  std::vector<Line>{Line::QualifyForTheCup});
        Announcer c = fresh();
        EXPECT_TRUE(c.room_state(state(RANKED, RoomPhase::Queue), ME, NOON).empty());
        EXPECT_EQ(c.room_state(state(RANKED, RoomPhase::Loading), ME, NOON),
                  std::vector<Line>{Line::EachRaceScores})
            << "a ranked match was found";
    }
    {
        SCOPED_TRACE("the knockout's first slot loading: its goal and the warm-up");
        Announcer a = fresh();
        const std::uint64_t cup_start = NOON - 3600;  // 11:00
        (void)a.room_state(state(CUP, RoomPhase::FreeDrive), ME, cup_start + 30);
        EXPECT_EQ(a.room_state(state(CUP, RoomPhase::Loading), ME, cup_start + 30),
                  (std::vector<Line>{Line::SlowestKnockedOut, Line::WarmUpRound}));
        (void)a.room_state(state(CUP, RoomPhase::Race), ME, cup_start + 700);
        EXPECT_TRUE(a.room_state(state(CUP, RoomPhase::Loading), ME, cup_start + 700).empty())
            << "a later slot of the knockout";
    }
    {
        SCOPED_TRACE("a water break of 30 s or more");
        Announcer a = fresh();
        (void)a.room_state(state(TEAMS, RoomPhase::Race), ME, NOON);
        EXPECT_TRUE(a.room_state(state(TEAMS, RoomPhase::WaterBreak, 0, 3, 29999), ME, NOON).empty());
        (void)a.room_state(state(TEAMS, RoomPhase::Race), ME, NOON);
        EXPECT_TRUE(all_of_moment(a.room_state(state(TEAMS, RoomPhase::WaterBreak, 0, 3, 30000), ME, NOON),
                                  "water_break"));
    }
}

TEST(AnnouncerRoomState, ResultsSetThePendingCueWithoutWrapping) {
    const struct {
        std::string name;
        std::uint32_t race, races;
        std::uint64_t phase_ms;
        std::optional<Cue> cue;
        std::uint64_t at;
    } cases[] = {
        {"another race follows", 0, 3, 10000, Cue::of(K::NextRace), NOON + 8},
        {"the next is the last", 1, 3, 10000, Cue::of(K::FinalRace), NOON + 8},
        {"the last race", 2, 3, 10000, std::nullopt, NOON + 8},
        {"a short phase", 0, 3, 1500, Cue::of(K::NextRace), NOON - 1},
        {"a huge phase time", 0, 3, UINT64_MAX, Cue::of(K::NextRace), NOON + UINT64_MAX / 1000 - 2},
        {"a race index at its end", UINT32_MAX, 1, 10000, std::nullopt, NOON + 8},
        {"an index two short of wrapping", UINT32_MAX - 1, 0, 10000, std::nullopt, NOON + 8},
    };
    for (const auto& c : cases) {
        Announcer a = fresh();
        (void)a.room_state(state(ROUNDS, RoomPhase::Race, c.race, c.races), ME, NOON);
        (void)a.room_state(state(ROUNDS, RoomPhase::Results, c.race, c.races, c.phase_ms), ME, NOON);
        EXPECT_EQ(a.pending_cue, c.cue) << c.name;
        EXPECT_EQ(a.pending_at, c.at) << c.name;
        EXPECT_GT(a.pending_at, c.phase_ms >= 3000 ? NOON : 0) << c.name << ": never due at once";
    }
    Announcer late = fresh();
    (void)late.room_state(state(ROUNDS, RoomPhase::Race), ME, UINT64_MAX - 10);
    (void)late.room_state(state(ROUNDS, RoomPhase::Results, 0, 3, UINT64_MAX), ME, UINT64_MAX - 10);
    EXPECT_EQ(late.pending_at, UINT64_MAX - 2) << "the sum saturates instead of wrapping to a time long past";
    Announcer zero = fresh();
    (void)zero.room_state(state(ROUNDS, RoomPhase::Race), ME, 1);
    (void)zero.room_state(state(ROUNDS, RoomPhase::Results, 0, 3, 0), ME, 1);
    EXPECT_EQ(zero.pending_at, 0u) << "not below 0";
    Announcer cup = fresh();
    (void)cup.room_state(state(CUP, RoomPhase::Race), ME, NOON);
    (void)cup.room_state(state(CUP, RoomPhase::Results), ME, NOON);
    EXPECT_FALSE(cup.pending_cue);
}

Standings race_results(std::uint8_t mode, std::vector<StandingRow> rows) {
    return board_of(std::move(rows), mode);
}

StandingRow scored(std::uint32_t id, std::optional<std::uint32_t> gained,
                   std::optional<std::uint32_t> points = {}, Status status = Status::Finished) {
    StandingRow r = row(id, "d" + std::to_string(id), status);
    r.gained = gained;
    r.points = points;
    return r;
}

TEST(AnnouncerResults, PlacesTimesAndTheMatchEnd) {
    // Each case: a rounds room in its results of race `race` of 3.
    auto in_results = [](std::uint32_t race) {
        Announcer a = fresh();
        (void)a.room_state(state(ROUNDS, RoomPhase::Race, race, 3), ME, NOON);
        (void)a.room_state(state(ROUNDS, RoomPhase::Results, race, 3), ME, NOON);
        return a;
    };
    {
        SCOPED_TRACE("second place");
        Announcer a = in_results(0);
        const auto said =
            a.standings(race_results(ROUNDS, {scored(1, 10), scored(7, 8), scored(3, 5)}), ME, 50);
        EXPECT_TRUE(all_of_moment(said, "place") && said.size() == 1u);
        EXPECT_TRUE(said[0] == Line::SecondPlace || said[0] == Line::Second);
        EXPECT_EQ(a.results_said, 0u);
        EXPECT_TRUE(a.standings(race_results(ROUNDS, {scored(1, 10), scored(7, 8)}), ME, 51).empty())
            << "once a race";
    }
    {
        SCOPED_TRACE("place 5 marks the results said");
        Announcer a = in_results(0);
        const auto said = a.standings(
            race_results(ROUNDS, {scored(1, 10), scored(2, 9), scored(3, 8), scored(4, 7), scored(7, 6)}), ME,
            50);
        EXPECT_TRUE(said.empty());
        EXPECT_EQ(a.results_said, 0u);
    }
    {
        SCOPED_TRACE("no race score marks nothing; the later standings say the place");
        Announcer a = in_results(0);
        EXPECT_TRUE(
            a.standings(race_results(ROUNDS, {scored(1, 10), scored(7, std::nullopt)}), ME, 50).empty());
        EXPECT_FALSE(a.results_said);
        const auto said = a.standings(race_results(ROUNDS, {scored(7, 12), scored(1, 10)}), ME, 51);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_TRUE(said[0] == Line::FirstPlace || said[0] == Line::First);
    }
    {
        SCOPED_TRACE("time up, unless the player crossed the line in this race; watching");
        Announcer a = in_results(1);
        EXPECT_TRUE(all_of_moment(
            a.standings(race_results(ROUNDS, {scored(7, std::nullopt, {}, Status::DidNotFinish)}), ME, 5),
            "time_up"));
        Announcer b = in_results(1);
        b.finished_in_race = 1;
        EXPECT_TRUE(
            b.standings(race_results(ROUNDS, {scored(7, std::nullopt, {}, Status::DidNotFinish)}), ME, 5)
                .empty());
        EXPECT_FALSE(b.results_said);
        Announcer c = in_results(1);
        EXPECT_EQ(c.standings(race_results(ROUNDS, {scored(7, std::nullopt, {}, Status::Watching)}), ME, 5),
                  std::vector<Line>{Line::RoundOver});
    }
    {
        SCOPED_TRACE("the match's last race: won outright, or tied");
        Announcer a = in_results(2);
        const auto won = a.standings(race_results(ROUNDS, {scored(7, 10, 30), scored(1, 8, 20)}), ME, 5);
        ASSERT_EQ(won.size(), 2u);
        EXPECT_TRUE(all_of_moment({won[1]}, "match_won"));
        Announcer b = in_results(2);
        const auto tied = b.standings(race_results(ROUNDS, {scored(1, 10, 30), scored(7, 8, 30)}), ME, 5);
        ASSERT_EQ(tied.size(), 1u) << "no MatchWon on tied totals";
        EXPECT_TRUE(all_of_moment(tied, "place"));
    }
}

TEST(AnnouncerResults, TeamsWinLoseOrTie) {
    const struct {
        std::string name;
        std::vector<std::pair<std::uint8_t, std::uint32_t>> teams;  // team, points; leader first
        std::string_view moment;                                    // empty: no team line
    } cases[] = {
        {"my team leads", {{1, 40}, {0, 30}}, "team_won"},
        {"the other team leads", {{0, 40}, {1, 30}}, "team_lost"},
        {"tied teams", {{1, 35}, {0, 35}}, ""},
        {"no team scores", {}, ""},
    };
    for (const auto& c : cases) {
        Announcer a = fresh();
        (void)a.room_state(state(TEAMS, RoomPhase::Race, 2, 3), ME, NOON);
        (void)a.room_state(state(TEAMS, RoomPhase::Results, 2, 3), ME, NOON);
        Standings s = race_results(TEAMS, {scored(7, 10, 30), scored(1, 8, 20)});
        s.rows[0].team = 1;
        for (auto [team, points] : c.teams) s.teams.push_back({team, points, 2});
        const auto said = a.standings(s, ME, 5);
        if (c.moment.empty()) {
            EXPECT_EQ(said.size(), 1u) << c.name;
        } else {
            ASSERT_EQ(said.size(), 2u) << c.name;
            EXPECT_TRUE(all_of_moment({said[1]}, c.moment)) << c.name;
        }
    }
}

TEST(AnnouncerCup, KnockoutsCountFromAKnownCount) {
    Announcer a = fresh();
    (void)a.room_state(state(CUP, RoomPhase::Race), ME, NOON);
    auto cup = [](std::vector<Status> statuses) {
        std::vector<StandingRow> rows;
        for (std::size_t i = 0; i < statuses.size(); ++i)
            rows.push_back(row(i == 0 ? 7 : static_cast<std::uint32_t>(100 + i), "d", statuses[i]));
        return board_of(std::move(rows), CUP);
    };
    using S = Status;
    EXPECT_TRUE(a.standings(cup({S::In, S::In, S::In, S::In, S::In, S::In}), ME, 1).empty())
        << "the first standings only record";
    EXPECT_EQ(a.drivers_left, 6u);
    EXPECT_TRUE(all_of_moment(
        a.standings(cup({S::In, S::In, S::In, S::In, S::KnockedOut, S::KnockedOut}), ME, 2), "four_left"));
    EXPECT_TRUE(all_of_moment(
        a.standings(cup({S::In, S::In, S::In, S::KnockedOut, S::KnockedOut, S::KnockedOut}), ME, 3),
        "through"));
    EXPECT_TRUE(all_of_moment(
        a.standings(cup({S::In, S::In, S::KnockedOut, S::KnockedOut, S::KnockedOut, S::KnockedOut}), ME, 4),
        "two_left"));
    EXPECT_TRUE(all_of_moment(a.standings(cup({S::Winner, S::KnockedOut}), ME, 5), "cup_won"));
    Announcer b = fresh();
    (void)b.room_state(state(CUP, RoomPhase::Race), ME, NOON);
    (void)b.standings(cup({S::In, S::In}), ME, 1);
    EXPECT_TRUE(all_of_moment(b.standings(cup({S::KnockedOut, S::In}), ME, 2), "knocked_out"));
    EXPECT_TRUE(b.standings(board_of({row(1, "other", S::In)}, CUP), ME, 3).empty())
        << "standings without me";
    EXPECT_EQ(b.last_status, S::KnockedOut) << "unchanged without my row";
}

TEST(AnnouncerBoard, LeadersChangeAtMostEveryThirtySeconds) {
    Announcer a = fresh();
    (void)a.room_state(state(TIME_ATTACK, RoomPhase::FreeDrive), ME, NOON);
    const StandingRow me = row(7, "me", Status::Driving);
    EXPECT_TRUE(a.standings(board_of({timed(1, "ann", 600000), me}), ME, 90).empty())
        << "the first board records only";
    EXPECT_TRUE(
        all_of_moment(a.standings(board_of({timed(2, "bob", 590000), me}), ME, 100), "someone_leads"));
    EXPECT_TRUE(a.standings(board_of({timed(1, "ann", 580000), me}), ME, 125).empty())
        << "25 s later: dropped";
    EXPECT_TRUE(a.standings(board_of({timed(1, "ann", 580000), me}), ME, 126).empty()) << "the same leader";
    EXPECT_TRUE(
        all_of_moment(a.standings(board_of({timed(2, "bob", 570000), me}), ME, 131), "someone_leads"));
    EXPECT_TRUE(a.standings(board_of({timed(7, "me", 560000), timed(2, "bob", 570000)}), ME, 140).empty())
        << "my own lead is said at the line";
    EXPECT_TRUE(
        all_of_moment(a.standings(board_of({timed(2, "bob", 550000), timed(7, "me", 560000)}), ME, 141),
                      "you_were_beaten"));
    a.left_room();
    EXPECT_FALSE(a.board_leader);
    EXPECT_TRUE(a.bags.size() > 0) << "the bags stay";
    (void)a.room_state(state(TIME_ATTACK, RoomPhase::FreeDrive), ME, NOON);
    EXPECT_TRUE(a.standings(board_of({timed(7, "me", 500000)}), ME, 200).empty())
        << "the first board after leaving";
    EXPECT_TRUE(all_of_moment(
        a.standings(board_of({timed(3, "cy", 490000), timed(7, "me", 500000)}), ME, 201), "you_were_beaten"));
}

TEST(AnnouncerFinish, TheLeadTakenAtTheLine) {
    const Standings led = board_of({timed(1, "ann", 600000), timed(7, "me", 650000)});
    const Standings mine = board_of({timed(7, "me", 600000)});
    const Standings empty = board_of({row(7, "me", Status::Driving)});
    const struct {
        std::string name;
        std::uint8_t mode;
        RoomPhase phase;
        const Standings* standings;
        std::uint64_t time;
        bool world_record;
        bool lead;
    } cases[] = {
        {"faster than the leader", TIME_ATTACK, RoomPhase::FreeDrive, &led, 590000, false, true},
        {"slower than the leader", TIME_ATTACK, RoomPhase::FreeDrive, &led, 610000, false, false},
        {"with the world record", TIME_ATTACK, RoomPhase::FreeDrive, &led, 590000, true, false},
        {"already leading", TIME_ATTACK, RoomPhase::FreeDrive, &mine, 500000, false, false},
        {"nobody timed yet", TIME_ATTACK, RoomPhase::FreeDrive, &empty, 700000, false, true},
        {"no standings", TIME_ATTACK, RoomPhase::FreeDrive, nullptr, 700000, false, true},
        {"cup qualifying", CUP, RoomPhase::FreeDrive, &led, 590000, false, true},
        {"cup knockout", CUP, RoomPhase::Race, &led, 590000, false, false},
        {"rounds", ROUNDS, RoomPhase::Race, &led, 590000, false, false},
    };
    for (const auto& c : cases) {
        Announcer a = fresh();
        (void)a.room_state(state(c.mode, c.phase), ME, NOON);
        const auto said = a.my_finish(RaceTime{c.time}, c.standings, "me", c.world_record);
        EXPECT_EQ(!said.empty(), c.lead) << c.name;
        if (c.lead) {
            EXPECT_TRUE(all_of_moment(said, "you_lead")) << c.name;
        }
    }
    Announcer solo = fresh();
    EXPECT_TRUE(solo.my_finish(RaceTime{1}, nullptr, "me", false).empty()) << "solo: no room";
}

TEST(AnnouncerFinish, TheFinishLineListByTable) {
    const std::array<RaceTime, 4> medals = {RaceTime{500000}, RaceTime{550000}, RaceTime{600000},
                                            RaceTime{700000}};
    const struct {
        std::string name;
        FinishFacts facts;
        std::vector<Line> want;  // PersonalBest stands for either take of the moment
    } cases[] = {
        {"gold and a personal best",
         {RaceTime{540000}, medals, true, false, {}, false},
         {Line::Finish, Line::GoldMedal}},
        {"author medal",
         {RaceTime{500000}, medals, false, false, {}, false},
         {Line::Finish, Line::AuthorMedal}},
        {"no medal, a personal best",
         {RaceTime{800000}, medals, true, false, {}, false},
         {Line::Finish, Line::PersonalBest}},
        {"no medal, no best", {RaceTime{800000}, medals, false, false, {}, false}, {Line::Finish}},
        {"a world record on an empty board",
         {RaceTime{800000}, medals, true, true, {}, false},
         {Line::Finish, Line::WorldRecord}},
        {"beats the board",
         {RaceTime{590000}, medals, true, true, RaceTime{595000}, false},
         {Line::Finish, Line::SilverMedal, Line::WorldRecord}},
        {"slower than the board",
         {RaceTime{590000}, medals, true, true, RaceTime{585000}, false},
         {Line::Finish, Line::SilverMedal}},
        {"a race mode keeps the record only",
         {RaceTime{590000}, medals, true, true, RaceTime{595000}, true},
         {Line::Finish, Line::WorldRecord}},
        {"a race mode without a record", {RaceTime{590000}, medals, true, false, {}, true}, {Line::Finish}},
        {"a track without medals", {RaceTime{590000}, std::nullopt, false, false, {}, false}, {Line::Finish}},
    };
    for (const auto& c : cases) {
        Announcer a = fresh();
        std::vector<Line> got = finish_lines(a, c.facts, nullptr, "me");
        for (Line& l : got)
            if (l == Line::NewPersonalBest) l = Line::PersonalBest;
        EXPECT_EQ(got, c.want) << c.name;
    }
}

}  // namespace
}  // namespace client::audio::announcer
