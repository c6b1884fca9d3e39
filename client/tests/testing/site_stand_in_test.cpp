// The site stand-in's routes as tests script them: replies in order with the
// last repeated, a 404 for a route nobody scripted, and an answerer that
// reads the request itself, in place of any script of its route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/https/https.hpp"
#include "client/testing/site_stand_in.hpp"

namespace client::testing {
namespace {

struct Asked {
    std::uint16_t status;
    std::string body;
};

Asked ask(ServiceStandIn& service, const std::string& method, const std::string& target,
          const std::string& body = "") {
    const auto outcome = https::perform(method, service.base() + target, std::nullopt, "text/plain",
                                        https::Bytes(body.begin(), body.end()), 10);
    if (!outcome) return {0, outcome.error()};
    return {outcome->status, std::string(outcome->text())};
}

TEST(SiteStandIn, RoutesAnswerTheirScriptsOrTheirAnswerer) {
    ServiceStandIn service;
    service.script("GET", "/a", {{.body = "one"}, {.body = "two"}});
    service.script("GET", "/b", {{.status = 500, .body = "scripted"}});
    // The answerer sees the whole target and the body, and wins over the
    // route's script.
    service.answer("GET", "/b", [](const Received& r) { return Reply{.body = "asked for " + r.target}; });
    service.answer("POST", "/c",
                   [](const Received& r) { return Reply{.status = 201, .body = r.body + "!"}; });

    struct Case {
        const char* method;
        const char* target;
        const char* body;
        Asked wanted;
    };
    const std::vector<Case> cases{
        {"GET", "/a", "", {200, "one"}},
        {"GET", "/a?x=1", "", {200, "two"}},
        {"GET", "/a", "", {200, "two"}},
        {"GET", "/b?sha=ab&track=0001", "", {200, "asked for /b?sha=ab&track=0001"}},
        {"POST", "/c", "run", {201, "run!"}},
        {"GET", "/c", "", {404, R"({"error":"no such route"})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        const Asked got = ask(service, c.method, c.target, c.body);
        EXPECT_EQ(got.status, c.wanted.status) << got.body;
        EXPECT_EQ(got.body, c.wanted.body);
    }
    // Answered requests are logged like scripted ones.
    EXPECT_EQ(service.count("GET", "/b"), 1u);
    EXPECT_EQ(service.count("POST", "/c"), 1u);
    EXPECT_EQ(service.log().size(), cases.size());
}

}  // namespace
}  // namespace client::testing
