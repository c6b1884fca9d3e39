#pragma once
// Board reads of an official server: the records service's board of the
// campaign track the server holds, read on a "board-read" thread (at most
// one at a time) and handed back to the loop with the track and build it
// was asked for, so that the loop can tell whether the answer still applies.

#include <memory>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "game/wire/messages/board_row.hpp"
#include "game/wire/messages/track_hash.hpp"
#include "server/official/official.hpp"
#include "server/session/channel.hpp"

namespace server::identity {

struct BoardAnswer {
    std::string track;
    game::wire::messages::TrackHash drive_hash{};
    common::Result<std::vector<game::wire::messages::BoardRow>> outcome;  // rows in the service's order
};

// Reads the board over the link: GET /api/game/board?track=…, no credential.
BoardAnswer read_board(const official::Official& link, std::string track,
                       const game::wire::messages::TrackHash& drive_hash);

// Starts the detached read; stops the process when it cannot start.
void start_board_read(std::shared_ptr<const official::Official> link, std::string track,
                      const game::wire::messages::TrackHash& drive_hash,
                      session::Sender<BoardAnswer> answers);

}  // namespace server::identity
