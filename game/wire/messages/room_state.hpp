#pragma once
// A room's state as the room logic builds it. The durations count from the
// moment it was built.

#include <cstdint>
#include <string>

#include "game/wire/messages/message_reader.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

enum class RoomPhase : std::uint32_t { FreeDrive, Loading, Grid, Race, Results, WaterBreak, Queue, Warmup };
inline constexpr std::uint32_t ROOM_PHASE_COUNT = 8;

struct RoomState {
    std::uint8_t mode = 0;  // the room's mode number as one byte
    RoomPhase phase = RoomPhase::FreeDrive;
    std::uint32_t race = 0;  // counted from 0
    std::uint32_t races = 0;
    std::uint64_t phase_left_ms = 0;
    std::uint64_t start_left_ms = 0;  // on the grid; 0 otherwise
    std::string track;
    std::uint64_t slot_left_ms = 0;
    std::string note;  // a line for the room's drivers, or empty

    bool operator==(const RoomState&) const = default;
};

void encode(Writer& w, const RoomState& state);
void decode(MessageReader& m, RoomState& state);

}  // namespace game::wire::messages
