#pragma once
// A run of one driver's consecutive input frames, relayed by the server to
// the drivers who follow that car. The frames go run-coded.

#include <cstdint>
#include <vector>

#include "game/wire/messages/message_reader.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"
#include "game/wire/wire_input.hpp"

namespace game::wire::messages {

struct InputRelay {
    PlayerId player;
    std::uint32_t run = 0;
    std::uint32_t first_tick = 0;
    std::vector<WireInput> inputs;  // one per tick from first_tick

    bool operator==(const InputRelay&) const = default;
};

// Encoded size of a relay with no frames: player, run, first tick, run count.
inline constexpr std::size_t EMPTY_INPUT_RELAY_BYTES = 20;

void encode(Writer& w, const InputRelay& relay);
void decode(MessageReader& m, InputRelay& relay);

}  // namespace game::wire::messages
