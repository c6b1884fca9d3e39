#include "client/input/camera_keys.hpp"

#include <algorithm>
#include <cmath>

namespace client::input {

namespace camera_keys_parts {

float held(const InputState& input, settings::Action a) {
    return input.is_held(a) ? 1.0f : 0.0f;
}

}  // namespace camera_keys_parts

bool at_the_wheel(const InputState& input) {
    using settings::Action;
    for (Action a : {Action::Throttle, Action::Brake, Action::SteerLeft, Action::SteerRight,
                     Action::Handbrake, Action::Respawn, Action::Restart})
        if (input.is_held(a)) return true;
    return input.pad_throttle > 0.05f || input.pad_brake > 0.05f || std::abs(input.pad_steer) > 0.05f;
}

session::camera::FreeInput free_camera_input(const InputState& input) {
    using settings::Action;
    const auto held = [&input](Action a) { return camera_keys_parts::held(input, a); };
    session::camera::FreeInput in;
    in.mouse = input.drag;
    in.look = input.look;
    in.wheel_steps = input.scroll;
    in.forward = held(Action::Throttle) - held(Action::Brake) + input.stick_forward;
    in.right = held(Action::SteerRight) - held(Action::SteerLeft) + input.pad_steer;
    in.vertical = std::max(held(Action::ShiftDown), held(Action::Handbrake)) -
                  std::max(held(Action::ShiftUp), held(Action::Clutch));
    in.fast = input.is_held(Action::FreeCameraFast);
    return in;
}

void spend_pointer(InputState& input) {
    input.drag = glm::vec2(0.0f);
    input.scroll = 0.0f;
}

}  // namespace client::input
