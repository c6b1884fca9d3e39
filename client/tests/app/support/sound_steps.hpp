#pragma once
// The update step's sound duties one at a time, as `Game::update` runs
// them, for tests that step a game's sound without its whole update: the
// facts gathered from the game (no track scene heard), the hook, and what it
// answers passed on.
#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"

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

}  // namespace client::app::sound_steps
