#pragma once
// What a room scenario saw of the room: the player's points after each race,
// the races it started on the grid, the room lines the HUD showed, the
// statuses of the player's standings row, the last room state and the
// restarts the room refused. Filled only while a scenario runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/player_id.hpp"

namespace client::scenario {

// How far the walk's recording drove the car in one race: the checkpoints
// passed since the car last stood on the start line, of the track's.
struct RaceCheckpoints {
    std::uint32_t race = 0;
    std::uint32_t passed = 0;
    std::uint32_t of = 0;

    bool operator==(const RaceCheckpoints&) const = default;
};

struct RoomFacts {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> points;  // (race, points), race order
    std::vector<std::pair<std::uint32_t, std::uint64_t>> grid;    // (race, ms to the green light)
    std::vector<std::string> lines;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> statuses;  // (kind, round)
    std::optional<game::wire::messages::RoomState> state;
    std::uint32_t restarts_refused = 0;
    std::vector<RaceCheckpoints> checkpoints;  // per race the walk's recording drove, race order

    // A room line the HUD has just composed; a repeat of the last one and
    // anything past 400 lines is left out.
    void room_line(const std::string& line);
    // A standings message: the player's status and, once a race it started
    // on the grid has its results, the points it stands at.
    void standings(std::span<const game::wire::messages::StandingRow> rows,
                   std::optional<game::wire::PlayerId> own);
    // A room state received (the field `state` keeps its copy).
    void record_state(const game::wire::messages::RoomState& received);
    // The recording's car has passed `passed` of the track's `of`
    // checkpoints in `race`; the most it passed since the start line is kept.
    void passed(std::uint32_t race, std::uint32_t passed, std::uint32_t of);
    // The car of `race` was sent back to the start line: none passed yet.
    void back_to_start(std::uint32_t race);
};

inline constexpr std::size_t MOST_ROOM_LINES = 400;

struct ScenarioFacts;

// The `Rounds` check: the points race by race begin with the wanted ones,
// every race but possibly the last was started on the grid before the green
// light, a race was shown as not finished, a restart was refused, the
// warm-up was shown, and the recording's car passed every checkpoint in
// each race it drove, in as many races as the wanted totals rise (a race
// that scores was finished).
std::pair<bool, std::string> rounds_check(const ScenarioFacts& facts, std::span<const std::uint32_t> wanted);

}  // namespace client::scenario
