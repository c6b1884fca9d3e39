#pragma once
// The input's row of the drawn frame (the frame's table is in
// app/frame.cpp): the throttle the car waiting on the grid revs with, read
// after the frame's ticks as the player holds it then.
//
//   gate<&input::grid_throttle>,  // hands on a `GridThrottle`
//   row<&session::frame::grid_revs>

#include <optional>

#include "client/input/input_records.hpp"
#include "client/session/frame/frame_rows.hpp"

namespace client::input {

// The throttle key held (full), else the pad's trigger; always an answer.
std::optional<client::session::frame::GridThrottle> grid_throttle(const InputRecords& inputs);

}  // namespace client::input
