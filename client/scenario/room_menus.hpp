#pragma once
// What the room-menus walk saw, and the verdict on it. The walk that fills
// these facts presses the game's own keys from the game's side.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace client::scenario {

struct ScenarioFacts;

// What the room-menus walk saw.
struct RoomMenuFacts {
    std::optional<std::vector<std::string>> paused_in_room;
    std::optional<std::vector<std::string>> paused_alone;
    std::optional<std::vector<std::string>> finish_rows;  // a finish in the room would offer these
    std::uint32_t stage = 0;                              // 0 to 4
};

// The room-menus verdict: whether the walk saw what it wanted, and the
// sentence that says so.
std::pair<bool, std::string> room_menus_check(const ScenarioFacts& facts);

}  // namespace client::scenario
