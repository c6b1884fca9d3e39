#include "client/session/session_view.hpp"

namespace client::session {

SessionView view_of(const std::optional<Session>& session) {
    if (!session) return {};
    return view_of(*session);
}

SessionView view_of(const Session& s) {
    return {.identity = &s.identity,
            .track = s.track,
            .drawing = &s.drawing,
            .run = s.run ? &*s.run : nullptr,
            .own = &s.own,
            .room = &s.room,
            .ghosts = &s.ghosts,
            .countdown = &s.this_run.countdown,
            .this_run = &s.this_run,
            .effects = &s.effects,
            .backdrop = s.backdrop.on};
}

}  // namespace client::session
