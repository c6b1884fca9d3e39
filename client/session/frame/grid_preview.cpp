#include "client/session/frame/grid_preview.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/race/tick.hpp"
#include "game/sim/controls/car_input.hpp"

namespace client::session::frame {

bool follow_start_hold(std::optional<GridPreview>& preview, const game::race::RunState& run, bool watching,
                       bool held, double now) {
    if (watching) {
        preview.reset();
        return false;
    }
    if (held) {
        if (!preview) preview = GridPreview{run, now};
        return true;
    }
    // After the hold the copy goes on until the run itself moves off, so
    // the revs do not drop in the last moment of the countdown.
    if (run.phase != game::race::Phase::Countdown || !preview) {
        preview.reset();
        return false;
    }
    return true;
}

std::uint32_t step_grid_preview(GridPreview& preview, const game::sim::car::CarParams& car,
                                const game::track::Track& track, float throttle, std::uint32_t rate,
                                double now) {
    if (rate == 0) rate = 1;
    const double step_s = 1.0 / (200.0 * static_cast<double>(rate));
    const double due_f = std::floor((now - preview.preview_time) / step_s);
    std::uint32_t due = 0;
    if (due_f > 0.0)
        due = due_f >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                    : static_cast<std::uint32_t>(due_f);
    const std::uint32_t steps = std::min(due, MOST_PREVIEW_STEPS);
    if (due > 0) preview.preview_time = std::min(preview.preview_time + step_s * steps, now);
    game::sim::CarInput input{};
    input.throttle = game::sim::Fixed::from_f32(throttle);
    for (std::uint32_t i = 0; i < steps; ++i) {
        // The copy has nothing to start over: whatever it answers, it stays.
        static_cast<void>(game::race::tick(car, track, preview.run, input));
        if (preview.run.ticks >= PREVIEW_WRAP_TICK) preview.run.ticks = 0;
    }
    return steps;
}

void preview_sound(client::audio::AudioParams& params, const game::race::RunState& preview,
                   const game::sim::car::CarParams& car, float throttle) {
    params.follow_run(preview, car);
    params.throttle_input = throttle;
}

}  // namespace client::session::frame
