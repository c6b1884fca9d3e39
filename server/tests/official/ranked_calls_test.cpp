// The ranked calls over the link: what they send, what they read back and
// the lines a failure leaves.

#include <gtest/gtest.h>

#include "server/identity/ranked_calls.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using server::identity::make_ranked_call;
using server::rooms::RankedAnswer;
using server::rooms::RankedCall;
using server::testing::LogCapture;
using server::testing::RecordsService;
using server::testing::ServiceReply;

TEST(RankedCalls, RatingsAskForTheNamesAndReadEveryDriver) {
    RecordsService service;
    service.set(
        "GET /api/game/ranked/ratings",
        ServiceReply{
            200, R"({"ratings":[{"name":"a","mu":25.5,"sigma":8,"division":"Gold","display":1234,"x":1}]})"});
    const auto answer = make_ranked_call(*service.link(), RankedCall{RankedCall::Ratings{{"a", "b"}}});
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params.at("names"), "a,b");
    EXPECT_EQ(requests[0].authorization, "Bearer " + service.secret());
    ASSERT_TRUE(answer.has_value());
    const auto& ratings = std::get<RankedAnswer::Ratings>(answer->answer).drivers;
    ASSERT_EQ(ratings.size(), 1u);
    EXPECT_EQ(ratings[0], (server::rooms::RatedDriver{"a", 25.5, 8.0, "Gold", 1234}));
}

TEST(RankedCalls, RepliesThatDoNotReadAnswerNothingAndSaySo) {
    RecordsService service;
    LogCapture log;
    service.set(
        "GET /api/game/ranked/ratings",
        ServiceReply{200, R"({"ratings":[{"name":"a","mu":1,"sigma":1,"division":"G","display":12.5}]})"});
    service.set("POST /api/game/ranked/result", ServiceReply{200, "{}"});
    service.set("POST /api/game/ranked/start", ServiceReply{500, "no"});
    const auto link = service.link();

    EXPECT_FALSE(make_ranked_call(*link, RankedCall{RankedCall::Ratings{{"a", "b"}}}).has_value());
    EXPECT_TRUE(log.has("cannot read the ranked ratings of a, b: the ratings \"{\\\"ratings\\\""));
    EXPECT_FALSE(make_ranked_call(*link, RankedCall{RankedCall::Result{"m1-1", {{"a", 0}}}}).has_value());
    EXPECT_TRUE(
        log.has("cannot tell the records service match m1-1 is over: the match's result \"{}\" does not "
                "parse: missing field `changes`"));
    EXPECT_FALSE(make_ranked_call(*link, RankedCall{RankedCall::Start{"m1-1", {"a", "b"}}}).has_value());
    EXPECT_TRUE(
        log.has("cannot tell the records service match m1-1 began: the records service answered 500 to a "
                "match's start: no"));
}

TEST(RankedCalls, ResultAndStartSendTheirBodies) {
    RecordsService service;
    const std::string changes =
        R"({"changes":[{"name":"c","before":{"name":"c","mu":1,"sigma":2,"division":"A","display":10},)"
        R"("after":{"name":"c","mu":1.5,"sigma":1.5,"division":"B","display":12}}]})";
    service.set("POST /api/game/ranked/result", ServiceReply{200, changes});
    const auto link = service.link();
    const auto answer =
        make_ranked_call(*link, RankedCall{RankedCall::Result{"m1-1", {{"a", 0}, {"b", 0}, {"c", 2}}}});
    EXPECT_FALSE(make_ranked_call(*link, RankedCall{RankedCall::Start{"m1-1", {"a", "b"}}}).has_value());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        requests[0].body,
        R"({"match_key":"m1-1","placed":[{"name":"a","rank":0},{"name":"b","rank":0},{"name":"c","rank":2}]})");
    EXPECT_EQ(requests[1].body, R"({"drivers":["a","b"],"match_key":"m1-1"})");
    for (const auto& r : requests) EXPECT_EQ(r.authorization, "Bearer " + service.secret());
    ASSERT_TRUE(answer.has_value());
    const auto& result = std::get<RankedAnswer::Result>(answer->answer);
    EXPECT_EQ(result.match_key, "m1-1");
    ASSERT_EQ(result.changes.size(), 1u);
    EXPECT_EQ(result.changes[0].after.display, 12);
    EXPECT_EQ(result.changes[0].after.division, "B");
}

}  // namespace
