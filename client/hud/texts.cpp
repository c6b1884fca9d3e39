#include "client/hud/texts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "game/race/clock.hpp"

namespace client::hud {

std::string format_running(std::uint64_t t) {
    return fmt::format("{}:{:02}.{}", t / 600000, (t / 10000) % 60, (t % 10000) / 1000);
}

std::string loading_dots(float seconds) {
    const float steps = seconds / 0.35f;
    std::uint64_t k = 0;
    if (steps >= 18446744073709551615.0f)
        k = std::numeric_limits<std::uint64_t>::max();
    else if (steps > 0.0f)
        k = std::uint64_t(steps);
    k %= 4;
    return fmt::format("Loading{:<3}", std::string(k, '.'));
}

std::uint64_t count_left(std::uint64_t tick, float wait_seconds) {
    const double rate = double(game::race::clock::current().rate);
    const double wanted = std::round(double(std::max(wait_seconds, 0.0f)) * rate * 200.0);
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t wait = 0;
    if (wanted >= 18446744073709551615.0)
        wait = most;
    else if (wanted > 0.0)
        wait = std::uint64_t(wanted);
    const std::uint64_t countdown = tick <= 240 ? 240 - tick : 0;
    const std::uint64_t total = wait > most - countdown ? most : wait + countdown;
    return total / 200 + (total % 200 != 0 ? 1 : 0);
}

std::optional<std::string> award_headline(const Award& award) {
    if (award.world_rank == 1u) return "WORLD RECORD";
    switch (award.medal) {
        case 1:
            return "BRONZE MEDAL";
        case 2:
            return "SILVER MEDAL";
        case 3:
            return "GOLD MEDAL";
        case 4:
            return "AUTHOR MEDAL";
        default:
            return std::nullopt;
    }
}

}  // namespace client::hud
