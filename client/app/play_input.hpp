#pragma once
// The input of play in the game's update step: the menus' pad keys and the
// controls screen's capture outside play, the rumble pass, in play the pads
// into the input state followed by the player's discrete actions, and the
// keys of play the update takes itself (the room chat shown or hidden for
// the rest of the run, muting the driver picked on the leaderboard, and the
// replay's assists panel).

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// Outside play: pad buttons and the stick move the menus, or, while the
// controls screen waits for a pad or wheel binding, the first button or
// axis moved far enough is captured.
void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context);
// Once per step: the run's shaking to the pads that can shake.
void rumble(Game& game, float dt);
// In play: the pads into the input state, the finish menu's and the
// leaderboard's pad keys, then the discrete actions. False when the step
// ends here without the frame tail (paused, or play left).
bool play(Game& game, kelvane_impl::engine::PluginContext& context);
// Every 3 s of the client's clock the round trip goes to the room; the
// clock moves on without a link too.
void report_round_trip(Game& game);

// ChatShown, Mute and AssistsPanel, each when pressed, in that order.
void play_keys(Game& game);

// The free camera key: flies from the last view placed or hands the view
// back, the run started afresh when nobody has driven it.
void toggle_free_camera(Game& game);
// The player's hands are back: the idle view waits again, and a fly-over
// hands the view back, the run started afresh when nobody drove it.
void wake(Game& game);

}  // namespace client::app
