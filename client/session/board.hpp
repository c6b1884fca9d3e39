#pragma once
// The board of times of the session's track, as the account or the room
// server last sent it: the drivers and their times in the board's order, and
// whether one was taken at all. Part of the `Session` (`board`), empty until
// a board of this track arrives and dropped with the session.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/race/run_state.hpp"
#include "game/wire/messages/board_row.hpp"

namespace client::session {

struct Board {
    std::vector<std::pair<std::string, game::race::RaceTime>> rows;  // driver and time, in the board's order
    bool taken = false;

    // Takes a board of times: kept (driver and time, in order) only when it
    // is the board of `board_track`, the session's track, named byte for
    // byte; dropped otherwise, and always when the session has no board track.
    void take(const std::optional<std::string>& board_track, std::string_view track,
              std::vector<game::wire::messages::BoardRow> board);
};

}  // namespace client::session
