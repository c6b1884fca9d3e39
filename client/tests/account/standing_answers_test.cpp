// The account's answers about one track and the driver's standing: boards,
// record ghosts, watched replays, track builds, the ranked standing, the
// ratings and the votes, each from the site stand-in into its event or its
// log line.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <functional>

#include "client/account/account.hpp"
#include "client/tests/account/support/account_fixture.hpp"

namespace client::account {
namespace {

using test_support::AccountTest;
using test_support::of_kind;
using testing::Reply;

struct Answered {
    const char* name;
    const char* method;
    const char* path;
    Reply reply;
    std::function<void(Account&)> start;
    std::function<bool(const Account&)> done;  // the call's slot is empty again
    std::function<void(const std::vector<Event>&)> check;
    std::vector<std::string> logged;  // each line's start, in any order
};

const std::string GHOST_HEAD = R"({"driver":"Bo","flag":"se","time":654321})";

void signed_in(Account& a) {
    a.status = status::SignedIn{"Ann"};
}

TEST_F(AccountTest, StandingAndTrackAnswersBecomeTheirEventsOrTheirLines) {
    const auto ghosts_done = [](const Account& a) { return a.ghost_calls.empty(); };
    const auto boards_done = [](const Account& a) { return a.board_calls.empty(); };
    const auto checks_done = [](const Account& a) { return a.track_checks.empty(); };
    const auto watch_done = [](const Account& a) { return !a.watched_ghost; };
    const auto ranked_done = [](const Account& a) { return !a.ranked_call; };
    const auto ratings_done = [](const Account& a) { return !a.ratings_call; };
    const auto votes_done = [](const Account& a) { return a.vote_calls.empty(); };
    const auto tiers_done = [](const Account& a) { return a.tier_vote_calls.empty(); };
    const auto ghost = [](Account& a) { a.load_ghost("0001"); };
    const auto board = [](Account& a) { a.load_board("0001"); };
    const auto check = [](Account& a) { a.check_track("0001", "abc"); };
    const auto watch = [](Account& a) {
        a.watched_ghost.emplace("0001", a.get("/api/game/ghost?track=0001&place=2"));
    };
    const auto ranked = [](Account& a) { a.ask_ranked(); };
    const auto ratings = [](Account& a) { a.load_ratings(); };
    const auto vote = [](std::optional<Vote> sent) {
        return [sent](Account& a) {
            a.vote_calls.emplace_back("0001", sent, a.post("/api/game/vote", "application/json", {}));
        };
    };
    const auto tier_vote = [](Account& a) {
        a.tier_vote_calls.push_back({a.post("/api/game/tier_vote", "application/json", {}), "0001"});
    };
    const auto none = [](const std::vector<Event>& events) { EXPECT_TRUE(events.empty()); };

    const std::vector<Answered> cases{
        {"a ghost not kept yet",
         "GET",
         "/api/game/ghost",
         {.status = 404, .body = "{}"},
         ghost,
         ghosts_done,
         [](const std::vector<Event>& e) {
             ASSERT_EQ(of_kind<event::NoGhost>(e).size(), 1u);
             EXPECT_EQ(of_kind<event::NoGhost>(e)[0].track, "0001");
         },
         {}},
        {"a ghost the service fails",
         "GET",
         "/api/game/ghost",
         {.status = 500, .body = R"({"error":"db down"})"},
         ghost,
         ghosts_done,
         none,
         {"the record ghost of track 0001 did not load: db down"}},
        {"a ghost without a line feed",
         "GET",
         "/api/game/ghost",
         {.body = GHOST_HEAD},
         ghost,
         ghosts_done,
         none,
         {"the record ghost of track 0001 does not parse"}},
        {"a ghost with an empty replay",
         "GET",
         "/api/game/ghost",
         {.body = GHOST_HEAD + "\n"},
         ghost,
         ghosts_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Ghost>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].driver, "Bo");
             EXPECT_EQ(got[0].flag, "se");
             EXPECT_EQ(got[0].time, 654321u);
             EXPECT_TRUE(got[0].replay.empty());
         },
         {}},
        {"a ghost and its replay",
         "GET",
         "/api/game/ghost",
         {.body = GHOST_HEAD + "\nRPLY"},
         ghost,
         ghosts_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Ghost>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(std::string(got[0].replay.begin(), got[0].replay.end()), "RPLY");
         },
         {}},
        {"a watched replay",
         "GET",
         "/api/game/ghost",
         {.body = GHOST_HEAD + "\nRPLY"},
         watch,
         watch_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::WatchedGhost>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].track, "0001");
             EXPECT_EQ(got[0].driver, "Bo");
             EXPECT_EQ(got[0].time, 654321u);
             EXPECT_EQ(std::string(got[0].replay.begin(), got[0].replay.end()), "RPLY");
         },
         {}},
        {"a watched replay that does not split",
         "GET",
         "/api/game/ghost",
         {.body = "no line"},
         watch,
         watch_done,
         none,
         {"the replay of track 0001 does not parse"}},
        {"a board",
         "GET",
         "/api/game/board",
         {.body = R"({"rows":[{"driver":"Bo","time":654321,"flag":"se","replay":true}]})"},
         board,
         boards_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Board>(e);
             ASSERT_EQ(got.size(), 1u);
             ASSERT_EQ(got[0].rows.size(), 1u);
             EXPECT_EQ(got[0].rows[0].driver, "Bo");
             EXPECT_TRUE(got[0].rows[0].replay);
         },
         {}},
        {"an empty board",
         "GET",
         "/api/game/board",
         {.body = R"({"rows":[]})"},
         board,
         boards_done,
         [](const std::vector<Event>& e) {
             ASSERT_EQ(of_kind<event::Board>(e).size(), 1u);
             EXPECT_TRUE(of_kind<event::Board>(e)[0].rows.empty());
         },
         {}},
        {"a board that does not parse",
         "GET",
         "/api/game/board",
         {.body = R"({"rows":3})"},
         board,
         boards_done,
         none,
         {"the board of track 0001 does not parse: "}},
        {"a track not held",
         "GET",
         "/api/game/track",
         {.status = 404, .body = "{}"},
         check,
         checks_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::TrackChecked>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].sha, "abc");
             EXPECT_FALSE(got[0].matches);
         },
         {}},
        {"a track held, as an array",
         "GET",
         "/api/game/track",
         {.body = "[true]"},
         check,
         checks_done,
         [](const std::vector<Event>& e) {
             ASSERT_EQ(of_kind<event::TrackChecked>(e).size(), 1u);
             EXPECT_TRUE(of_kind<event::TrackChecked>(e)[0].matches);
         },
         {}},
        {"a ranked standing without a match",
         "GET",
         "/api/game/ranked/me",
         {.body = R"({"rating":{"mu":25,"sigma":8,"display":1480,"division":"Gold","matches":7}})"},
         ranked,
         ranked_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Ranked>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].rating.display, 1480);
             EXPECT_FALSE(got[0].running.has_value());
         },
         {}},
        {"a ranked standing in a match",
         "GET",
         "/api/game/ranked/me",
         {.body = R"({"rating":{"mu":25,"sigma":8,"display":1480,"division":"Gold","matches":7},)"
                  R"("running":{"match_key":"m7","drivers":["Ann","Bo"]}})"},
         ranked,
         ranked_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Ranked>(e);
             ASSERT_EQ(got.size(), 1u);
             ASSERT_TRUE(got[0].running.has_value());
             EXPECT_EQ(got[0].running->drivers, (std::vector<std::string>{"Ann", "Bo"}));
         },
         {}},
        {"a ranked standing as a one-element array",
         "GET",
         "/api/game/ranked/me",
         {.body = R"([{"mu":25,"sigma":8,"display":1480,"division":"Gold","matches":7}])"},
         ranked,
         ranked_done,
         none,
         {"the ranked rating from the server does not parse: "}},
        {"ratings with likes only",
         "GET",
         "/api/game/ratings",
         {.body = R"({"ratings":[{"track":"0001","up":3,"down":1}]})"},
         ratings,
         ratings_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Ratings>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].ratings.likes.at("0001"), (Likes{3, 1}));
             EXPECT_FALSE(got[0].ratings.mine.has_value());
             EXPECT_TRUE(got[0].ratings.tier_counts.empty());
             EXPECT_TRUE(got[0].ratings.my_tiers.empty());
         },
         {}},
        {"ratings with every table",
         "GET",
         "/api/game/ratings",
         {.body = R"({"ratings":[{"track":"0001","up":3,"down":1},{"track":"0001","up":5,"down":0}],)"
                  R"("mine":{"0001":"up"},"tiers":[{"track":"0001","counts":[1,2,3,4,5]}],)"
                  R"("my_tiers":{"0001":"medium","0002":"impossible"}})"},
         ratings,
         ratings_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Ratings>(e);
             ASSERT_EQ(got.size(), 1u);
             const Ratings& r = got[0].ratings;
             EXPECT_EQ(r.likes.at("0001"), (Likes{5, 0})) << "the later row wins";
             ASSERT_TRUE(r.mine.has_value());
             EXPECT_EQ(r.mine->at("0001"), Vote::Up);
             EXPECT_EQ(r.tier_counts.at("0001"), (TierVotes{1, 2, 3, 4, 5}));
             EXPECT_EQ(r.my_tiers, (std::map<std::string, std::size_t, std::less<>>{{"0001", 1}}));
         },
         {}},
        {"ratings without their likes",
         "GET",
         "/api/game/ratings",
         {.body = R"({"tiers":[]})"},
         ratings,
         ratings_done,
         none,
         {"the ratings from the server do not parse: "}},
        {"a vote back as sent",
         "POST",
         "/api/game/vote",
         {.body = R"({"vote":"up","up":4,"down":1})"},
         vote(Vote::Up),
         votes_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Voted>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].vote, Vote::Up);
             EXPECT_EQ(got[0].up, 4u);
         },
         {}},
        {"none sent, up back",
         "POST",
         "/api/game/vote",
         {.body = R"({"vote":"up","up":4,"down":1})"},
         vote(std::nullopt),
         votes_done,
         [](const std::vector<Event>& e) {
             ASSERT_EQ(of_kind<event::Voted>(e).size(), 1u);
             EXPECT_EQ(of_kind<event::Voted>(e)[0].vote, Vote::Up);
         },
         {"the vote None on track 0001 came back as Some(Up)"}},
        {"a vote as an array",
         "POST",
         "/api/game/vote",
         {.body = "[null,3,1]"},
         vote(std::nullopt),
         votes_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::Voted>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_FALSE(got[0].vote.has_value());
             EXPECT_EQ(got[0].down, 1u);
         },
         {}},
        {"a vote array one short",
         "POST",
         "/api/game/vote",
         {.body = "[3,1]"},
         vote(std::nullopt),
         votes_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::VoteFailed>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_TRUE(got[0].why.starts_with("the answer did not parse: ")) << got[0].why;
         },
         {"the answer to a vote on track 0001 does not parse: "}},
        {"a vote refused",
         "POST",
         "/api/game/vote",
         {.status = 403, .body = R"({"error":"not yours"})"},
         vote(Vote::Down),
         votes_done,
         [](const std::vector<Event>& e) {
             ASSERT_EQ(of_kind<event::VoteFailed>(e).size(), 1u);
             EXPECT_EQ(of_kind<event::VoteFailed>(e)[0].why, "not yours");
         },
         {"the vote on track 0001 was refused: not yours"}},
        {"an extreme difficulty",
         "POST",
         "/api/game/tier_vote",
         {.body = R"({"tier":"extreme","counts":[0,0,0,0,1]})"},
         tier_vote,
         tiers_done,
         [](const std::vector<Event>& e) {
             const auto got = of_kind<event::TierVoted>(e);
             ASSERT_EQ(got.size(), 1u);
             EXPECT_EQ(got[0].tier, 4u);
             EXPECT_EQ(got[0].counts, (TierVotes{0, 0, 0, 0, 1}));
         },
         {}},
        {"a difficulty named in capitals",
         "POST",
         "/api/game/tier_vote",
         {.body = R"({"tier":"Extreme","counts":[0,0,0,0,1]})"},
         tier_vote,
         tiers_done,
         [](const std::vector<Event>& e) {
             ASSERT_EQ(of_kind<event::TierVoted>(e).size(), 1u);
             EXPECT_FALSE(of_kind<event::TierVoted>(e)[0].tier.has_value());
         },
         {}},
        {"four difficulty counts",
         "POST",
         "/api/game/tier_vote",
         {.body = R"({"tier":"hard","counts":[0,0,0,1]})"},
         tier_vote,
         tiers_done,
         none,
         {"the answer to a difficulty vote on track 0001 does not parse: "}},
    };
    for (const Answered& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard guard(log.lock);
            log.lines.clear();
        }
        site.records().script(c.method, c.path, {c.reply});
        Account a = make();
        signed_in(a);
        c.start(a);
        const auto events = pump_until(a, 0, [&](const Account& acc, auto&) { return c.done(acc); });
        c.check(events);
        for (const std::string& line : c.logged) {
            EXPECT_EQ(log.count(line), 1u) << line;
        }
        // An answer that reads is taken without a word about the track.
        if (c.logged.empty()) {
            EXPECT_EQ(log.count("track 0001"), 0u);
        }
    }
}

TEST_F(AccountTest, ListAnswersAreTakenInListOrderAndTheRestWait) {
    site.records().script("GET", "/api/game/ghost", {{.body = GHOST_HEAD + "\n"}});
    Account a = make();
    signed_in(a);
    // The second hangs until the stand-in stops.
    site.records().script("GET", "/slow", {{.hang = true}});
    a.load_ghost("0001");
    a.ghost_calls.emplace_back("0002",
                               https::send("GET", site.records().base() + "/slow", std::nullopt, "", {}, 30));
    a.load_ghost("0003");
    // Both answers in before the pump, whichever came first.
    const auto waited_from = std::chrono::steady_clock::now();
    while (!(a.ghost_calls[0].second.arrived() && a.ghost_calls[2].second.arrived()) &&
           std::chrono::steady_clock::now() - waited_from < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto events =
        pump_until(a, 0, [](const Account& acc, auto&) { return acc.ghost_calls.size() == 1; });
    const auto got = of_kind<event::Ghost>(events);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].track, "0001");
    EXPECT_EQ(got[1].track, "0003");
    ASSERT_EQ(a.ghost_calls.size(), 1u);
    EXPECT_EQ(a.ghost_calls[0].first, "0002");
}

}  // namespace
}  // namespace client::account
