// The input's row of the drawn frame.
#include "client/input/frame_rows.hpp"

#include "client/settings/action.hpp"

namespace client::input {

std::optional<client::session::frame::GridThrottle> grid_throttle(const InputRecords& inputs) {
    const InputState& input = inputs.input;
    return client::session::frame::GridThrottle{
        input.is_held(client::settings::Action::Throttle) ? 1.0f : input.pad_throttle};
}

}  // namespace client::input
