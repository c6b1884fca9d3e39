#pragma once
// The network conditioner: sits between a socket and the decoding of what
// it receives, and delays, drops, reorders and duplicates the datagrams as
// its profile says, with random numbers from a seed so that a run can be
// repeated. Losses come in bursts: the channel flips between a good and a bad
// state (a Gilbert–Elliott chain). Reordering is only an extra delay that
// lets later datagrams overtake a held-back one.
//
//     NetSim sim(profile, seed);
//     sim.ingest(std::move(bytes), from, received_at);   // for every datagram
//     for (Scheduled& d : sim.pop_due(now)) handle(d.bytes, d.from);
//
// A conditioner belongs to the one thread that receives.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "game/wire/net_sim/net_sim_profile.hpp"
#include "game/wire/net_sim/split_mix64.hpp"
#include "game/wire/socket_address.hpp"

namespace game::wire::net_sim {

using Instant = std::chrono::steady_clock::time_point;

// One datagram waiting to be handled.
struct Scheduled {
    std::vector<std::uint8_t> bytes;
    Instant due;  // when it may be handled
    SocketAddress from;

    bool operator==(const Scheduled&) const = default;
};

// The seed that stands in for 0, which would start SplitMix64 on a dull state.
inline constexpr std::uint64_t ZERO_SEED_REPLACEMENT = 0xDEADBEEFCAFEBABE;

class NetSim {
public:
    NetSim(NetSimProfile profile, std::uint64_t seed);

    // Drops the datagram, or schedules it (and maybe a copy of it).
    void ingest(std::vector<std::uint8_t> bytes, SocketAddress from, Instant arrival);

    // Queues after every datagram due at or before it.
    void insert_sorted(Scheduled datagram);

    // Takes every datagram due at or before `now`, in queue order.
    std::vector<Scheduled> pop_due(Instant now);

    const std::deque<Scheduled>& queue() const { return queue_; }
    const NetSimProfile& profile() const { return profile_; }
    bool bad() const { return bad_; }
    std::uint64_t rng_state() const { return rng_.state; }

private:
    float normal();

    std::deque<Scheduled> queue_;  // ordered by due, ties in insertion order
    std::optional<float> spare_;   // the second of the last pair of normal numbers
    NetSimProfile profile_;
    SplitMix64 rng_;
    bool bad_ = false;
};

}  // namespace game::wire::net_sim
