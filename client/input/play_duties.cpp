#include "client/input/play_duties.hpp"

namespace client::input {

void rumble(InputRecords& inputs, const client::session::BackdropSide& backdrop, const client::session::OwnRun& own,
            const game::race::RunState& run,
            const client::settings::tune_panel::TuningRecords& tuning, const client::audio::GameAudio& sound,
            const client::session::Driven& driven) {
    if (!backdrop.run && !backdrop.on)
        inputs.rumble.follow(run, own.number, tuning.car_params, sound.sound_tune,
                             driven.track->effect_zones);
    else
        inputs.rumble.rest();
}

void let_go(InputRecords& inputs) { inputs.input.let_go(); }

}  // namespace client::input
