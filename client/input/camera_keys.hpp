#pragma once
// The camera's share of the keys of play: whether someone is at the wheel
// (the idle view waits for nobody to be), and the free camera's controls.

#include "client/input/input_state.hpp"
#include "client/session/camera/aerial_view.hpp"

namespace client::input {

// The controls that drive the car; holding any of them means someone is at
// the wheel.
bool at_the_wheel(const InputState& input);

// The free camera's controls: the driving keys fly it, the mouse (dragged)
// and the pad's right stick turn it, the wheel sets its speed.
session::camera::FreeInput free_camera_input(const InputState& input);

// The mouse's drag and wheel of this frame are spent, flown or not.
void spend_pointer(InputState& input);

}  // namespace client::input
