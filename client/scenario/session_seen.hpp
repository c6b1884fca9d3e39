#pragma once
// What a running scenario reads of the session: its hooks, the menu walks
// and the room walk read these records and nothing else of it, each
// read-only, and are handed them rather than the session.
//
//   scenario->tick(scenario::session_seen(&session));

#include <memory>

#include "client/session/session.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"

namespace client::scenario {

// The session's records as the scenario reads them; each none without a
// session. Made afresh where it is read: it points into the session, so it
// lives no longer than the session does unchanged.
struct SessionSeen {
    const game::race::RunState* run = nullptr;  // none before the run starts
    // The track played, none while it is not known yet; shared so that the
    // racing line's thread can keep it alive.
    std::shared_ptr<const game::track::Track> track;
    const client::session::TrackIdentity* identity = nullptr;
    const client::session::TrackDrawing* drawing = nullptr;
    const client::session::OwnRun* own = nullptr;
    const client::session::RoomSide* room = nullptr;
    const client::session::Ghosts* ghosts = nullptr;
    const client::session::Effects* effects = nullptr;
    bool backdrop = false;  // the session is the one behind the menu

    // There is a session.
    bool exists() const { return identity != nullptr; }
    // The session whose ticks are the player's own: not the menu's backdrop.
    bool own_run() const { return !backdrop && track != nullptr; }
    // A room's link is open for the player's own play.
    bool connected() const { return room != nullptr && room->net && !backdrop; }
};

// The records of session `s` (none), as the scenario reads them.
SessionSeen session_seen(const client::session::Session* s);

}  // namespace client::scenario
