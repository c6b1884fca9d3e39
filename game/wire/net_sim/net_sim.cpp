#include "game/wire/net_sim/net_sim.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numeric.hpp"

namespace game::wire::net_sim {
namespace {

// Single-precision logarithm, sine and cosine, each the double result
// rounded once to a float: the correctly rounded float wherever the double
// routine is within half a float step, which is everywhere in practice. So a
// seed gives the same delays wherever the game runs, and the committed
// sequences in the tests hold.
float ln(float x) {
    return static_cast<float>(std::log(static_cast<double>(x)));
}
float sin(float x) {
    return static_cast<float>(std::sin(static_cast<double>(x)));
}
float cos(float x) {
    return static_cast<float>(std::cos(static_cast<double>(x)));
}

// A delay in seconds as a span of whole nanoseconds, to the nearest. A float
// times 10^9 is exact in a double (24 significant bits times 5^9, 21 bits,
// times a power of two), so only the final rounding rounds.
std::chrono::nanoseconds span(float seconds) {
    const double nanoseconds = std::round(static_cast<double>(seconds) * 1e9);
    return std::chrono::nanoseconds(common::saturating_cast<std::int64_t>(nanoseconds));
}

}  // namespace

NetSim::NetSim(NetSimProfile profile, std::uint64_t seed)
    : profile_(profile), rng_{seed == 0 ? ZERO_SEED_REPLACEMENT : seed} {}

float NetSim::normal() {
    // Box–Muller: one pair of uniform numbers gives two normal ones.
    if (spare_) {
        const float value = *spare_;
        spare_.reset();
        return value;
    }
    float u_a = 0;
    while (u_a == 0) u_a = rng_.uniform();
    const float u_b = rng_.uniform();
    const float r = std::sqrt(ln(u_a) * -2.0f);
    const float theta = u_b * 6.2831855f;
    spare_ = r * cos(theta);
    return r * sin(theta);
}

void NetSim::ingest(std::vector<std::uint8_t> bytes, SocketAddress from, Instant arrival) {
    const float sigma = profile_.jitter_sigma_ms;
    const float u1 = rng_.uniform();
    const float u2 = rng_.uniform();
    const bool was_bad = bad_;
    if ((was_bad ? profile_.p_b_to_g : profile_.p_g_to_b) > u2) bad_ = !bad_;
    // The loss follows the state the datagram met, before any switch.
    if ((was_bad ? profile_.loss_bad : profile_.loss_good) > u1) return;

    const float g1 = normal();
    float delay_ms = std::fabs(g1 * sigma) + std::fmax(profile_.rtt_ms * 0.5f, 0.0f);
    const float u3 = rng_.uniform();
    if (profile_.reorder > u3) {
        const float g2 = normal();
        delay_ms += std::fabs(2.0f * (g2 * sigma));
    }
    const Instant due = arrival + span(delay_ms * 0.001f);

    const float u4 = rng_.uniform();
    if (profile_.dup > u4) {
        const float g3 = normal();
        // The copy goes in first, so on a tie it leaves first.
        insert_sorted(Scheduled{bytes, due + span(std::fabs(sigma * g3) * 0.001f), from});
    }
    insert_sorted(Scheduled{std::move(bytes), due, from});
}

void NetSim::insert_sorted(Scheduled datagram) {
    const auto after =
        std::upper_bound(queue_.begin(), queue_.end(), datagram.due,
                         [](Instant due, const Scheduled& queued) { return due < queued.due; });
    queue_.insert(after, std::move(datagram));
}

std::vector<Scheduled> NetSim::pop_due(Instant now) {
    std::vector<Scheduled> due;
    while (!queue_.empty() && queue_.front().due <= now) {
        due.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    return due;
}

}  // namespace game::wire::net_sim
