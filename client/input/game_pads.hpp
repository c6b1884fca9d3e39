#pragma once
// What the client keeps of the pads between update steps, and the wheel
// set-up's order; the pads' share of the update step is `InputRecords`'
// (input/input_records.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/input/pad_play.hpp"
namespace client::input {

// What the client keeps of the pads between update steps.
struct PadKeep {
    std::optional<Capture> capture;  // the controls screen waiting for a pad or wheel binding
    StickRepeat stick;
    PlayPads play;
    bool leaderboard_held = false;
    std::uint64_t tab_scroll = 0;
    bool debug_overlay = false;
    // The wheels the bindings name, kept with the bindings they were read
    // from: the menu asks every step, and reading them parses every binding.
    std::optional<client::settings::ActionMap<std::string>> wheel_binds_read;
    std::vector<std::string> wheels;
    bool gamepads_open = false;  // SDL's pad layer was started, and is ended with the game
};

// The wheel set-up's ten bindings, in the order it asks for them.
inline constexpr std::size_t WHEEL_SETUP_STEPS = 10;
client::settings::Action wheel_setup_action(std::size_t step);

}  // namespace client::input
