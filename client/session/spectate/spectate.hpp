#pragma once
// Watching the room and following its races: the drivers a spectator can
// follow, the hint line under the room, and the start of the player's run
// at the room's green light.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/own_text.hpp"
#include "common/shown_text.hpp"
#include "game/race/clock.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/player_id.hpp"

namespace client::session {
struct Session;
}

namespace client::session::spectate {

// A driver a spectator can follow: the badged name as it shows, the
// driver's id and the place in the standings (1 for the first row).
struct Followable {
    common::ShownText name;
    std::uint32_t id = 0;
    std::uint32_t place = 0;
};
// "1st", "12th", "22nd", "113th".
common::OwnText ordinal(std::uint32_t n);
// What the spectator sees under the room: whom they watch and the keys.
struct SpectateKeys {
    common::OwnText next;
    common::OwnText previous;
    common::OwnText free_camera;
    common::OwnText menu;
};
common::OwnText spectate_line(const common::OwnText& status, const Followable* watched,
                              const SpectateKeys& keys);

// Loading, watching, out in a round, away and in the queue: the statuses of
// drivers who are not in the race.
bool not_racing(game::wire::messages::DriverStatus::Kind kind);

// Every standings row with a driver, not the player, and racing.
std::vector<Followable> followable(std::span<const game::wire::messages::StandingRow> rows,
                                   std::optional<game::wire::PlayerId> own);

// The milliseconds to the room's green light: what was left when the room
// state arrived (`received_ms`) less the time since, on the grid; 0 in the
// race; none in every other phase.
std::optional<std::uint64_t> green_light_ms(const game::wire::messages::RoomState& room,
                                            game::race::GameMs received_ms, game::race::GameMs now_ms);

// When the run's own countdown is to end so that its start meets the
// room's: 1.2 s of countdown before the green light, at the clock's rate.
double countdown_until(double now, std::uint64_t green_ms, std::uint32_t rate);

// Where a room run's start hold began on both clocks, the running time
// `now` and the shared clock, and how much of the time slow frames dropped
// from `now` since has been taken off the hold.
struct RoomHold {
    double began_now = 0.0;
    std::uint64_t began_ms = 0;
    double taken_s = 0.0;
};

// The start hold's end `until` on the running time, brought forward by the
// time slow frames have dropped from `now` since the hold began (below 30
// frames a second the update steps cannot keep real time): the shared
// clock's time gone, at its `rate`, beyond the running time's. What an
// earlier frame took is counted in `hold`, so the hold ends at the room's
// green light as it would at full speed, later holds (the announcer's)
// kept.
double room_hold_until(double until, double now, RoomHold& hold, std::uint64_t clock_ms, std::uint32_t rate);

// Whether the standings have the player in the race (not watching, not out).
bool racing_in(std::span<const game::wire::messages::StandingRow> rows,
               std::optional<game::wire::PlayerId> own);

// A room race's grid the player's run is to start on: the race, the ms to
// its green light and the shared clock they were read on.
struct GridStart {
    std::uint32_t race = 0;
    std::uint64_t green_ms = 0;
    game::race::Clock clock;
};

// Whether a room race starts the player's run now, its green light to be
// matched: once per race, only for a player the standings have racing.
// `standings` are the room's last. The start is logged.
std::optional<GridStart> grid_start(const Session& session,
                                    const std::optional<game::wire::messages::Standings>& standings);

// The run just started for `start`: its countdown ends to meet the room's
// green light, held from now when it is still to come, and the race is
// the player's; `now` in s of the running time.
void meet_green_light(Session& session, const GridStart& start, double now);

}  // namespace client::session::spectate
