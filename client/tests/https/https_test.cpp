// The HTTPS call layer against the site stand-in on loopback.
#include <gtest/gtest.h>

#include "client/https/https.hpp"
#include "client/tests/account/support/account_fixture.hpp"

namespace client::https {
namespace {

using account::test_support::AccountTest;
using testing::Reply;

// Waits for a call's outcome, ten seconds at most.
Outcome await(Call& call) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (auto o = call.poll()) return std::move(*o);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no outcome within 10 s";
    return std::unexpected(std::string("no outcome"));
}

using HttpsTest = AccountTest;

TEST_F(HttpsTest, EveryStatusIsAnAnswerAndRetryAfterIsReadFromTheFirstHeader) {
    struct Case {
        int status;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<double> retry_after;
    };
    const std::vector<Case> cases = {
        {404, {}, std::nullopt},
        {503, {{"Retry-After", "  12 "}}, 12.0},
        {503, {{"Retry-After", "1.5"}}, 1.5},
        {503, {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}}, std::nullopt},
        {429, {{"Retry-After", "7"}, {"Retry-After", "99"}}, 7.0},
        {302, {{"Location", "https://elsewhere.test/"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        site.website().script("GET", "/x",
                              {Reply{.status = c.status, .body = R"({"error":"e"})", .headers = c.headers}});
        Call call = send("GET", site.website().base() + "/x", std::nullopt, "", {}, 30);
        const Outcome o = await(call);
        ASSERT_TRUE(o) << o.error();
        EXPECT_EQ(o->status, c.status);
        EXPECT_EQ(o->text(), R"({"error":"e"})");
        EXPECT_EQ(o->retry_after, c.retry_after) << c.status;
        // A call delivers once.
        EXPECT_FALSE(call.poll());
    }
}

TEST_F(HttpsTest, GetCarriesNoBodyPostCarriesItsTypeAndTheTokenGoesAsBearer) {
    site.website().script("GET", "/g", {Reply{.body = "{}"}});
    site.website().script("POST", "/p", {Reply{.body = "{}"}});
    Call get = send("GET", site.website().base() + "/g", std::string(account::test_support::TOKEN),
                    "text/plain", bytes_of("ignored"), 30);
    ASSERT_TRUE(await(get));
    Call post =
        send("POST", site.website().base() + "/p", std::nullopt, "application/x-www-form-urlencoded", {}, 30);
    ASSERT_TRUE(await(post));
    const auto got = site.website().log();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].authorization, "Bearer tok-7f3a");
    EXPECT_FALSE(got[0].content_type);
    EXPECT_EQ(got[0].body, "");
    EXPECT_FALSE(got[1].authorization);
    EXPECT_EQ(got[1].content_type, "application/x-www-form-urlencoded");
    EXPECT_EQ(got[1].body, "");
}

TEST_F(HttpsTest, FailuresWithoutAWholeReplyAreErrorTexts) {
    const std::string base = site.website().base();
    site.website().script("GET", "/big", {Reply{.oversized = (std::size_t{32} << 20) + 1}});
    site.website().script("GET", "/big-chunked",
                          {Reply{.oversized = (std::size_t{32} << 20) + 1, .chunked = true}});
    site.website().script("GET", "/cut", {Reply{.body = R"({"username":"Ann"})", .cut = true}});
    site.website().script("GET", "/hang", {Reply{.hang = true}});
    struct Case {
        std::string url;
        std::uint64_t timeout;
        std::string starts;  // the whole text when `whole`
        bool whole;
    };
    const std::vector<Case> cases = {
        {base + "/big", 30, "GET " + base + "/big: the reply is larger than 32 MiB", true},
        {base + "/big-chunked", 30, "GET " + base + "/big-chunked: the reply is larger than 32 MiB", true},
        {base + "/cut", 30, "GET " + base + "/cut: ", false},
        {base + "/hang", 1, "GET " + base + "/hang: ", false},
        {"http://example.invalid/api/game/me", 30,
         "GET http://example.invalid/api/game/me: plain http is refused away from this machine", true},
        {"http://10.0.0.1:8080/x", 30,
         "GET http://10.0.0.1:8080/x: plain http is refused away from this machine", true},
        {"http://127.0.0.1:1/x", 30, "GET http://127.0.0.1:1/x: ", false},
        // TLS towards a server that speaks none: no answer, never a plain fallback.
        {"https" + base.substr(4) + "/cut", 5, "GET https" + base.substr(4) + "/cut: ", false},
        {"ftp://127.0.0.1/x", 30, "GET ftp://127.0.0.1/x: ", false},
    };
    for (const Case& c : cases) {
        Call call = send("GET", c.url, std::nullopt, "", {}, c.timeout);
        const Outcome o = await(call);
        ASSERT_FALSE(o) << c.url << " answered " << o->status;
        if (c.whole) {
            EXPECT_EQ(o.error(), c.starts);
        } else {
            EXPECT_TRUE(o.error().starts_with(c.starts)) << o.error();
            EXPECT_GT(o.error().size(), c.starts.size()) << o.error();
        }
    }
}

TEST_F(HttpsTest, DroppingACallNeitherWaitsNorDisturbsTheNext) {
    site.website().script("GET", "/hang", {Reply{.hang = true}});
    site.website().script("GET", "/ok", {Reply{.body = "{}"}});
    { Call dropped = send("GET", site.website().base() + "/hang", std::nullopt, "", {}, 30); }
    Call next = send("GET", site.website().base() + "/ok", std::nullopt, "", {}, 30);
    const Outcome o = await(next);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->status, 200);
}

TEST(AnswerError, TheErrorReplyOrTheStatus) {
    struct Case {
        std::uint16_t status;
        std::string body;
        std::string said;
    };
    const std::vector<Case> cases = {
        {400, R"({"error":"bad track","hint":1})", "bad track"},
        {503, R"( ["busy"] )", "busy"},
        {403, R"({"error":""})", ""},
        {500, "<html><body>Internal Server Error</body></html>", "the server answered 500"},
        {502, R"({"error":"a","error":"b"})", "the server answered 502"},
        {502, R"({"message":"no"})", "the server answered 502"},
        {502, R"({"error":5})", "the server answered 502"},
        {502, R"(["a","b"])", "the server answered 502"},
        {502, R"({"error":"a"} x)", "the server answered 502"},
        {502, "", "the server answered 502"},
    };
    for (const Case& c : cases) {
        const Answer a{c.status, bytes_of(c.body), std::nullopt};
        EXPECT_EQ(a.error(), c.said) << c.body;
    }
}

TEST(FormEncode, KeepsTheUnreservedBytesAndEncodesEveryOther) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b&c=d/\xC3\xA9", "a%20b%26c%3Dd%2F%C3%A9"}, {"A-z_0.9~", "A-z_0.9~"}, {"", ""},
        {"Ann Lee&x=1", "Ann%20Lee%26x%3D1"},           {"+%?#", "%2B%25%3F%23"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(form_encode(text), encoded);
}

TEST(PlainHttp, OnlyThisMachineMaySpeakIt) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"http://127.0.0.1:8080/x", false},    {"http://localhost/x", false},
        {"http://[::1]:9/x", false},           {"https://velarkin.net/api", false},
        {"http://velarkin.net/api", true},     {"HTTP://velarkin.net", true},
        {"http://127.0.0.1.evil.test/", true}, {"http://user@10.1.1.1/", true},
    };
    for (const auto& [url, away] : cases) EXPECT_EQ(plain_http_away(url), away) << url;
}

}  // namespace
}  // namespace client::https
