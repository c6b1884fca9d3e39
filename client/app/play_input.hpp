#pragma once
// The input of play in the game's update step, where it makes the game
// act: the menus' pad keys outside play carried out, and in play the pads
// read (`input::InputRecords`'s) followed by the finish menu's and the
// leaderboard's pad keys and the player's discrete actions.

#include "client/app/game_fwd.hpp"
#include "client/audio/blip.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// Outside play: pad buttons and the stick move the menus, or, while the
// controls screen waits for a pad or wheel binding, the binding captured
// is made.
void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context);
// In play: the pads into the input state, the finish menu's and the
// leaderboard's pad keys, then the discrete actions. False when the step
// ends here without the frame tail (paused, or play left).
bool play(Game& game, kelvane_impl::engine::PluginContext& context);

// The free camera key: flies from the last view placed or hands the view
// back, the run started afresh when nobody has driven it.
void toggle_free_camera(Game& game);
// The player's hands are back: the idle view waits again, and a fly-over
// hands the view back, the run started afresh when nobody drove it.
void wake(Game& game);

// The link to the audio output's menu sounds; none while the game runs silent.
const client::audio::blip::Link* menu_sounds(const Game& game);

}  // namespace client::app
