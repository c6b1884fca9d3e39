#pragma once
// A room's standings as the room logic builds them: one row per driver in
// standing order and, in a teams room, each team's score.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/wire/messages/message_reader.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

// What a driver in the standings is doing. Only `KnockedOut` carries a
// value, the round the driver went out in.
struct DriverStatus {
    enum class Kind : std::uint32_t {
        Loading,
        Driving,
        Finished,
        DidNotFinish,
        Watching,
        WaterBreak,
        In,
        KnockedOut,
        Winner,
        Away,
        Queued,
    };
    static constexpr std::uint32_t KIND_COUNT = 11;

    Kind kind = Kind::Loading;
    std::uint32_t knocked_out_round = 0;  // for KnockedOut only

    bool operator==(const DriverStatus&) const = default;
};

struct StandingRow {
    PlayerId player;  // the all-ones id marks a row with no ping to show
    std::string name;
    std::string flag;
    std::optional<std::uint8_t> team;         // 0 or 1, in a teams room
    std::optional<race::RaceTime> time;       // the driver's best time as the room counts it
    std::optional<std::uint32_t> points;      // the points total
    std::optional<std::uint32_t> gained;      // the points of the latest counted race
    std::optional<std::uint32_t> cup_points;  // a cup room puts the driver's seed here, 1 for the first
    DriverStatus status;
    std::uint32_t ping_ms = 0;

    bool operator==(const StandingRow&) const = default;
};

struct TeamScore {
    std::uint8_t team = 0;
    std::uint32_t points = 0;
    std::uint32_t drivers = 0;

    bool operator==(const TeamScore&) const = default;
};

struct Standings {
    std::uint8_t mode = 0;  // the room's mode number as one byte
    std::vector<StandingRow> rows;
    std::vector<TeamScore> teams;  // empty outside teams rooms

    bool operator==(const Standings&) const = default;
};

void encode(Writer& w, const Standings& standings);
void decode(MessageReader& m, Standings& standings);

}  // namespace game::wire::messages
