#pragma once
// The HUD's update step as `Game::update` runs it, for tests and benchmarks
// that update a game's HUD on an interface of their own: the records it
// reads gathered from the game as the step gathers them (`app::hud_reads`).
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"

namespace client::app::hud_steps {

inline void update_hud(Game& g, kelvane_ui::UserInterface& ui) {
    client::app::update_hud(g.hud_records, g.scenario,
                            client::app::hud_reads(g.state, g.now, g.session, g.session, g.session_records,
                                                   g.room_link, g.menus, g.inputs, g.settings, g.tuning,
                                                   g.sound, g.frame_records, g.account_records, g.config),
                            ui);
}

}  // namespace client::app::hud_steps
