#pragma once
// Key scripts: called once per update step, they ask for presses of input
// actions and finish-menu keys, which the client then carries out in order.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/input/session_links.hpp"
#include "client/settings/action.hpp"
#include "game/race/run_state.hpp"

namespace client::scenario {

struct Keyboard {
    std::vector<std::pair<client::settings::Action, bool>> actions;  // (action, down)
    std::vector<client::input::MenuKey> menu_keys;
    const game::race::RunState& run;
    std::string_view track;  // the title of the track shown
    std::uint32_t& step;
    float& since;  // s of the client clock, when the step last advanced
    std::optional<std::string_view> pick_ghost;
    std::uint32_t runs = 0;  // the player's current run on the track, 1 for the first
    float now = 0.0f;        // s
    bool at_finish_menu = false;
    bool done = false;
    // The campaign's first track and the one after it in its cup, as the
    // campaign list names them.
    std::string_view first_track;
    std::optional<std::string_view> next_in_cup;

    void next();
};

void campaign_keys(Keyboard& keys);
void ghost_switch_keys(Keyboard& keys);

}  // namespace client::scenario
