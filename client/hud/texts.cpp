#include "client/hud/texts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "game/race/clock.hpp"
#include "game/race/race_time.hpp"

namespace client::hud {

using common::OwnText;

OwnText format_running(std::uint64_t t) {
    return OwnText::format("{}:{:02}.{}", t / 600000, (t / 10000) % 60, (t % 10000) / 1000);
}

OwnText loading_dots(float seconds) {
    const float steps = seconds / 0.35f;
    std::uint64_t k = 0;
    if (steps >= 18446744073709551615.0f)
        k = std::numeric_limits<std::uint64_t>::max();
    else if (steps > 0.0f)
        k = std::uint64_t(steps);
    k %= 4;
    static const std::array<OwnText, 4> dots{"Loading   ", "Loading.  ", "Loading.. ", "Loading..."};
    return dots[k];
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

std::optional<OwnText> award_headline(const Award& award) {
    if (award.world_rank == 1u) return OwnText("WORLD RECORD");
    switch (award.medal) {
        case 1:
            return OwnText("BRONZE MEDAL");
        case 2:
            return OwnText("SILVER MEDAL");
        case 3:
            return OwnText("GOLD MEDAL");
        case 4:
            return OwnText("AUTHOR MEDAL");
        default:
            return std::nullopt;
    }
}

namespace hud_texts {

OwnText percent(float share) {
    const float whole = std::round(share * 100.0f);
    std::int32_t value = 0;
    if (std::isnan(whole))
        value = 0;
    else if (whole >= 2147483647.0f)
        value = std::numeric_limits<std::int32_t>::max();
    else if (whole <= -2147483648.0f)
        value = std::numeric_limits<std::int32_t>::min();
    else
        value = std::int32_t(whole);
    return OwnText::format("{}%", value);
}

OwnText capped(float share) {
    return share >= 0.999f ? OwnText("full") : percent(share);
}

}  // namespace hud_texts

std::vector<AssistRow> assist_rows(const game::race::AssistChange& a, bool imperial) {
    using hud_texts::capped;
    using hud_texts::percent;
    const double speed =
        imperial ? double(a.half_steer_speed) * 3600.0 / 1609.344 : double(a.half_steer_speed) * 3.6;
    return {{"Throttle cap", capped(a.throttle_cap)},
            {"Steer cap", capped(a.steer_cap)},
            {"Automatic clutch", a.auto_clutch ? OwnText("on") : OwnText("off")},
            {"Handbrake strength", percent(a.handbrake_strength)},
            {"Half handbrake", percent(a.half_handbrake)},
            {"Steering at speed", percent(a.speed_steer)},
            {"Wheel steering at speed", percent(a.wheel_speed_steer)},
            {"Steering halved at", OwnText::format("{:.0f} {}", speed, imperial ? OwnText("mph") : OwnText("km/h"))},
            {"Steering at top speed", percent(a.top_speed_steer)},
            {"Stick response", percent(a.stick_linear)}};
}

OwnText assists_text(std::span<const game::race::AssistChange> changes, std::uint64_t tick, bool detailed,
                     bool imperial, const OwnText& key_name) {
    if (changes.empty()) return "The controls this run was driven with were not saved";
    const game::race::AssistChange* now = &changes.front();
    for (const game::race::AssistChange& c : changes)
        if (c.tick <= tick) now = &c;
    const std::vector<AssistRow> rows_now = assist_rows(*now, imperial);
    if (!detailed)
        return OwnText::format(
            "Throttle cap {}   Steer cap {}   Automatic clutch {}\n{} shows everything this run was driven "
            "with",
            rows_now[0].value, rows_now[1].value, rows_now[2].value, key_name);
    const std::vector<AssistRow> rows_start = assist_rows(changes.front(), imperial);
    OwnText text = OwnText::format("DRIVEN WITH                {:<14} now\n", OwnText("at the start"));
    for (std::size_t i = 0; i < rows_now.size(); ++i)
        text += OwnText::format("{:<26} {:<14} {}\n", rows_now[i].label, rows_start[i].value, rows_now[i].value);
    std::vector<OwnText> lines;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        const std::vector<AssistRow> before = assist_rows(changes[i - 1], imperial);
        const std::vector<AssistRow> after = assist_rows(changes[i], imperial);
        OwnText list;
        for (std::size_t r = 0; r < after.size(); ++r) {
            if (before[r].value == after[r].value) continue;
            if (!list.empty()) list += ", ";
            list += OwnText::format("{} {}", after[r].label, after[r].value);
        }
        const std::uint32_t at = changes[i].tick;
        const OwnText when = at < 240 ? OwnText("on the grid")
                                      : OwnText::format("{}", game::race::RaceTime{(std::uint64_t(at) - 240) * 50});
        lines.push_back(OwnText::format("{:<12} {}", when, list));
    }
    if (lines.empty()) {
        text += "\nNothing changed during the run\n";
    } else {
        text += "\nChanges during the run\n";
        for (std::size_t i = 0; i < lines.size() && i < 10; ++i) text += lines[i] + "\n";
        if (lines.size() > 10) text += OwnText::format("and {} more\n", lines.size() - 10);
    }
    text += OwnText::format("\n{} closes this", key_name);
    return text;
}

}  // namespace client::hud
