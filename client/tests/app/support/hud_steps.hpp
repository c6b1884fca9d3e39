#pragma once
// The HUD's update step as `Game::update` runs it, for tests and benchmarks
// that update a game's HUD on an interface of their own: the records it
// reads gathered from the game.
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/tests/app/support/hud_steps.hpp"

namespace client::app::hud_steps {

inline HudReads hud_reads(Game& g) {
    return {g.state,  g.now,      g.session, g.session_records,  g.room_link,          g.menus,
            g.inputs, g.settings, g.tuning,  g.sound.sound_tune, g.frame_records.perf, g.account_records,
            g.config};
}

inline void update_hud(Game& g, kelvane_ui::UserInterface& ui) {
    client::app::update_hud(g.hud_records, g.scenario, hud_reads(g), ui);
}

}  // namespace client::app::hud_steps
