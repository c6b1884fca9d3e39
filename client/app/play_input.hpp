#pragma once
// The input of play in the game's update step, where it makes the game
// act: the menus' pad keys outside play carried out, and in play the pads
// read (`input::InputRecords`'s) followed by the finish menu's and the
// leaderboard's pad keys and the player's discrete actions.

#include "client/app/key_flows.hpp"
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
// is made; Escape leaves a track while it connects or loads.
void menu_pads(const MenuKeying& records, kelvane_impl::engine::PluginContext& context);

// The tuning panel's key in the game, the session's room and notices as they stand.
using TunePanelToggling =
    flows::Records<flows::TuningRecords, flows::GameAudio, flows::HudRecords, SessionSlot, flows::RoomLink>;
void toggle_tune_panel(const TunePanelToggling& records, Now now,
                       kelvane_impl::engine::UserInterfaceContainer& uis);

// In play: the pads into the input state, the finish menu's and the
// leaderboard's pad keys, then the discrete actions (the free camera, the
// view, the tuning panel, the pause, the next track). `Goes::ends` when the
// step ends here without the frame tail (paused, or play left).
using PlayKeys =
    flows::Joined<FinishKeying, KeyAfter, Pausing, TunePanelToggling, flows::Records<flows::CameraRecords>>;
common::steps::Goes play(const PlayKeys& records, Now now, kelvane_impl::engine::PluginContext& context);

// The link to the audio output's menu sounds; none while the game runs silent.
const client::audio::blip::Link* menu_sounds(const client::audio::GameAudio& sound);

// What the menu reads of the app's state and the command line beside its
// records (input::menu::menu_env).
client::input::menu::EnvFacts menu_facts(GameState state, const ClientConfig& config,
                                         const client::settings::GameSettings& settings);

}  // namespace client::app
