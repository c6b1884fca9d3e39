#pragma once
// The session's records as the steps outside it that read several of them
// see them: read-only, each none without a session. Made afresh where it
// is read (`view_of`): it points into the session, so it lives no longer
// than the session does unchanged.
//
//   const audio::SoundFacts heard = app::sound_facts(state, now, session::view_of(session), ...);

#include <optional>

#include "client/session/session.hpp"

namespace client::session {

struct SessionView {
    const TrackIdentity* identity = nullptr;
    const game::track::Track* track = nullptr;  // none while the track is not known yet
    const TrackDrawing* drawing = nullptr;
    const game::race::RunState* run = nullptr;  // none before the run starts
    const RoomSide* room = nullptr;
    const Ghosts* ghosts = nullptr;
    const Countdown* countdown = nullptr;
    bool backdrop = false;  // the session is the one behind the menu

    // There is a session.
    bool exists() const { return identity != nullptr; }
};

// The view of `session`; every record none without one.
SessionView view_of(const std::optional<Session>& session);

}  // namespace client::session
