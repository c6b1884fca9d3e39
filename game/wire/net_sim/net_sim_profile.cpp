#include "game/wire/net_sim/net_sim_profile.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::wire::net_sim {

std::optional<NetSimProfile> NetSimProfile::resolve_overrides(std::optional<std::string_view> name,
                                                              std::optional<float> drop,
                                                              std::optional<float> latency) {
    if (!name && !drop && !latency) return std::nullopt;
    NetSimProfile profile = NET_SIM_PROFILES[0];
    if (name) {
        const auto* found = std::find_if(NET_SIM_PROFILES.begin(), NET_SIM_PROFILES.end(),
                                         [&](const NetSimProfile& p) { return p.name == *name; });
        if (found == NET_SIM_PROFILES.end())
            common::panic(fmt::format(
                "--net-sim: unknown profile '{}'. Valid: lan, internet, wifi, mobile, bad", *name));
        profile = *found;
    }
    if (drop) {
        // A plain coin toss per datagram: no bursts.
        profile.loss_good = *drop;
        profile.loss_bad = *drop;
        profile.p_g_to_b = 0;
        profile.p_b_to_g = 1;
    }
    if (latency) {
        // Beyond this no due time could be told, and an hour's delay tests nothing.
        if (!(std::isfinite(*latency) && *latency <= MAX_LATENCY_MS))
            common::panic(fmt::format("--net-latency-ms: {} is not a delay of at most {} milliseconds",
                                      common::display_f32(*latency), common::display_f32(MAX_LATENCY_MS)));
        profile.rtt_ms = 2 * *latency;
    }
    return profile;
}

std::string debug(const NetSimProfile& p) {
    using common::debug_f32;
    return fmt::format(
        "NetSimProfile {{ name: {}, rtt_ms: {}, jitter_sigma_ms: {}, loss_good: {}, loss_bad: {}, p_g_to_b: "
        "{}, "
        "p_b_to_g: {}, reorder: {}, dup: {} }}",
        common::debug_quoted(p.name), debug_f32(p.rtt_ms), debug_f32(p.jitter_sigma_ms),
        debug_f32(p.loss_good), debug_f32(p.loss_bad), debug_f32(p.p_g_to_b), debug_f32(p.p_b_to_g),
        debug_f32(p.reorder), debug_f32(p.dup));
}

}  // namespace game::wire::net_sim
