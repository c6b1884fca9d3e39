#pragma once
// The landing of a track download: once per update step the game looks
// whether the track it asked for has arrived, and then starts the solo run
// or loads the room's track that waited for it, or tells the player why it
// did not come.
//
// When the engine holds the map already, read from an older file, the game
// first has the engine read the file again and waits for the engine to say
// it has (`TrackReload`); only then does the track start. A reread the
// engine never reports in 60 s of the game clock counts as a failed
// download: the player is back in the menu and the game goes on.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "client/app/game_fwd.hpp"
#include "client/content/track_store.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-resource/event.hpp"

namespace client::app {

// How long the engine has to read a landed map again.
inline constexpr double REREAD_LIMIT_S = 60.0;

// A landed track the engine is reading again.
struct TrackReload {
    std::optional<std::size_t> solo;  // the solo start waiting for it; none for a room's track
    // The engine's resource events, subscribed to just before the reread was asked for.
    kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> events;
    std::string id;         // the track's id, for the player's notice
    std::string path;       // the map file as the download named it
    double asked_at = 0.0;  // s of `now`
};

// The track download in progress and the landed map being read again,
// both polled once per update step.
struct TrackArrival {
    std::optional<client::content::track_files::Fetch> track_fetch;
    std::optional<TrackReload> track_reload;
};

void track_arrival(Game& game, kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
