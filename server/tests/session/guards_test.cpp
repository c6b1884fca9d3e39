// The guards against misuse: loopback, per-address admissions, the send
// budget of unacknowledged addresses and the cap on lines.

#include <gtest/gtest.h>

#include "server/session/guards.hpp"
#include "server/tests/support/test_server.hpp"

namespace {

using namespace std::chrono_literals;
using game::wire::SocketAddress;
using server::session::AdmissionLog;
using server::session::LineLimiter;
using server::session::SendBudget;

TEST(Guards, LoopbackIsTheWholeOf127AndIpv6One) {
    EXPECT_TRUE(server::session::is_loopback(SocketAddress::v4({127, 0, 0, 1}, 1)));
    EXPECT_TRUE(server::session::is_loopback(SocketAddress::v4({127, 9, 0, 2}, 1)));
    EXPECT_FALSE(server::session::is_loopback(SocketAddress::v4({10, 0, 0, 1}, 1)));
    EXPECT_TRUE(
        server::session::is_loopback(SocketAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1)));
    EXPECT_TRUE(server::session::is_loopback(
        SocketAddress::v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1}, 1)));
    EXPECT_FALSE(server::session::is_loopback(
        SocketAddress::v6({0x20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1)));
}

TEST(Guards, AdmissionsAreCountedPerHostOverTenSeconds) {
    AdmissionLog log;
    const auto t0 = std::chrono::steady_clock::now();
    const auto host = SocketAddress::v4({10, 0, 0, 1}, 1);
    for (std::uint16_t port = 1; port <= 4; ++port) log.note(SocketAddress::v4({10, 0, 0, 1}, port), t0);
    log.note(SocketAddress::v4({10, 0, 0, 2}, 1), t0);
    EXPECT_EQ(log.recent(host, t0 + 9999ms), 4u);
    EXPECT_EQ(log.recent(host, t0 + 10s), 0u);
}

TEST(Guards, AnUnacknowledgedAddressGetsThreeTimesWhatItSent) {
    SendBudget budget;
    budget.received = 100;
    EXPECT_TRUE(budget.spend(250));
    EXPECT_FALSE(budget.spend(51));
    EXPECT_TRUE(budget.spend(50));
    budget.acknowledged = true;
    EXPECT_TRUE(budget.spend(1'000'000));
}

TEST(Guards, LinesOfAKindAreCappedAndTheRestCounted) {
    server::testing::LogCapture log;
    LineLimiter lines;
    const auto t0 = std::chrono::steady_clock::now();
    int written = 0;
    for (int i = 0; i < 50; ++i) written += lines.admit("undecodable datagram from {}: {}", t0) ? 1 : 0;
    EXPECT_EQ(written, 20);
    EXPECT_TRUE(lines.admit("another kind {}", t0));
    lines.report(t0 + 9s);
    EXPECT_FALSE(log.has("were left out"));
    lines.report(t0 + 10s);
    EXPECT_TRUE(log.has("30 more lines like 'undecodable datagram from {}: {}' were left out"));
    EXPECT_TRUE(lines.admit("undecodable datagram from {}: {}", t0 + 10s));
}

// A limiter that goes (a connection closed, a room left, a program ending)
// tells what it left out at once, whether its window has ended or not, and
// one replaced by another tells its own before it takes the other's.
TEST(Guards, LinesLeftOutAreToldWhenTheLimiterGoes) {
    server::testing::LogCapture log;
    const auto t0 = std::chrono::steady_clock::now();
    {
        LineLimiter lines;
        for (int i = 0; i < 25; ++i) lines.admit("a goes {}", t0);
        for (int i = 0; i < 20; ++i) lines.admit("quiet {}", t0);
        LineLimiter replaced;
        for (int i = 0; i < 23; ++i) replaced.admit("b is replaced {}", t0);
        replaced = std::move(lines);
        EXPECT_TRUE(log.has("3 more lines like 'b is replaced {}' were left out"));
        EXPECT_FALSE(log.has("'a goes {}'"));
    }
    EXPECT_EQ(log.count("5 more lines like 'a goes {}' were left out"), 1u);
    EXPECT_FALSE(log.has("'quiet {}'"));
}

}  // namespace
