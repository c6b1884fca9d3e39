#pragma once
// The account's events as the game carries them out: net/account_events.hpp
// handles each event in the records below the session and answers what it
// asks of the game above (a notice, the announcer's line, a watch, a
// rejoin, a download again, a scenario's facts); this is the gathering of
// what the events read of the game and the carrying out of those asks.
//
//   app::pump_account(account_records, asked, now);   // the update step, once; carried out after
//
// Everything here runs on the main thread and never waits.

#include <functional>

#include "client/account/account.hpp"
#include "client/app/flows.hpp"
#include "client/app/update_values.hpp"
#include "client/settings/pref.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace client::app {

// One event, handled in the records below the session; what it asks of
// the game above is asked for (a `net::AccountAsk` of its own), in its order.
using AccountEventHandling =
    flows::Records<GameState, SessionSlot, flows::SessionRecords, ClientConfig, flows::AccountRecords,
                   flows::RoomLink, flows::MenuRecords, flows::HudRecords, flows::GameSettings,
                   flows::SettingsSaving, Asked>;
void handle_account_event(const AccountEventHandling& records, Now now, client::account::Event event);

// What an account event asks of the game, carried out: a notice and the
// announcer's line, a scenario's facts, a record ghost, a board; a
// connection, a rejoin, a watch, a download again and the account's
// settings followed are asked on.
using AccountAsks =
    flows::Records<SessionSlot, ScenarioSlot, flows::SessionRecords, flows::GameSettings, flows::AccountRecords,
                   flows::RoomLink, flows::GameAudio, flows::TuningRecords, GameHooks, GameState, Asked>;
void carry_out_account_ask(const AccountAsks& records, Now now, client::net::AccountAsk& wanted);

// The account's events of this step asked to be handled, each in its
// order, then the car's look and the menus' sign-in as the events left
// them (`account_settled`).
void pump_account(client::account::AccountRecords& account_records, Asked& asked, Now now);
using AccountSettling = flows::Records<flows::AccountRecords, flows::SessionRecords, flows::GameSettings,
                                       flows::MenuRecords>;
void account_settled(const AccountSettling& records);

// The room's connection opened once the account's ticket came; without a
// server to reach the join is given up.
void open_room(const Connecting& records);

// A campaign track fetched again (the track left before): the download
// started, a scenario told.
using FetchingAgain = flows::Records<flows::SessionRecords, ScenarioSlot, flows::TrackArrival,
                                     flows::AccountRecords, GameState>;
void fetch_again(const FetchingAgain& records, const client::net::ask::FetchAgain& fetch);

// The account's settings shared and answered (`net::settings_taken`).
using SettingsTaking = flows::Records<flows::SettingsSaving, flows::GameSettings, flows::AccountRecords,
                                      flows::RoomLink, SessionSlot, flows::MenuRecords>;
void take_account_settings(const SettingsTaking& records, std::string_view document, Now now);

}  // namespace client::app
