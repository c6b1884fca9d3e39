#pragma once
// One row of a track's records board, as the server passes it on.

#include <string>

#include "game/race/race_time.hpp"
#include "game/wire/messages/message_reader.hpp"
#include "game/wire/record.hpp"

namespace game::wire::messages {

struct BoardRow {
    std::string driver;
    std::string flag;
    race::RaceTime time;
    bool replay = false;

    bool operator==(const BoardRow&) const = default;
};

void encode(Writer& w, const BoardRow& row);
void decode(MessageReader& m, BoardRow& row);

}  // namespace game::wire::messages
