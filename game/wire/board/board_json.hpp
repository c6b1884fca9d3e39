#pragma once
// A track's records board as the records service answers it in JSON: an
// object whose key "rows" holds an array of rows, every other key ignored.
// Both the room server (text) and the client (bytes) read it here.
//
// A row is an object with "driver" (a string, required), "flag" (a string,
// empty when absent), "time" (a race time in ten-thousandths of a second, an
// integer from 0 to 2^64 - 1, required) and "replay" (true or false, false
// when absent); unknown keys are read over, a key given twice is refused. A
// row may also come as the array [driver, flag, time, replay], which may end
// after the time. The first bad row fails the whole board: no partial board
// is ever returned.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"
#include "game/wire/messages/board_row.hpp"

namespace game::wire::board {

using messages::BoardRow;

// An array of rows at the parser's position.
common::Result<std::vector<BoardRow>> board_rows_from_json(json::PullParser& p);

// A whole document that is an array of rows.
common::Result<std::vector<BoardRow>> board_rows_from_json(std::string_view text);
common::Result<std::vector<BoardRow>> board_rows_from_json(std::span<const std::uint8_t> bytes);

// A whole board reply: {"rows": [...], ...}.
common::Result<std::vector<BoardRow>> board_reply_from_json(std::string_view text);
common::Result<std::vector<BoardRow>> board_reply_from_json(std::span<const std::uint8_t> bytes);

}  // namespace game::wire::board
