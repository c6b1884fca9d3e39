#pragma once
// Ranked play: drivers waiting in the ranked queue rooms are rated, grouped
// with two to four others of close rating, and put into a match of a few
// races on the rotation's current track. A match's races are fitted into the
// ten-minute slots; at its end the drivers are ranked, the result goes to
// the records service, and 15 s later they return to the queue.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/race/slot_plan.hpp"
#include "game/wire/messages/standings.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/race.hpp"
#include "server/rooms/ranked_calls.hpp"
#include "server/rooms/room_key.hpp"
#include "server/rooms/slot_info.hpp"

namespace server::rooms {

// The rating a neutral server gives every queued driver.
inline constexpr double default_mu = 25.0;
inline constexpr double default_sigma = 25.0 / 3.0;

struct Rating {
    double mu = 0.0;
    double sigma = 0.0;
    bool operator==(const Rating&) const = default;
};

struct Queued {
    std::optional<Rating> rating;  // none until rated
    std::uint64_t since_ms = 0;    // shared clock: entered the queue
    bool asked = false;            // a rating was asked for, or the default given
    bool operator==(const Queued&) const = default;
};

// Where a match stands: before, on the grid, in or after one of its races,
// or behind every scheduled race.
struct MatchPhase {
    enum class Kind : std::uint8_t { Idle, Grid, Racing, Results, Done };
    Kind kind = Kind::Idle;
    std::uint32_t race = 0;  // meaningful for Grid, Racing and Results

    // Idle and Done differ by kind alone.
    bool same_as(const MatchPhase& other) const;
    bool operator==(const MatchPhase&) const = default;
};

// A driver's rating before and after a match, as the records service showed it.
struct RatingRow {
    std::string name;
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::string division;  // the text given with the new rating
    bool operator==(const RatingRow&) const = default;
};

// Points for a place in one race of a match: 4, 2, 1, then none.
std::uint32_t match_points(std::uint32_t place);

struct Match {
    std::string match_key;                               // "m{created_ms}-{id}"
    std::vector<std::string> drivers;                    // two to four, ascending name
    std::vector<game::race::modes::RaceTimes> schedule;  // absolute shared-clock times, race order
    std::vector<Race> races;                             // one per race whose grid began
    std::vector<RatingRow> ratings;                      // once the records service answered the result
    MatchPhase phase;
    std::uint64_t planned = 1;
    std::uint64_t created_ms = 0;
    std::uint64_t slot_start = 0;           // s: the slot of creation or of the last race scheduled
    std::optional<std::uint64_t> ended_ms;  // shared clock: the step that ended the match
    std::uint32_t id = 0;
    bool over = false;

    struct Score {
        std::vector<std::vector<std::uint32_t>> places;  // per driver, a place per counted race
        std::vector<std::uint32_t> points;               // per driver
    };
    // Places and points of the races that count in the current phase, in
    // driver order; a driver without a finish takes the last place.
    Score places_and_points() const;
    // Each driver's final rank, 0 best; equal drivers share a rank.
    std::vector<std::uint32_t> ranks() const;
    // The rating rows of a result answer: one per match driver, in the
    // answer's order, divisions cut short so the room's note stays small.
    void take_ratings(std::span<const RatingChange> changes);
};

// What one ranked step asks of its caller.
struct RankedStep {
    std::vector<std::pair<std::string, RoomKind>> moves;  // seat the driver in a room of that kind
    std::vector<RankedCall> calls;
    std::vector<RoomKind> refresh;  // send these rooms' state and standings again
};

struct Ranked {
    std::map<std::string, Queued, std::less<>> queue;
    std::map<std::uint32_t, Match> matches;
    std::uint64_t last_second = 0;  // the shared clock's second at the last step
    std::uint32_t last_match = 0;   // the number of the newest match

    // Forgets absent drivers, rates new ones, groups the rated once a second
    // into matches, schedules and follows every match's races, ends matches
    // after their last race and returns their drivers to the queue 15 s later.
    // `present` names the drivers seated in ranked queue rooms.
    RankedStep step(const SlotInfo& slot, std::uint64_t now_ms, bool official,
                    const std::set<std::string, std::less<>>& present);

    // The match's drivers by final rank, then name.
    std::vector<game::wire::messages::StandingRow> match_rows(std::uint32_t number,
                                                              std::span<const Member> members) const;
};

// The longest division text a match keeps, in bytes.
inline constexpr std::size_t division_text_bytes = 32;

}  // namespace server::rooms
