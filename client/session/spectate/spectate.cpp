#include "client/session/spectate/spectate.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "client/session/session.hpp"
#include "client/settings/game_settings.hpp"
#include "common/log.hpp"
#include "game/race/clock.hpp"

namespace client::session::spectate {

namespace {
constexpr std::string_view LOG = "velarkin_client::session";
// Loading 0, watching 4, out in a round 7, away 9, in the queue 10.
constexpr std::uint32_t NOT_RACING_MASK = 1681;
}  // namespace

bool not_racing(game::wire::messages::DriverStatus::Kind kind) {
    const auto n = static_cast<std::uint32_t>(kind);
    return n < 32 && ((NOT_RACING_MASK >> n) & 1u) != 0;
}

common::OwnText ordinal(std::uint32_t n) {
    const std::uint32_t hundred = n % 100;
    common::OwnText suffix = "th";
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
    return common::OwnText::format("{}{}", n, suffix);
}

common::OwnText spectate_line(const common::OwnText& status, const Followable* watched, const SpectateKeys& k) {
    if (watched)
        return common::OwnText::format(
            "{}, watching {} in {} place\n{} next driver, {} the one before, {} free camera, {} menu to "
            "leave",
            status, watched->name, ordinal(watched->place), k.next, k.previous, k.free_camera, k.menu);
    return common::OwnText::format("{}, nobody is racing now\n{} free camera, {} menu to leave", status, k.free_camera,
                       k.menu);
}

std::vector<Followable> followable(std::span<const game::wire::messages::StandingRow> rows,
                                   std::optional<game::wire::PlayerId> own) {
    std::vector<Followable> drivers;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const game::wire::messages::StandingRow& row = rows[i];
        if (row.player.value == 0xFFFFFFFFu || (own && row.player == *own)) continue;
        if (not_racing(row.status.kind)) continue;
        // The row keeps the name as the room sent it; the spectator sees its cut.
        drivers.push_back({common::ShownText::cut(client::settings::badged(row.flag, row.name)),
                           row.player.value, static_cast<std::uint32_t>(i + 1)});
    }
    return drivers;
}

std::optional<std::uint64_t> green_light_ms(const game::wire::messages::RoomState& room,
                                            game::race::GameMs received_ms, game::race::GameMs now_ms) {
    using game::wire::messages::RoomPhase;
    if (room.phase == RoomPhase::Race) return 0;
    if (room.phase != RoomPhase::Grid) return std::nullopt;
    const std::uint64_t since = received_ms.until(now_ms);
    return room.phase_left_ms > since ? room.phase_left_ms - since : 0;
}

double countdown_until(double now, std::uint64_t green_ms, std::uint32_t rate) {
    const double left =
        (static_cast<double>(green_ms) / 1000.0 - 1.2) / static_cast<double>(rate == 0 ? 1 : rate);
    return now + std::max(0.0, left);
}

double room_hold_until(double until, double now, RoomHold& hold, std::uint64_t clock_ms, std::uint32_t rate) {
    const double shared_s = clock_ms > hold.began_ms ? static_cast<double>(clock_ms - hold.began_ms) /
                                                           1000.0 / static_cast<double>(rate == 0 ? 1 : rate)
                                                     : 0.0;
    const double dropped_s = std::max(0.0, shared_s - (now - hold.began_now));
    const double more_s = dropped_s - hold.taken_s;
    hold.taken_s = dropped_s;
    return until - more_s;
}

bool racing_in(std::span<const game::wire::messages::StandingRow> rows,
               std::optional<game::wire::PlayerId> own) {
    if (!own) return false;
    return std::any_of(rows.begin(), rows.end(), [&](const game::wire::messages::StandingRow& row) {
        return row.player == *own && !not_racing(row.status.kind);
    });
}

std::optional<GridStart> grid_start(const Session& s,
                                    const std::optional<game::wire::messages::Standings>& standings) {
    if (!s.room.room_state || !s.track) return std::nullopt;
    const auto& [room, received_ms] = *s.room.room_state;
    const game::race::Clock clock = game::race::clock::current();
    const std::optional<std::uint64_t> green =
        green_light_ms(room, received_ms, game::race::GameMs{clock.now_ms()});
    if (!green) return std::nullopt;
    if (!s.run || s.backdrop.on || s.room.my_race == room.race) return std::nullopt;
    const std::optional<game::wire::PlayerId> own =
        s.room.own_id ? std::optional(game::wire::PlayerId{static_cast<std::uint32_t>(*s.room.own_id)})
                      : std::nullopt;
    if (!standings || !racing_in(standings->rows, own)) return std::nullopt;
    common::log::info(LOG, "on the grid of race {} of {}, the green light in {} ms", room.race + 1,
                      room.races, *green);
    return GridStart{room.race, *green, clock};
}

void meet_green_light(Session& s, const GridStart& start, double now) {
    s.this_run.countdown.until = countdown_until(now, start.green_ms, start.clock.rate);
    s.this_run.countdown.running = start.green_ms != 0;
    if (start.green_ms != 0) s.this_run.room_hold = RoomHold{now, start.clock.now_ms(), 0.0};
    s.room.my_race = start.race;
}

}  // namespace client::session::spectate
