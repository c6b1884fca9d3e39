#pragma once
// The HUD's update step as `Game::update` runs it, for tests and benchmarks
// that update a game's HUD on an interface of their own: the records it
// reads gathered from the game as the step gathers them (`app::hud_reads`).
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"

namespace client::app::hud_steps {

inline void update_hud(Game& g, kelvane_ui::UserInterface& ui) {
    client::app::update_hud(g.hud_records, g.scenario, client::app::hud_reads(g), ui);
}

}  // namespace client::app::hud_steps
