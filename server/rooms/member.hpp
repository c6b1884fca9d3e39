#pragma once
// One seated, connected driver as the rooms see it, and the report of one
// room step. The session builds a room's members, sorted by player number,
// and hands them to every room operation; the rooms never keep them.

#include <cstdint>
#include <string>
#include <vector>

#include "game/wire/player_id.hpp"

namespace server::rooms {

struct Member {
    std::string name;
    std::string flag;
    game::wire::PlayerId player;
    std::uint32_t ping = 0;  // ms, as last reported; at most 60000
    bool loading = false;    // has not loaded the room's track yet
    // 1 once the finish claim of the driver's current run has been taken for
    // judging, else 0 (also without a run or a claim).
    std::uint8_t run = 0;
    // The current run's finish claim waits to be judged: neither taken for
    // judging nor settled.
    bool live = false;

    bool operator==(const Member&) const = default;
};

// What one step of a room changed: lines to say in the room, in order, and
// whether its state and its standings must be sent again.
struct Said {
    std::vector<std::string> lines;
    bool state_changed = false;
    bool standings_changed = false;

    bool operator==(const Said&) const = default;
};

}  // namespace server::rooms
