#pragma once
// One scheduled race of a room: who entered it, when its grid opens, the
// light goes green, the race closes and its results end (absolute times of
// the shared clock in ms), and the first accepted finish of each entrant.
// Races are plain data owned by their room.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/race/slot_plan.hpp"

namespace server::rooms {

// A finished run as the rooms take it.
struct FinishedRun {
    std::string name;
    game::race::RaceTime time;
    std::uint64_t started_ms = 0;  // shared clock: the run started on the server
    std::uint64_t claimed_ms = 0;  // shared clock: the server received the finish claim

    bool operator==(const FinishedRun&) const = default;
};

// A driver's place in a race, from 1; equal times share a place.
struct Place {
    std::string name;
    std::uint32_t place = 0;

    bool operator==(const Place&) const = default;
};

struct Race;

// One driver's points in a race, pointing into the race's records.
struct Scored {
    const std::string* name = nullptr;
    std::optional<std::uint8_t> team;  // as entered; none for a finisher who was no entrant
    std::uint32_t points = 0;
};

struct Race {
    // A race the room never opened (it missed the grid) is a placeholder:
    // all times 0, nobody entered.
    game::race::modes::RaceTimes times;
    // Every driver entered, with their team at entry (none outside teams rooms).
    std::map<std::string, std::optional<std::uint8_t>, std::less<>> entrants;
    // The first accepted finish of each entrant.
    std::map<std::string, game::race::RaceTime, std::less<>> results;

    // True when the run became the driver's finish here: the run started
    // between the grid and 5 s after the green light, its claim came in by the
    // close, the driver is an entrant and had no finish yet.
    bool take(const FinishedRun& run);
    // Removes the driver's finish when it is exactly `time`.
    bool retract(std::string_view name, game::race::RaceTime time);
    // The finishers in ranking order: by time, then name.
    std::vector<Place> places() const;
    // Every entrant's points: 0 without a finish; a finisher scores a podium
    // bonus (heavier in big fields), one per finisher beaten and one for
    // finishing.
    std::map<std::string, std::uint32_t, std::less<>> points() const;
    // The same points without copying names: every entrant and finisher in
    // name order. Valid while the race is unchanged.
    std::vector<Scored> scored() const;

    bool operator==(const Race&) const = default;
};

// A run may start this long after the green light and still count.
inline constexpr std::uint64_t late_start_ms = 5000;

}  // namespace server::rooms
