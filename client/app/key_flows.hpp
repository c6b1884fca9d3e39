#pragma once
// The game's work on a key and on what the menus answer: a main-menu key,
// the menu's action carried out, a finish-menu key, a key of play nothing
// else took, and a changed preference followed. Each is a function of the
// records it takes, named as one bundle of the flows it starts
// (flows.hpp), so that a step's row, the window's events, the pads and a
// scenario's walks hand on their own records.
//
//   client::app::menu_key(records, MenuKey::Down, Now{now}, context);  // any set holding `MenuActing`'s
//   client::app::apply_pref(records, settings::PrefTag::Graphics, Now{now}, context);
#include <span>

#include "client/app/flows.hpp"
#include "client/app/update_values.hpp"
#include "client/menu/menu.hpp"
#include "client/settings/action.hpp"
#include "client/settings/pref.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// A changed preference followed at once: the renderer's record, the window,
// the frame cap, the shared textures, the camera and the session's ghosts;
// a backdrop built in the other pretty mode is asked to be left for a fresh
// one.
using PrefApplying =
    flows::Records<FrameRecords, flows::GameSettings, ClientConfig, SessionSlot, SceneSlot, flows::CameraRecords,
                   ScenarioSlot, TextureRecords, flows::SessionRecords, flows::AccountRecords,
                   flows::TuningRecords, Asked>;
void apply_pref(const PrefApplying& records, client::settings::Pref pref, Now now,
                kelvane_impl::engine::PluginContext& context);

// What the menu reads of the game beside its own records (`input::menu::menu_env`).
using MenuSeeing =
    flows::Records<flows::MenuRecords, flows::GameSettings, flows::InputRecords, SessionSlot,
                   flows::SessionRecords, flows::AccountRecords, flows::RoomLink, GameState, ClientConfig>;
client::menu::MenuEnv menu_env(const MenuSeeing& records);

// Whether the finish menu is up over the track in play (the tuning panel
// keeps it down).
using FinishSeeing =
    flows::Records<flows::MenuRecords, SessionSlot, flows::InputRecords, GameState, flows::TuningRecords>;
bool finish_menu_up(const FinishSeeing& records);

// What the menu answers carried out over what the menu reads: the settings
// kept and shared at once, and what reaches across the game (a track left,
// a campaign track driven solo, back to the paused run, a room joined, a
// preference followed, signed out) asked for.
using MenuActing =
    flows::Records<flows::MenuRecords, flows::GameSettings, flows::AccountRecords, flows::SessionRecords,
                   SessionSlot, ClientConfig, flows::InputRecords, GameState, flows::RoomLink, FrameRecords,
                   flows::SettingsSaving, Asked>;
void menu_action(const MenuActing& records, const client::menu::MenuAction& action, Now now,
                 kelvane_impl::engine::PluginContext& context);

// One main-menu key: the menu's answer asked to be carried out.
using MenuKeying = flows::Joined<MenuSeeing, flows::Records<flows::HudRecords, FrameRecords, flows::GameAudio, Asked>>;
void menu_key(const MenuKeying& records, client::menu::MenuKey key);

// One key to the finish menu (none without a session); its choice asked
// for: the next track, the run again, back to the cup, the room left or a
// vote.
using FinishKeying = flows::Records<SessionSlot, flows::MenuRecords, flows::InputRecords, flows::HudRecords,
                                    flows::GameAudio, flows::SessionRecords, Asked>;
void finish_menu_key(const FinishKeying& records, client::menu::MenuKey key, Now now);

// A key of play nothing else took (`actions` its bindings): the free
// camera, or the view back from the fly-over; either starts the run afresh
// when nobody has driven it.
using KeyAfter = flows::Joined<RunStart, flows::Records<flows::InputRecords>>;
void after_key(const KeyAfter& records, std::span<const client::settings::Action> actions, bool pressed,
               Now now);

}  // namespace client::app
