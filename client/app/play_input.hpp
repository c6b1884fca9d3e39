#pragma once
// The input of play in the game's update step, where it makes the game
// act: the menus' pad keys outside play carried out, and in play the pads
// read (`input::InputRecords`'s) followed by the finish menu's and the
// leaderboard's pad keys and the player's discrete actions.

#include "client/app/game_fwd.hpp"
#include "client/app/start/config.hpp"
#include "client/audio/blip.hpp"
#include "client/audio/game_audio.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/settings/game_settings.hpp"
#include "common/step_rows.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

enum class GameState : std::uint8_t;

// Outside play (in play nothing): pad buttons and the stick move the menus, or, while the
// controls screen waits for a pad or wheel binding, the binding captured
// is made.
void menu_pads(Game& game, kelvane_impl::engine::PluginContext& context);
// In play: the pads into the input state, the finish menu's and the
// leaderboard's pad keys, then the discrete actions. `Goes::ends` when the step
// ends here without the frame tail (paused, or play left).
common::steps::Goes play(Game& game, kelvane_impl::engine::PluginContext& context);

// The link to the audio output's menu sounds; none while the game runs silent.
const client::audio::blip::Link* menu_sounds(const client::audio::GameAudio& sound);

// What the menu reads of the app's state and the command line beside its
// records (input::menu::menu_env).
client::input::menu::EnvFacts menu_facts(GameState state, const ClientConfig& config,
                                         const client::settings::GameSettings& settings);

}  // namespace client::app
