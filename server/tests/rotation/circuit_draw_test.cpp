// The circuit of the day: the draw from ratings, the official draw against a
// records service that answers from a table, and the draws the loop keeps.

#include <gtest/gtest.h>

#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "game/race/circuit.hpp"
#include "game/race/tier_votes.hpp"
#include "server/rotation/circuit_draw.hpp"
#include "server/rotation/draws.hpp"
#include "server/tests/support/poll.hpp"
#include "server/tests/support/records_stand_in.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace server::rotation;
using namespace std::chrono_literals;
using server::testing::LogCapture;
using server::testing::RecordedRequest;
using server::testing::RecordsStandIn;
using server::testing::reply;

const game::race::TierLists& released() {
    return game::race::circuit::tiers();
}

TEST(CircuitDraw, WithoutOpinionsItIsTheNeutralDraw) {
    const auto opinions = opinions_from_json(R"({"ratings": []})");
    ASSERT_TRUE(opinions.has_value()) << opinions.error().message;
    for (const std::uint64_t day : {0u, 20000u}) {
        EXPECT_EQ(draw_from_opinions(day, *opinions, released()),
                  game::race::circuit::neutral(day, released()));
    }
}

TEST(CircuitDraw, VotesMoveATrackOnlyFromTenVotesOn) {
    using game::race::tier_votes::voted_tier;
    struct Case {
        game::race::tier_votes::TierVotes votes;
        std::size_t own;
        std::size_t tier;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 9}, 1, 1},   // nine votes leave it where it is
        {{0, 0, 0, 0, 10}, 1, 4},  // ten move it
        {{5, 0, 0, 0, 5}, 2, 0},   // of two middle votes the lower tier
        {{2, 3, 4, 1, 0}, 4, 1},   // running sums 2, 5: medium
        {{0, 0, 0, 0, 0}, 3, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(voted_tier(c.votes, c.own), c.tier);

    // A tier whose tracks were all voted away draws from its whole list.
    const game::race::TierLists lists = {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}};
    const auto pools =
        game::race::tier_votes::pools(lists, {{"a", {0, 0, 0, 0, 10}}, {"zz", {10, 0, 0, 0, 0}}});
    EXPECT_EQ(pools, (game::race::TierLists{{"a"}, {"b"}, {"c"}, {"d"}, {"a", "e"}}));
}

