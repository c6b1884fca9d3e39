#pragma once
// How a network conditioner spoils a perfect local network: the delay, the
// jitter, the bursts of loss, the reordering and the duplicates of one of
// five named kinds of network, optionally overridden from the command line.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace game::wire::net_sim {

struct NetSimProfile {
    std::string_view name;
    float rtt_ms = 0;           // a datagram's base delay is half of it
    float jitter_sigma_ms = 0;  // scale of the random delay added to every datagram
    float loss_good = 0;        // loss probability while the channel is good
    float loss_bad = 0;         // ... and while it is bad
    float p_g_to_b = 0;         // per datagram: the channel turns bad
    float p_b_to_g = 0;         // per datagram: the channel turns good again
    float reorder = 0;          // a datagram is held back so that later ones overtake it
    float dup = 0;              // a datagram is delivered twice

    bool operator==(const NetSimProfile&) const = default;

    // The profile `--net-sim`, `--net-drop` and `--net-latency-ms` ask for, or
    // none when none of them is given. An unknown name, or a latency that is
    // not a number of milliseconds up to MAX_LATENCY_MS, stops the program.
    static std::optional<NetSimProfile> resolve_overrides(std::optional<std::string_view> name,
                                                          std::optional<float> drop,
                                                          std::optional<float> latency);
};

inline constexpr std::array<NetSimProfile, 5> NET_SIM_PROFILES = {{
    {"lan", 2, 0.2f, 0, 0, 0, 1, 0, 0},
    {"internet", 40, 3, 0.001f, 0.15f, 0.003f, 0.25f, 0.002f, 0},
    {"wifi", 70, 12, 0.003f, 0.25f, 0.008f, 0.22f, 0.008f, 0.001f},
    {"mobile", 90, 30, 0.01f, 0.4f, 0.015f, 0.18f, 0.015f, 0.002f},
    {"bad", 140, 50, 0.03f, 0.5f, 0.04f, 0.15f, 0.02f, 0.003f},
}};

// The longest one-way delay a latency override may ask for: an hour.
inline constexpr float MAX_LATENCY_MS = 3'600'000;

// `NetSimProfile { name: "lan", rtt_ms: 2.0, … }`, as the server's start-up line shows it.
std::string debug(const NetSimProfile& profile);

}  // namespace game::wire::net_sim
