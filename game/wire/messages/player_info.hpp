#pragma once
// What a driver looks like to the others in the room.

#include <optional>
#include <string>

#include "game/race/race_time.hpp"
#include "game/wire/messages/message_reader.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/record.hpp"
#include "game/wire/style/car_style.hpp"

namespace game::wire::messages {

struct PlayerInfo {
    PlayerId id;
    std::string name;  // after the server's clean-up
    std::string car;
    std::string flag;                    // upper case, or empty
    std::optional<race::RaceTime> best;  // best accepted time on the served track this session
    style::CarStyle style;

    bool operator==(const PlayerInfo&) const = default;
};

void encode(Writer& w, const PlayerInfo& info);
void decode(MessageReader& m, PlayerInfo& info);

}  // namespace game::wire::messages
