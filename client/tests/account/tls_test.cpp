// The HTTPS layer's certificate checks against the site stand-in speaking
// TLS with certificates of an authority made for this run.
#include <gtest/gtest.h>

#include <array>

#include "client/account/token_file.hpp"
#include "client/https/https.hpp"
#include "client/testing/test_authority.hpp"
#include "client/tests/account/support/account_fixture.hpp"

namespace client::account {
namespace {

using testing::Certificate;
using testing::LeafSpec;
using testing::Reply;
using testing::ServiceStandIn;
using testing::SiteStandIn;
using testing::TestAuthority;

class TlsTest : public test_support::AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        https::set_test_ca_file(authority.ca_file().string());
    }
    void TearDown() override {
        https::set_test_ca_file(std::nullopt);
        AccountTest::TearDown();
    }

    Account make_secure(std::optional<std::string> token = std::string(test_support::TOKEN)) {
        return Account(secure.website().base(), secure.records().base(), std::move(token), folder);
    }

    TestAuthority authority;
    SiteStandIn secure{authority};
};

// The whole body of a stream, or its error.
std::expected<std::size_t, std::string> drain(https::BodyStream& stream) {
    std::array<std::uint8_t, 64 * 1024> piece{};
    std::size_t total = 0;
    // Bounded by the stream's own time-out; the count only guards the loop.
    for (int i = 0; i < 100000; ++i) {
        auto got = stream.read(piece);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return total;
        total += *got;
    }
    return std::unexpected(std::string("the body did not end"));
}

TEST_F(TlsTest, WithTheRunsAuthorityTrustedEveryKindOfCallGoesThrough) {
    ASSERT_TRUE(secure.website().base().starts_with("https://127.0.0.1:"));
    ASSERT_TRUE(secure.records().base().starts_with("https://127.0.0.1:"));

    // The saved sign-in is confirmed over TLS, the token in its header.
    secure.records().script("GET", "/api/game/me", {Reply{.body = R"({"username":"Ann"})"}});
    save_token(folder, std::string(test_support::TOKEN));
    Account a = make_secure(load_token(folder));
    a.check();
    pump_until(a, 0, [](const Account& acc, auto&) { return !acc.me_call; });
    EXPECT_EQ(a.status, Status(status::SignedIn{"Ann"}));
    EXPECT_TRUE(log.has("signed in as Ann"));
    ASSERT_EQ(secure.records().log().size(), 1u);
    EXPECT_EQ(secure.records().log()[0].authorization, "Bearer tok-7f3a");

    // A form post carries its body through.
    secure.website().script("POST", "/p", {Reply{.status = 201, .body = R"({"ok":true})"}});
    const https::Outcome posted =
        https::perform("POST", secure.website().base() + "/p", std::nullopt,
                       "application/x-www-form-urlencoded", https::bytes_of("a=1&b=2"), 30);
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(posted->status, 201);
    EXPECT_EQ(posted->text(), R"({"ok":true})");
    ASSERT_EQ(secure.website().log().size(), 1u);
    EXPECT_EQ(secure.website().log()[0].body, "a=1&b=2");

    // A download streams whole, with and without a length.
    for (const bool chunked : {false, true}) {
        const std::size_t size = (std::size_t{3} << 20) + 17;
        secure.website().script("GET", "/file", {Reply{.oversized = size, .chunked = chunked}});
        auto stream = https::BodyStream::open(secure.website().base() + "/file", 30);
        ASSERT_TRUE(stream) << stream.error();
        EXPECT_EQ(stream->status(), 200);
        const auto read = drain(*stream);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, size) << "chunked " << chunked;
    }
}

TEST_F(TlsTest, ACertificateTheLayerCannotTrustIsRefusedAndNothingGoesAgainAsPlainHttp) {
    TestAuthority stranger;
    struct Case {
        std::string name;
        Certificate served;
        bool trust_ours;    // else the system's store alone
        std::string cause;  // in the error, after "GET {url}: "
    };
    const std::vector<Case> cases = {
        {"our authority untrusted", authority.issue(), false, "certificate"},
        {"another authority's certificate", stranger.issue(), true, "certificate"},
        {"another host's name", authority.issue(LeafSpec{.alt_names = "DNS:elsewhere.test"}), true,
         "'127.0.0.1'"},
        {"a name but not the address", authority.issue(LeafSpec{.alt_names = "DNS:localhost"}), true,
         "'127.0.0.1'"},
        {"expired", authority.issue(LeafSpec{.valid_from_secs = -7200, .valid_until_secs = -3600}), true,
         "expired"},
        {"not yet valid", authority.issue(LeafSpec{.valid_from_secs = 3600, .valid_until_secs = 7200}), true,
         "not yet valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        https::set_test_ca_file(c.trust_ours ? std::optional(authority.ca_file().string()) : std::nullopt);
        ServiceStandIn service(c.served);
        service.script("GET", "/api/game/me", {Reply{.body = R"({"username":"Ann"})"}});
        const std::string url = service.base() + "/api/game/me";
        const std::string head = "GET " + url + ": ";

        const https::Outcome called =
            https::perform("GET", url, std::string(test_support::TOKEN), "", {}, 10);
        ASSERT_FALSE(called) << "answered " << called->status;
        EXPECT_TRUE(called.error().starts_with(head)) << called.error();
        EXPECT_NE(called.error().find(c.cause, head.size()), std::string::npos) << called.error();

        const auto streamed = https::BodyStream::open(url, 10);
        ASSERT_FALSE(streamed);
        EXPECT_TRUE(streamed.error().starts_with(head)) << streamed.error();
        EXPECT_NE(streamed.error().find(c.cause, head.size()), std::string::npos) << streamed.error();

        // Each refusal ended on its one connection: the second could only be
        // refused once the server had taken it, so a plain retry of the
        // first would have been counted before it.
        EXPECT_EQ(service.connections(), 2u);
        EXPECT_TRUE(service.log().empty());
    }
}

TEST_F(TlsTest, AnUntrustedServerReadsToThePlayerAsOneThatCannotBeReached) {
    https::set_test_ca_file(std::nullopt);
    secure.records().script("GET", "/api/game/me", {Reply{.body = R"({"username":"Ann"})"}});
    save_token(folder, std::string(test_support::TOKEN));
    Account a = make_secure(load_token(folder));
    a.check();
    pump_until(a, 0, [](const Account& acc, auto&) { return acc.me_call && acc.next_check == 15; });
    pump_until(a, 1, [](const Account& acc, auto&) { return !acc.me_call; });
    EXPECT_EQ(a.status, Status(status::Failed{"cannot reach the Velarkin server"}));
    EXPECT_TRUE(
        log.has("cannot reach the records service: GET " + secure.records().base() + "/api/game/me: "));
    // The sign-in is kept for when the server can be trusted again.
    EXPECT_EQ(load_token(folder), std::optional<std::string>(test_support::TOKEN));
    EXPECT_TRUE(secure.records().log().empty());
}

}  // namespace
}  // namespace client::account
