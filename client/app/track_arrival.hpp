#pragma once
// The landing of a track download: once per update step the game looks
// whether the track it asked for has arrived, and then starts the solo run
// or loads the room's track that waited for it, or tells the player why it
// did not come. The records it polls are the session's
// (session/track_arrival.hpp).

#include <chrono>
#include <optional>

#include "client/app/flows.hpp"
#include "client/app/frame_records.hpp"
#include "client/app/update_values.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/track_arrival.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

// What a landed track reads: the download and the reread, the session,
// the menu's notice and the app state; what it carries out (the track left,
// the menu's notice, the main menu, a solo start or the menu's backdrop
// opened) it asks for.
using Arriving = flows::Records<flows::TrackArrival, SessionSlot, flows::SessionRecords, flows::MenuRecords,
                                GameState, SceneSlot, ScenarioSlot, Asked>;

// The track reread, once it is in, asked to be carried out, and the
// download asked to be looked at after it; once per update step.
void track_arrival(const Arriving& records, Now now, kelvane_impl::engine::PluginContext& context);
// The track downloaded, once it is in, asked to be carried out.
void download_landed(const Arriving& records, Now now, kelvane_impl::engine::PluginContext& context);

// The backdrop a landed track asked for opened.
using BackdropOpening = flows::Records<SessionSlot, flows::SessionRecords, flows::TrackArrival,
                                       flows::AccountRecords, flows::MenuRecords, FrameRecords, ScenarioSlot,
                                       GameHooks>;
void open_backdrop_asked(const BackdropOpening& records, kelvane_impl::engine::PluginContext& context);

// The menu's backdrop opened (session::start_backdrop); one that waits for
// its track's download keeps the frame from counting the menu as left.
void start_backdrop(std::optional<client::session::Session>& session,
                    client::session::SessionRecords& records, client::session::TrackArrival& arrival,
                    const client::account::Account& account, const client::menu::Menu& menu,
                    client::app::FrameRecords& frame, const kelvane_resource::ResourceManager& manager,
                    bool scripted, std::chrono::steady_clock::time_point created);

}  // namespace client::app
