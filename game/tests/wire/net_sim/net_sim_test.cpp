#include "game/wire/net_sim/net_sim.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/tests/race/panic_message.hpp"

namespace {

using namespace game::wire::net_sim;
using game::race::test_support::panic_message;
using game::wire::SocketAddress;
using std::chrono::nanoseconds;

const SocketAddress peer = SocketAddress::v4({127, 0, 0, 1}, 5000);
const Instant epoch{};

std::vector<std::uint8_t> numbered(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
}

std::uint32_t number_of(const std::vector<std::uint8_t>& bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
}

const NetSimProfile& named(std::string_view name) {
    for (const NetSimProfile& p : NET_SIM_PROFILES)
        if (p.name == name) return p;
    throw std::out_of_range("no such profile");
}

// The state SplitMix64 reaches from `seed` after `draws` draws.
std::uint64_t after_draws(std::uint64_t seed, std::uint64_t draws) {
    return seed + draws * 0x9e3779b97f4a7c15;
}

TEST(NetSimProfile, ResolvesANameAndTheOverrides) {
    EXPECT_EQ(NetSimProfile::resolve_overrides(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
    for (const char* name : {"lan", "internet", "wifi", "mobile", "bad"})
        EXPECT_EQ(NetSimProfile::resolve_overrides(name, std::nullopt, std::nullopt), named(name));
    EXPECT_EQ(debug(named("wifi")),
              "NetSimProfile { name: \"wifi\", rtt_ms: 70.0, jitter_sigma_ms: 12.0, loss_good: 0.003, "
              "loss_bad: 0.25, "
              "p_g_to_b: 0.008, p_b_to_g: 0.22, reorder: 0.008, dup: 0.001 }");

    // A drop alone: the lan profile with a plain coin toss for loss.
    NetSimProfile coin = named("lan");
    coin.loss_good = coin.loss_bad = 0.25f;
    coin.p_g_to_b = 0;
    coin.p_b_to_g = 1;
    EXPECT_EQ(NetSimProfile::resolve_overrides(std::nullopt, 0.25f, std::nullopt), coin);

    // A latency is the one-way delay; the rest stays the named profile's.
    NetSimProfile slow_bad = named("bad");
    slow_bad.rtt_ms = 50;
    slow_bad.loss_good = slow_bad.loss_bad = 0.1f;
    slow_bad.p_g_to_b = 0;
    slow_bad.p_b_to_g = 1;
    EXPECT_EQ(NetSimProfile::resolve_overrides("bad", 0.1f, 25.0f), slow_bad);
    EXPECT_EQ(NetSimProfile::resolve_overrides(std::nullopt, std::nullopt, 25.0f)->rtt_ms, 50);
}

TEST(NetSimProfile, StopsOnAnUnknownNameOrALatencyNoDueTimeCouldHold) {
    const auto resolve = [](std::optional<std::string_view> name, std::optional<float> latency) {
        return panic_message([&] { NetSimProfile::resolve_overrides(name, std::nullopt, latency); });
    };
    EXPECT_EQ(resolve("LAN", std::nullopt),
              "--net-sim: unknown profile 'LAN'. Valid: lan, internet, wifi, mobile, bad");
    EXPECT_EQ(resolve("", std::nullopt),
              "--net-sim: unknown profile ''. Valid: lan, internet, wifi, mobile, bad");
    const std::string limit = " is not a delay of at most 3600000 milliseconds";
    EXPECT_EQ(resolve(std::nullopt, std::numeric_limits<float>::infinity()), "--net-latency-ms: inf" + limit);
    EXPECT_EQ(resolve(std::nullopt, std::nanf("")), "--net-latency-ms: NaN" + limit);
    EXPECT_EQ(resolve(std::nullopt, 3'600'001.0f), "--net-latency-ms: 3600001" + limit);
    EXPECT_EQ(resolve("lan", MAX_LATENCY_MS), "<no panic>");
}

TEST(NetSim, SeedZeroStandsForTheReplacementSeed) {
    NetSim zero(named("bad"), 0), replacement(named("bad"), ZERO_SEED_REPLACEMENT), other(named("bad"), 1);
    EXPECT_EQ(zero.rng_state(), ZERO_SEED_REPLACEMENT);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Instant arrival = epoch + std::chrono::milliseconds(i);
        zero.ingest(numbered(i), peer, arrival);
        replacement.ingest(numbered(i), peer, arrival);
        other.ingest(numbered(i), peer, arrival);
    }
    EXPECT_EQ(zero.queue(), replacement.queue());
    EXPECT_EQ(zero.rng_state(), replacement.rng_state());
    EXPECT_NE(zero.queue(), other.queue());
}

TEST(NetSim, OnALanEveryDatagramComesOneMillisecondAndALittleJitterLate) {
    NetSim sim(named("lan"), 7);
    for (std::uint32_t i = 0; i < 2000; ++i)
        sim.ingest(numbered(i), peer, epoch + std::chrono::microseconds(500 * i));
    ASSERT_EQ(sim.queue().size(), 2000u);  // none lost, none duplicated
    for (const Scheduled& d : sim.queue()) {
        const nanoseconds late = d.due - (epoch + std::chrono::microseconds(500 * number_of(d.bytes)));
        EXPECT_GE(late, nanoseconds(1'000'000));
        // A normal number from 24-bit uniforms stays below 5.8 in size.
        EXPECT_LE(late, nanoseconds(1'000'000 + 5'800 * 200));
        EXPECT_EQ(d.from, peer);
    }
    EXPECT_FALSE(sim.bad());
}

TEST(NetSim, DrawsTwoNumbersForALostDatagramAndFourPlusItsNormalsOtherwise) {
    NetSimProfile lossy = named("lan");
    lossy.loss_good = 1;
    NetSim lost(lossy, 99);
    lost.ingest(numbered(1), peer, epoch);
    EXPECT_TRUE(lost.queue().empty());
    EXPECT_EQ(lost.rng_state(), after_draws(99, 2));

    // u1, u2, a pair of uniforms for two normals, u3, u4; then the held
    // normal serves the second datagram.
    NetSim kept(named("lan"), 99);
    kept.ingest(numbered(1), peer, epoch);
    EXPECT_EQ(kept.rng_state(), after_draws(99, 6));
    kept.ingest(numbered(2), peer, epoch);
    EXPECT_EQ(kept.rng_state(), after_draws(99, 10));
    kept.ingest(numbered(3), peer, epoch);
    EXPECT_EQ(kept.rng_state(), after_draws(99, 16));

    // Held back and duplicated: each asks for one normal more.
    NetSimProfile everything = named("lan");
    everything.reorder = 1;
    everything.dup = 1;
    NetSim both(everything, 99);
    both.ingest(numbered(1), peer, epoch);
    EXPECT_EQ(both.rng_state(), after_draws(99, 8));  // g1 and g2 are a pair; g3 needs another
    EXPECT_EQ(both.queue().size(), 2u);
}

TEST(NetSim, ReleasesByDueTimeAndTiesInTheOrderTheyCame) {
    NetSim sim(named("lan"), 1);
    const auto at = [](int ms) { return epoch + std::chrono::milliseconds(ms); };
    for (auto [n, ms] : {std::pair{1, 30}, {2, 10}, {3, 30}, {4, 20}, {5, 10}})
        sim.insert_sorted(Scheduled{numbered(n), at(ms), peer});
    const auto numbers = [](const std::vector<Scheduled>& ds) {
        std::vector<std::uint32_t> out;
        for (const Scheduled& d : ds) out.push_back(number_of(d.bytes));
        return out;
    };
    EXPECT_EQ(numbers(sim.pop_due(at(9))), std::vector<std::uint32_t>{});
    EXPECT_EQ(numbers(sim.pop_due(at(10))), (std::vector<std::uint32_t>{2, 5}));
    EXPECT_EQ(numbers(sim.pop_due(at(29))), (std::vector<std::uint32_t>{4}));
    EXPECT_EQ(numbers(sim.pop_due(at(1000))), (std::vector<std::uint32_t>{1, 3}));
    EXPECT_TRUE(sim.queue().empty());

    // With no jitter a copy is due with its original, and goes first.
    NetSimProfile steady = named("lan");
    steady.jitter_sigma_ms = 0;
    steady.dup = 1;
    NetSim copies(steady, 1);
    copies.ingest(numbered(7), peer, epoch);
    const std::vector<Scheduled> out = copies.pop_due(epoch + std::chrono::milliseconds(1));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[0].due, epoch + std::chrono::milliseconds(1));
}

// The fixture holds what a second implementation (reference.py, beside it)
// computes for the "bad" profile with seed 42: 2000 datagrams, one every
// 2 ms; per datagram "lost", or its due time in nanoseconds after the first
// arrival, and "dup" with the copy's due time. Any change to the random
// stream, the order of draws or the arithmetic shows up here.
TEST(NetSim, FollowsTheCommittedSequenceForAFixedSeed) {
    std::ifstream file(std::string(VELARKIN_SOURCE_DIR) + "/game/tests/wire/net_sim/bad_seed_42.txt");
    ASSERT_TRUE(file) << "fixture missing";
    std::vector<std::string> expected;
    for (std::string line; std::getline(file, line);) expected.push_back(line);
    ASSERT_EQ(expected.size(), 2000u);

    NetSim sim(named("bad"), 42);
    for (std::uint32_t i = 0; i < 2000; ++i)
        sim.ingest(numbered(i), peer, epoch + std::chrono::milliseconds(2 * i));
    std::map<std::uint32_t, std::vector<std::int64_t>> dues;
    Instant previous = epoch;
    for (const Scheduled& d : sim.queue()) {
        EXPECT_GE(d.due, previous);
        previous = d.due;
        dues[number_of(d.bytes)].push_back((d.due - epoch).count());
    }
    for (std::uint32_t i = 0; i < 2000; ++i) {
        std::ostringstream line;
        line << i;
        const auto& found = dues[i];
        if (found.empty()) line << " lost";
        if (!found.empty()) line << ' ' << std::min(found.front(), found.back());
        if (found.size() == 2) line << " dup " << std::max(found.front(), found.back());
        ASSERT_EQ(line.str(), expected[i]);
    }
}

}  // namespace
