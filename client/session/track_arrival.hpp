#pragma once
// The track download in progress and a landed map the engine reads again:
// the records the session's way keeps while a track it asked for is on its
// way (the update step polls them once, app/track_arrival.hpp).
//
// When the engine holds the map already, read from an older file, the game
// first has the engine read the file again and waits for the engine to say
// it has (`TrackReload`); only then does the track start. A reread the
// engine never reports in 60 s of the game clock counts as a failed
// download: the player is back in the menu and the game goes on.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "client/content/track_store.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-resource/event.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::session {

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

// What a track's arrival asks of the game, in this order.
struct Arrival {
    bool leave = false;                 // the room's session that waited lets go
    std::optional<common::OwnText> notice;  // the menu's notice: why the track did not come
    bool to_menu = false;               // back to the menu
    std::optional<std::size_t> solo;    // the solo start that waited, started now
    bool backdrop = false;              // the menu's backdrop opens on the landed track
};

// What the arrival reads beyond its records.
struct ArrivalFacts {
    const kelvane_resource::ResourceManager& manager;
    const common::OwnText& notice;  // the menu's notice in force
    bool bare_menu = false;     // the menu shows over the game scene with no session
    double now = 0.0;           // s
    // A running scenario hears of each track that landed, by its id.
    std::function<void(const std::string& id)> downloaded;
};

// The wait for the engine to read a landed map again: the start that waited
// for it, once the engine said so; a failed download after REREAD_LIMIT_S.
Arrival reread_wait(TrackArrival& arrival, std::optional<Session>& session, SessionRecords& records,
                    const ArrivalFacts& facts);

// The download's answer, once it is in: the landed track started (read
// again first when the engine holds an older file of it), or the failure
// the player is told of.
Arrival download_poll(TrackArrival& arrival, std::optional<Session>& session, SessionRecords& records,
                      const ArrivalFacts& facts);

}  // namespace client::session
