#include "client/input/game_pads.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

namespace client::input {

namespace game_pads_detail {

using client::settings::Action;

constexpr std::array<Action, WHEEL_SETUP_STEPS> WHEEL_SETUP{
    Action::SteerRight, Action::Throttle,  Action::Brake,   Action::Clutch,  Action::ShiftUp,
    Action::ShiftDown,  Action::Handbrake, Action::Respawn, Action::Restart, Action::Camera,
};

}  // namespace game_pads_detail

client::settings::Action wheel_setup_action(std::size_t step) {
    return game_pads_detail::WHEEL_SETUP.at(step);
}

}  // namespace client::input
