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

// What a landed track carries out: the track left, the menu's notice, the
// main menu, a solo start or the menu's backdrop opened.
using Arriving = flows::Joined<Leaving, SoloStart, flows::Records<ScenarioSlot>>;

// The track reread or downloaded, once it is in, carried out; once per update step.
void track_arrival(const Arriving& records, Now now, kelvane_impl::engine::PluginContext& context);

// The menu's backdrop opened (session::start_backdrop); one that waits for
// its track's download keeps the frame from counting the menu as left.
void start_backdrop(std::optional<client::session::Session>& session,
                    client::session::SessionRecords& records, client::session::TrackArrival& arrival,
                    const client::account::Account& account, const client::menu::Menu& menu,
                    client::app::FrameRecords& frame, const kelvane_resource::ResourceManager& manager,
                    bool scripted, std::chrono::steady_clock::time_point created);

}  // namespace client::app
