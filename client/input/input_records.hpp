#pragma once
// What the game keeps of the player's input between steps: the controls
// held, the pads' rumble, the pads themselves and what the pad handling
// keeps, and the window's pointer, device and typed text.

#include <memory>

#include "client/input/game_pads.hpp"
#include "client/input/gamepads.hpp"
#include "client/input/input_state.hpp"
#include "client/input/rumble.hpp"
#include "client/input/window_input.hpp"

namespace client::input {

struct InputRecords {
    InputState input;
    Rumble rumble;
    std::unique_ptr<Gamepads> gamepads;  // none when SDL's pad layer did not start
    PadKeep pad_keep;
    WindowInput window;  // the window, the pointer, the device in use and typed text
};

}  // namespace client::input
