#pragma once
// The update step's sound duties one at a time, as `Game::update` runs
// them, for tests that step a game's sound without its whole update: the
// facts gathered from the game (no track scene heard), the hook, and what it
// answers passed on.
#include <cstdint>
#include <optional>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/audio/voice/voice_mix.hpp"

namespace client::app::sound_steps {

inline audio::SoundFacts sound_facts_of(const Game& g) {
    return sound_facts(g.state, g.now, client::session::view_of(g.session), g.frame_records, g.cameras,
                       g.settings, g.inputs.window, g.config, g.scenario.has_value(), g.menus.account_status,
                       {});
}

// The gains, music, ambience and hand-off, then the music block noted.
inline void step_music(Game& g, float dt) {
    const audio::SoundFacts heard = sound_facts_of(g);
    note_music(g.scenario, heard, g.frame_records, dt, g.sound.update(heard, dt));
}

inline void greet(Game& g) {
    note_greeting(g.scenario, g.now, g.sound.greet(sound_facts_of(g)));
}

// The held voice (and ambience) mixes' step, passed on to the HUD and the scenario.
inline void step_voice(Game& g, float dt) {
    const audio::SoundFacts heard = sound_facts_of(g);
    pass_on(g.hud_records, g.scenario, heard, g.settings, dt, g.sound.step_held_mixes(heard, dt));
}

// A test has no audio output: the game's voice mix over samples `length`
// frames a line, which every line the game says then reaches.
inline void hear_voice(Game& g, std::size_t length = 64) {
    audio::voice::LineSamples samples;
    for (auto& line : samples) line.assign(length, 0.5f);
    g.sound.voice.own = audio::voice::VoiceMix::with_samples(48000.0f, std::move(samples));
}

// Every line the voice mix (`hear_voice`) starts, in order, from the
// orders it has taken until it falls silent.
inline std::vector<audio::voice::Line> lines_said(Game& g) {
    audio::voice::VoiceMix& mix = g.sound.voice.own->second;
    mix.begin_block(1.0f, 48000.0f, 16.0f);
    std::vector<audio::voice::Line> started;
    std::optional<audio::voice::Line> before;
    std::uint64_t quiet = 0;
    for (std::uint64_t i = 0; i < 1'000'000 && quiet <= 2 * mix.gap(); ++i) {
        (void)mix.frame();
        if (mix.current() && mix.current() != before) started.push_back(*mix.current());
        quiet = mix.current() ? 0 : quiet + 1;
        before = mix.current();
    }
    return started;
}

}  // namespace client::app::sound_steps
