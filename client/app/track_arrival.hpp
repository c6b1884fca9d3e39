#pragma once
// The landing of a track download: once per update step the game looks
// whether the track it asked for has arrived, and then starts the solo run
// or loads the room's track that waited for it, or tells the player why it
// did not come. The records it polls are the session's
// (session/track_arrival.hpp).

#include "client/app/game_fwd.hpp"
#include "client/session/track_arrival.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app {

void track_arrival(Game& game, kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
