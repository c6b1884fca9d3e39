#include "client/session/frame/backdrop_run.hpp"

#include <algorithm>

#include "client/session/camera/aerial_view.hpp"

namespace client::session::frame {

client::audio::AudioParams fresh_replay_ear(const client::audio::SoundTune& tune) {
    client::audio::AudioParams ear;
    ear.tune = tune;
    return ear;
}

bool backdrop_run_wanted(bool backdrop, game::race::Phase player_phase, bool has_inputs,
                         std::optional<std::uint32_t> aerial_view) {
    return (backdrop || player_phase == game::race::Phase::Finished) && has_inputs &&
           aerial_view == camera::VIEW_AERIAL;
}

BackdropEnd follow_backdrop_end(const game::race::RunState& run, std::size_t inputs,
                                std::optional<std::uint64_t>& end_tick) {
    BackdropEnd end;
    const bool finished = run.phase == game::race::Phase::Finished;
    if (!end_tick && (run.ticks >= inputs || finished)) {
        end_tick = run.ticks;
        end.ran_out = !finished;
    }
    end.again = end_tick && run.ticks >= *end_tick + BACKDROP_LOOP_TICKS;
    return end;
}

void take_shown_cues(client::audio::AudioParams& heard, client::audio::AudioParams& shown) {
    heard.landing = std::max(heard.landing, shown.landing);
    heard.landing_sing = std::max(heard.landing_sing, shown.landing_sing);
    heard.knock += shown.knock;
    shown.landing = shown.landing_sing = shown.knock = 0.0f;
}

}  // namespace client::session::frame
