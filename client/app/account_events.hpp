#pragma once
// The account's events as the game carries them out: net/account_events.hpp
// handles each event in the records below the session and answers what it
// asks of the game above (a notice, the announcer's line, a watch, a
// rejoin, a download again, a scenario's facts); this is the gathering of
// what the events read of the game and the carrying out of those asks.
//
//   app::pump_account(records, now, context, follow);   // the update step, once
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

// What the account's events change and ask: the records below the session
// they are handled in, and what they ask of the game above (a notice and
// the announcer's line, a scenario's facts, a connection or its giving up,
// a rejoin, a watch, a record ghost, a board, a download again).
using AccountAsks = flows::Joined<Leaving, Connecting, SoloStart, flows::Records<flows::SettingsSaving>>;

// The game following a changed preference at once (`Game::apply_pref`),
// as the account's settings ask it for every preference they carry.
using FollowPref = std::function<void(client::settings::Pref)>;

// One event, run to its end: handled in the records, then what it asks
// carried out in its order.
void handle_account_event(const AccountAsks& records, Now now, client::account::Event event,
                          kelvane_impl::engine::PluginContext& context, const FollowPref& follow);

// The account's events of this step, each carried out in its order; then
// the car's look and the menus' sign-in as the events left them.
void pump_account(const AccountAsks& records, Now now, kelvane_impl::engine::PluginContext& context,
                  const FollowPref& follow);

}  // namespace client::app