TEST(CircuitDraw, LikesWeighTracks) {
    struct Case {
        Likes likes;
        std::uint64_t weight;
    };
    const Case cases[] = {{{0, 0}, 1000}, {{10, 0}, 1666}, {{3, 1}, 1222},
                          {{5, 5}, 1000}, {{0, 10}, 333},  {{0, 20}, 250}};
    for (const Case& c : cases)
        EXPECT_EQ(like_weight(c.likes), c.weight) << c.likes.up << "/" << c.likes.down;
    EXPECT_LT(like_weight({4'000'000'000u, 0}), 2000u);
}

TEST(CircuitDraw, RepliesReadInBothFormsAndRefuseTheRest) {
    EXPECT_EQ(circuit_from_json(R"( {"day": 3, "tracks": ["a", "b"]} )"), (Circuit{"a", "b"}));
    EXPECT_EQ(circuit_from_json(R"([["a"]])"), (Circuit{"a"}));
    EXPECT_FALSE(circuit_from_json(R"({"day": 3})").has_value());
    EXPECT_FALSE(circuit_from_json(R"({"tracks": []} x)").has_value());

    const auto opinions = opinions_from_json(
        R"({"ratings": [{"track": "0001", "up": 1, "down": 2}, {"track": "0001", "up": 7, "down": 0}],
            "tiers": [{"track": "0002", "counts": [1, 2, 3, 4, 5]}]})");
    ASSERT_TRUE(opinions.has_value()) << opinions.error().message;
    EXPECT_EQ(opinions->likes.at("0001").up, 7u);  // the later row counts
    EXPECT_EQ(opinions->votes.at("0002")[4], 5u);
    EXPECT_TRUE(opinions_from_json(R"([[{"track": "0001", "up": 1, "down": 2}]])").has_value());
    EXPECT_FALSE(opinions_from_json(R"({"tiers": []})").has_value());
    EXPECT_FALSE(opinions_from_json(R"({"ratings": [], "tiers": [{"track": "a", "counts": [1, 2, 3, 4]}]})")
                     .has_value());
}

TEST(CircuitDraw, OfficialDrawAsksPostsAndTakesTheAnswer) {
    LogCapture log;
    const std::string kept = R"({"tracks": ["0001", "0001", "0001", "0001", "0001"]})";
    auto service = std::make_shared<RecordsStandIn>([&](const RecordedRequest& r) {
        if (r.url.ends_with("/api/game/circuit?day=20000")) return reply(404, "");
        if (r.url.ends_with("/api/game/ratings")) return reply(200, R"({"ratings": []})");
        return reply(200, kept);
    });
    const auto link = service->link("a-secret-of-more-than-thirty-two-bytes");
    const auto circuit = draw_day(link.get(), 20000);
    ASSERT_TRUE(circuit.has_value()) << circuit.error().message;
    EXPECT_EQ(*circuit, Circuit(5, "0001"));  // the service's answer wins over the draw

    const auto requests = service->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].url, "http://records.test/api/game/circuit?day=20000");
    EXPECT_FALSE(requests[0].bearer.has_value());
    EXPECT_EQ(requests[1].url, "http://records.test/api/game/ratings");
    EXPECT_FALSE(requests[1].bearer.has_value());
    EXPECT_EQ(requests[2].method, "POST");
    EXPECT_EQ(requests[2].url, "http://records.test/api/game/circuit");
    EXPECT_EQ(requests[2].bearer, "a-secret-of-more-than-thirty-two-bytes");
    EXPECT_EQ(requests[2].body, posted_draw(20000, game::race::circuit::neutral(20000, released())));
    EXPECT_TRUE(requests[2].body->starts_with(R"({"day":20000,"tracks":[")")) << *requests[2].body;
    for (const auto& line : log.lines()) EXPECT_EQ(line.find("thirty-two"), std::string::npos) << line;
}

TEST(CircuitDraw, AFetchedCircuitThisReleaseCannotDriveIsDrawnAgain) {
    LogCapture log;
    const auto neutral = game::race::circuit::neutral(7, released());
    auto service = std::make_shared<RecordsStandIn>([&](const RecordedRequest& r) {
        if (r.method == "GET" && r.url.find("circuit?day=") != std::string::npos)
            return reply(200, R"({"tracks": ["0001", "0002", "0003", "0004"]})");
        if (r.url.ends_with("/api/game/ratings")) return reply(200, R"({"ratings": []})");
        return reply(200, posted_draw(7, neutral));
    });
    const auto circuit = draw_day(service->link().get(), 7);
    ASSERT_TRUE(circuit.has_value()) << circuit.error().message;
    EXPECT_EQ(*circuit, neutral);
    EXPECT_TRUE(
        log.has("the records service's circuit of day 7 is [\"0001\", \"0002\", \"0003\", \"0004\"], which "
                "this release cannot drive (a circuit is 5 tracks, not 4): drawing it again"));
    EXPECT_EQ(service->requests().size(), 3u);

    // A fetched circuit of released tracks in any order, repeats allowed, is taken as it is.
    const Circuit odd = {"0004", "0004", "0004", "0004", "0001"};
    auto keeper = std::make_shared<RecordsStandIn>(
        [&](const RecordedRequest&) { return reply(200, posted_draw(7, odd)); });
    EXPECT_EQ(draw_day(keeper->link().get(), 7), odd);
    EXPECT_EQ(keeper->requests().size(), 1u);
}

TEST(CircuitDraw, FailuresAreSentences) {
    const std::string long_body = "<html>" + std::string(300, 'x') + "\n</html>";
    struct Case {
        const char* what;
        RecordsStandIn::Answer answer;
        std::string message;
    };
    const Case cases[] = {
        {"no reply",
         [](const RecordedRequest&) {
             return server::official::RecordsOutcome(common::fail("connection refused"));
         },
         "the records service did not answer the circuit of a day: connection refused"},
        {"status", [](const RecordedRequest&) { return reply(503, "down\nfor now"); },
         "the records service answered 503 to the circuit of a day: down\\nfor now"},
        {"not a circuit", [&](const RecordedRequest&) { return reply(200, long_body); },
         "the circuit of day 9 \"<html>" + std::string(194, 'x') + "\"… does not parse: "},
        {"ratings unreadable",
         [](const RecordedRequest& r) {
             return r.url.ends_with("ratings") ? reply(200, "{\"ratings\": 3}") : reply(404, "");
         },
         "the ratings of the tracks \"{\\\"ratings\\\": 3}\" do not parse: "},
        {"ratings refused",
         [](const RecordedRequest& r) {
             return r.url.ends_with("ratings") ? reply(500, "") : reply(404, "");
         },
         "the records service answered 500 to the ratings of the tracks: "},
        {"post refused",
         [](const RecordedRequest& r) {
             if (r.method == "POST") return reply(401, "who are you");
             return r.url.ends_with("ratings") ? reply(200, "{\"ratings\": []}") : reply(404, "");
         },
         "the records service answered 401 to a draw of the circuit: who are you"},
        {"answer to the post unreadable",
         [](const RecordedRequest& r) {
             if (r.method == "POST") return reply(200, "[]");
             return r.url.ends_with("ratings") ? reply(200, "{\"ratings\": []}") : reply(404, "");
         },
         "the answer to the draw of day 9 \"[]\" does not parse: "},
        {"answer to the post not drivable",
         [](const RecordedRequest& r) {
             if (r.method == "POST")
                 return reply(200, R"({"tracks": ["0001", "nope", "0001", "0001", "0001"]})");
             return r.url.ends_with("ratings") ? reply(200, "{\"ratings\": []}") : reply(404, "");
         },
         "the records service's circuit of day 9 is [\"0001\", \"nope\", \"0001\", \"0001\", \"0001\"], "
         "which this "
         "server cannot drive: track \"nope\" is not a released track"},
        {"body not text", [](const RecordedRequest&) { return reply(200, "\xff\xfe"); },
         "the records service's answer to the circuit of a day could not be read: it is not UTF-8 text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto service = std::make_shared<RecordsStandIn>(c.answer);
        const auto circuit = draw_day(service->link().get(), 9);
        ASSERT_FALSE(circuit.has_value());
        EXPECT_TRUE(circuit.error().message.starts_with(c.message)) << circuit.error().message;
    }
}

// Runs the draws' upkeep until no draw is in flight (a bounded wait).
void settle(Draws& draws, Instant now, std::uint64_t today) {
    ASSERT_TRUE(
        server::testing::step_until([&] { return !draws.in_flight; }, [&] { draws.maintain(now, today); }));
}

TEST(Draws, ANeutralServerDrawsTomorrowInOnePassWithoutALine) {
    LogCapture log;
    const Instant t0 = std::chrono::steady_clock::now();
    auto draws = first_draws(std::nullopt, 100, t0, [](auto) { return true; });
    ASSERT_TRUE(draws.has_value());
    EXPECT_TRUE(log.has("circuit of the day 100: " +
                        fmt::format("{}", fmt::join(game::race::circuit::neutral(100, released()), " "))));
    const auto lines = log.lines().size();
    draws->maintain(t0, 100);
    EXPECT_EQ(draws->circuits.size(), 2u);
    EXPECT_EQ(draws->circuits.at(101), game::race::circuit::neutral(101, released()));
    // At the day change the new tomorrow comes in the first pass; yesterday stays a day.
    draws->maintain(t0, 101);
    draws->maintain(t0, 102);
    EXPECT_EQ(draws->circuits.size(), 3u);
    EXPECT_TRUE(draws->circuits.contains(101) && draws->circuits.contains(102) &&
                draws->circuits.contains(103));
    EXPECT_EQ(log.lines().size(), lines);
}

TEST(Draws, AFailedOfficialDrawIsTriedAgainAMinuteLaterNotSooner) {
    LogCapture log;
    auto service = std::make_shared<RecordsStandIn>([](const RecordedRequest&) {
        return server::official::RecordsOutcome(common::fail("connection refused"));
    });
    const Instant t0 = std::chrono::steady_clock::now();
    Draws draws;
    draws.official = service->link();
    draws.circuits.emplace(50, game::race::circuit::neutral(50, released()));
    draws.next_attempt = t0;

    draws.maintain(t0, 50);
    ASSERT_TRUE(draws.in_flight.has_value());
    EXPECT_EQ(draws.in_flight->day, 51u);
    settle(draws, t0 + 1s, 50);
    EXPECT_TRUE(
        log.has("the circuit of day 51 could not be drawn, trying again in a minute: the records service "
                "did not answer the circuit of a day: connection refused"));
    EXPECT_EQ(service->requests().size(), 1u);

    for (const auto at : {t0 + 2s, t0 + 60s}) {
        draws.maintain(at, 50);
        EXPECT_FALSE(draws.in_flight.has_value());
    }
    draws.maintain(t0 + 61s, 50);
    ASSERT_TRUE(draws.in_flight.has_value());
    settle(draws, t0 + 61s, 50);
    EXPECT_EQ(service->requests().size(), 2u);
    EXPECT_FALSE(draws.circuits.contains(51));
    EXPECT_TRUE(draws.circuits.contains(50));
}

TEST(Draws, StartUpWaitsOutFailuresUntilADrawSucceedsOrTheServerStops) {
    LogCapture log;
    int calls = 0;
    auto service = std::make_shared<RecordsStandIn>([&](const RecordedRequest&) {
        return ++calls < 3 ? reply(502, "")
                           : reply(200, posted_draw(8, game::race::circuit::neutral(8, released())));
    });
    std::vector<std::chrono::seconds> waits;
    const auto draws = first_draws(service->link(), 8, std::chrono::steady_clock::now(), [&](auto span) {
        waits.push_back(span);
        return true;
    });
    ASSERT_TRUE(draws.has_value());
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{60s, 60s}));
    EXPECT_EQ(
        log.count("the circuit of day 8 could not be drawn, trying again in a minute: the records service "
                  "answered 502 to the circuit of a day: "),
        2u);

    // A signal during the wait ends start-up.
    auto down = std::make_shared<RecordsStandIn>([](const RecordedRequest&) { return reply(500, ""); });
    EXPECT_FALSE(first_draws(down->link(), 8, std::chrono::steady_clock::now(), [](auto) {
                     return false;
                 }).has_value());
}

}  // namespace
