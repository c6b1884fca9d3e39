#pragma once
// The session's records as the steps outside it that read several of them
// see them: `app/`'s gatherings, the input's rules and a running scenario's
// hooks and walks alike. Read-only, each none without a session. Made
// afresh where it is read (`view_of`): it points into the session, so it
// lives no longer than the session does unchanged.
//
//   const audio::SoundFacts heard = app::sound_facts(state, now, session::view_of(session), ...);
//   scenario->tick(session::view_of(session));

#include <memory>
#include <optional>

#include "client/session/session.hpp"

namespace client::session {

struct SessionView {
    const TrackIdentity* identity = nullptr;
    // The track played, none while it is not known yet; shared so that the
    // scenario's racing line thread can keep it alive.
    std::shared_ptr<const game::track::Track> track;
    const TrackDrawing* drawing = nullptr;
    const game::race::RunState* run = nullptr;  // none before the run starts
    const OwnRun* own = nullptr;
    const RoomSide* room = nullptr;
    const Ghosts* ghosts = nullptr;
    const Countdown* countdown = nullptr;
    const ThisRun* this_run = nullptr;
    const Effects* effects = nullptr;
    bool backdrop = false;  // the session is the one behind the menu

    // There is a session.
    bool exists() const { return identity != nullptr; }
    // The session whose ticks are the player's own: not the menu's backdrop.
    bool own_run() const { return !backdrop && track != nullptr; }
    // A room's link is open for the player's own play.
    bool connected() const { return room != nullptr && room->net && !backdrop; }
};

// The view of `session`; every record none without one.
SessionView view_of(const std::optional<Session>& session);
SessionView view_of(const Session& session);

}  // namespace client::session
