#include "client/hud/seams.hpp"

#include <fmt/format.h>

#include "client/settings/game_settings.hpp"

namespace velarkin_client::hud {

void interval_screenshot(Game&) {}

namespace spectate {

std::string ordinal(std::uint32_t n) {
    const std::uint32_t hundred = n % 100;
    std::string_view suffix = "th";
    if (hundred < 11 || hundred > 13) {
        switch (n % 10) {
            case 1:
                suffix = "st";
                break;
            case 2:
                suffix = "nd";
                break;
            case 3:
                suffix = "rd";
                break;
            default:
                break;
        }
    }
    return fmt::format("{}{}", n, suffix);
}

std::string spectate_line(std::string_view status, const Followable* watched, const SpectateKeys& k) {
    if (watched)
        return fmt::format(
            "{}, watching {} in {} place\n{} next driver, {} the one before, {} free camera, {} menu to "
            "leave",
            status, watched->name, ordinal(watched->place), k.next, k.previous, k.free_camera, k.menu);
    return fmt::format("{}, nobody is racing now\n{} free camera, {} menu to leave", status, k.free_camera,
                       k.menu);
}

std::vector<Followable> followable(std::span<const game::wire::messages::StandingRow> rows,
                                   std::optional<game::wire::PlayerId> own) {
    using Kind = game::wire::messages::DriverStatus::Kind;
    std::vector<Followable> drivers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const game::wire::messages::StandingRow& row = rows[i];
        if (row.player.value == 0xFFFFFFFFu || (own && row.player == *own)) continue;
        const Kind kind = row.status.kind;
        if (kind == Kind::Loading || kind == Kind::Watching || kind == Kind::KnockedOut ||
            kind == Kind::Away || kind == Kind::Queued)
            continue;
        drivers.push_back({client::settings::badged(row.flag, row.name), row.player.value,
                           static_cast<std::uint32_t>(i + 1)});
    }
    return drivers;
}

}  // namespace spectate

}  // namespace velarkin_client::hud
