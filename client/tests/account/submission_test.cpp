// The run queue against the records stand-in, on an injected running time.
#include <gtest/gtest.h>

#include "client/account/account.hpp"
#include "client/content/records.hpp"
#include "client/tests/account/support/account_fixture.hpp"
#include "game/race/replay/replay.hpp"

namespace client::account {
namespace {

using test_support::of_kind;
using testing::Reply;

https::Bytes replay_of(std::string_view track, std::optional<std::uint64_t> units) {
    game::race::Replay r;
    r.build = "000000000000";
    r.track = std::string(track);
    if (units) r.finish = game::race::RaceTime{*units};
    return r.to_bytes();
}

class RunQueueTest : public test_support::AccountTest {
protected:
    Account signed_in() {
        Account a = make();
        a.status = status::SignedIn{"Ann"};
        return a;
    }
    bool in_flight(const Account& a) {
        for (const Submission& s : a.runs)
            if (s.call) return true;
        return false;
    }
    // One attempt at `now`: the pump that starts it, then its answer.
    std::vector<Event> attempt(Account& a, double now) {
        std::vector<Event> events = a.pump(now);
        EXPECT_TRUE(in_flight(a)) << "nothing was sent at " << now;
        for (Event& e : settle_runs(a, now)) events.push_back(std::move(e));
        return events;
    }
};

TEST_F(RunQueueTest, BusyAnswersBackOffToFiveMinutesAndTheTwelfthGivesUp) {
    struct Case {
        std::vector<std::optional<std::string>> retry_after;  // per answer; the last repeats
        std::vector<double> waits;
    };
    const std::vector<Case> cases = {
        {{"12", std::nullopt}, {12, 10, 20, 40, 80, 160, 300, 300, 300, 300, 300}},
        {{"1000"}, {300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300}},
        {{"-4"}, {5, 10, 20, 40, 80, 160, 300, 300, 300, 300, 300}},
    };
    for (const Case& c : cases) {
        std::vector<Reply> replies;
        for (const auto& ra : c.retry_after) {
            Reply r{.status = 503, .body = R"({"error":"busy"})"};
            if (ra) r.headers.emplace_back("Retry-After", *ra);
            replies.push_back(r);
        }
        site.records().script("POST", "/api/game/run", replies);
        Account a = signed_in();
        a.submit_run("t", replay_of("t", 5000), 0);
        double now = 0;
        for (const double wait : c.waits) {
            EXPECT_TRUE(attempt(a, now).empty());
            ASSERT_EQ(a.runs.size(), 1u);
            EXPECT_DOUBLE_EQ(a.runs[0].due - now, wait) << "busy " << a.runs[0].busy;
            // Not a moment before it is due.
            a.pump(a.runs[0].due - 0.01);
            EXPECT_FALSE(in_flight(a));
            now = a.runs[0].due;
        }
        const auto events = attempt(a, now);
        EXPECT_TRUE(a.runs.empty());
        ASSERT_EQ(of_kind<event::RunNotRecorded>(events).size(), 1u);
        EXPECT_EQ(of_kind<event::RunNotRecorded>(events)[0].why, "the Velarkin server could not be reached");
    }
    EXPECT_TRUE(log.has("the records service is busy (503), the run on track t goes again in 12 s: busy"));
}

TEST_F(RunQueueTest, FailuresDoubleTheirWaitAndALineAnswerStartsTheCountAgain) {
    site.records().script("POST", "/api/game/run",
                          {Reply{.status = 500, .body = ""}, Reply{.status = 502, .body = ""},
                           Reply{.status = 202, .body = R"({"queued":7,"ahead":3,"wait_secs":0.5})"}});
    site.records().script(
        "GET", "/api/game/run",
        {Reply{.status = 202, .body = R"([7,0,600])"}, Reply{.status = 500, .body = ""},
         Reply{.status = 503, .body = ""}, Reply{.status = 404, .body = R"({"error":"gone"})"}});
    Account a = signed_in();
    a.submit_run("t", replay_of("t", 5000), 0);
    struct Step {
        double wait;
        std::size_t events;
    };
    // 500 and 502 wait 5 and 10; the 202 polls after 2 (0.5 raised) and says
    // who is ahead; its poll answer waits 60 (600 cut) and says nothing; the
    // 500 after it waits 5 again; the 503 counts as busy, not as failure.
    const std::vector<Step> steps = {{5, 0}, {10, 0}, {2, 1}, {60, 0}, {5, 0}, {5, 0}};
    double now = 0;
    std::vector<Event> events;
    for (const Step& s : steps) {
        const auto got = attempt(a, now);
        ASSERT_EQ(a.runs.size(), 1u);
        EXPECT_EQ(got.size(), s.events);
        events.insert(events.end(), got.begin(), got.end());
        EXPECT_DOUBLE_EQ(a.runs[0].due - now, s.wait);
        now = a.runs[0].due;
    }
    EXPECT_EQ(a.runs[0].failures, 1u);
    EXPECT_EQ(a.runs[0].busy, 1u);
    ASSERT_EQ(of_kind<event::RunInLine>(events).size(), 1u);
    EXPECT_EQ(of_kind<event::RunInLine>(events)[0].ahead, 3u);
    const auto last = attempt(a, now);
    EXPECT_TRUE(a.runs.empty());
    ASSERT_EQ(of_kind<event::RunForgotten>(last).size(), 1u);
    EXPECT_TRUE(log.has("the records service no longer knows run 7 on track t: gone"));
    for (const auto& r : site.records().log()) {
        if (r.method == "GET") {
            EXPECT_EQ(r.target, "/api/game/run?id=7");
        }
        if (r.method == "POST") {
            EXPECT_EQ(r.target, "/api/game/run?track=t");
            EXPECT_EQ(r.content_type, "application/octet-stream");
            EXPECT_EQ(r.authorization, "Bearer tok-7f3a");
        }
    }
}

TEST_F(RunQueueTest, TheSixthFailureInARowGivesTheRunUp) {
    Account a("http://127.0.0.1:1", "http://127.0.0.1:1", std::string(test_support::TOKEN), folder);
    a.status = status::SignedIn{"Ann"};
    a.submit_run("t", replay_of("t", 5000), 0);
    double now = 0;
    for (const double wait : {5, 10, 20, 40, 80}) {
        EXPECT_TRUE(attempt(a, now).empty());
        ASSERT_EQ(a.runs.size(), 1u);
        EXPECT_DOUBLE_EQ(a.runs[0].due - now, wait);
        now = a.runs[0].due;
    }
    const auto events = attempt(a, now);
    EXPECT_TRUE(a.runs.empty());
    ASSERT_EQ(of_kind<event::RunNotRecorded>(events).size(), 1u);
    EXPECT_EQ(of_kind<event::RunNotRecorded>(events)[0].why, "the Velarkin server could not be reached");
    EXPECT_EQ(log.count("a run on track t did not reach the records service: "), 6u);
}

TEST_F(RunQueueTest, EachAnswerEndsTheRunOnceOrTriesAgain) {
    struct Case {
        Reply reply;
        std::string ends;  // the event's kind, or "again"
        std::string why;
        bool noted;
    };
    const std::vector<Case> cases = {
        {Reply{.body = R"({"time":5000,"personal_best":true,"place":2,"drivers":9,"kept":true})"}, "recorded",
         "", false},
        {Reply{.status = 404, .body = R"({"error":"no such track"})"}, "not", "no such track", true},
        {Reply{.status = 400, .body = ""}, "not", "the server answered 400", true},
        {Reply{.status = 401, .body = R"({"error":"who"})"}, "not", "who", false},
        {Reply{.status = 403, .body = ""}, "not", "the server answered 403", false},
        {Reply{.status = 204, .body = ""}, "not", "the server's answer did not parse: ", false},
        {Reply{.status = 202, .body = R"({"queued":1})"}, "not",
         "the server's answer did not parse: missing field `ahead`", false},
        {Reply{.status = 408, .body = ""}, "again", "", false},
        {Reply{.status = 302, .body = "", .headers = {{"Location", "/elsewhere"}}}, "again", "", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        site.records().script("POST", "/api/game/run", {c.reply});
        Account a = signed_in();
        const https::Bytes replay = replay_of("t", 5000 + ++n);
        a.submit_run("t", replay, 0);
        const auto events = attempt(a, 0);
        if (c.ends == "again") {
            EXPECT_TRUE(events.empty()) << c.reply.status;
            ASSERT_EQ(a.runs.size(), 1u);
            EXPECT_EQ(a.runs[0].failures, 1u);
            EXPECT_DOUBLE_EQ(a.runs[0].due, 5);
        } else {
            EXPECT_TRUE(a.runs.empty()) << c.reply.status;
            ASSERT_EQ(events.size(), 1u) << c.reply.status;
            if (c.ends == "recorded") {
                ASSERT_EQ(of_kind<event::RunRecorded>(events).size(), 1u);
                EXPECT_EQ(of_kind<event::RunRecorded>(events)[0].outcome,
                          (RunOutcome{5000, std::nullopt, true, 2, 9, true}));
            } else {
                ASSERT_EQ(of_kind<event::RunNotRecorded>(events).size(), 1u);
                EXPECT_TRUE(of_kind<event::RunNotRecorded>(events)[0].why.starts_with(c.why))
                    << of_kind<event::RunNotRecorded>(events)[0].why;
            }
        }
        EXPECT_EQ(content::records::was_refused(folder, replay), c.noted) << c.reply.status;
    }
}

TEST_F(RunQueueTest, OnlyAStrictlyFasterQueuedRunBlocksANewOne) {
    Account a = make();  // signed out: nothing is sent
    a.submit_run("t", replay_of("t", 5000), 0);
    struct Case {
        std::string track;
        std::optional<std::uint64_t> units;
        bool saved;
        bool queued;
    };
    const std::vector<Case> cases = {
        {"t", 5000, false, true},          // equal
        {"t", 6000, false, false},         // slower than a queued one
        {"t", 4000, true, true},           // faster
        {"t", 4500, true, false},          // a saved best slower than 4000
        {"u", 9000, false, true},          // another track
        {"t", std::nullopt, false, true},  // no finish time
    };
    for (const Case& c : cases) {
        const std::size_t before = a.runs.size();
        if (c.saved) {
            a.submit_saved_best(c.track, replay_of(c.track, c.units), 0);
        } else {
            a.submit_run(c.track, replay_of(c.track, c.units), 0);
        }
        EXPECT_EQ(a.runs.size(), before + (c.queued ? 1 : 0)) << c.track << " " << c.units.value_or(0);
    }
    a.submit_run("t", https::bytes_of("not a replay"), 0);
    EXPECT_FALSE(a.runs.back().time);
    EXPECT_TRUE(log.has("not sending the run on track t: a faster one is still being checked"));
    EXPECT_TRUE(log.has("not sending the saved best of track t: a faster run is still being checked"));
    // Signed out, the runs wait.
    a.pump(100);
    EXPECT_FALSE(in_flight(a));
}

TEST_F(RunQueueTest, SavedBestsGoThirtySecondsApartAndDrivenRunsFirst) {
    site.records().script("POST", "/api/game/run",
                          {Reply{.body = R"({"time":1,"personal_best":false,"drivers":1,"kept":false})"}});
    Account a = signed_in();
    a.submit_saved_best("s1", replay_of("s1", 1), 0);
    a.submit_saved_best("s2", replay_of("s2", 1), 0);
    attempt(a, 0);
    EXPECT_DOUBLE_EQ(a.next_saved_run, 30);
    a.pump(29.9);
    EXPECT_FALSE(in_flight(a));
    a.submit_run("d", replay_of("d", 1), 29.9);
    attempt(a, 29.9);
    attempt(a, 30);
    EXPECT_TRUE(a.runs.empty());
    std::vector<std::string> order;
    for (const auto& r : site.records().log()) order.push_back(r.target);
    EXPECT_EQ(order, (std::vector<std::string>{"/api/game/run?track=s1&saved=1", "/api/game/run?track=d",
                                               "/api/game/run?track=s2&saved=1"}));
}

TEST_F(RunQueueTest, AnAnswerInFlightIsTakenAlsoWhileSignedOut) {
    site.records().script("POST", "/api/game/run",
                          {Reply{.status = 202, .body = R"({"queued":3,"ahead":0,"wait_secs":5})"}});
    Account a = signed_in();
    a.submit_run("Ann Lee&x=1", replay_of("x", 1), 0);
    a.pump(0);
    a.status = status::Checking{};
    const auto events = settle_runs(a, 0);
    EXPECT_TRUE(events.empty());  // ahead 0 says nothing
    ASSERT_EQ(a.runs.size(), 1u);
    EXPECT_EQ(a.runs[0].id, 3);
    a.pump(10);
    EXPECT_FALSE(in_flight(a));
    EXPECT_EQ(site.records().log().at(0).target, "/api/game/run?track=Ann%20Lee%26x%3D1");
}

}  // namespace
}  // namespace client::account
