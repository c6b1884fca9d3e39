#include "client/session/session_view.hpp"

namespace client::session {

SessionView view_of(const std::optional<Session>& session) {
    if (!session) return {};
    const Session& s = *session;
    return {.identity = &s.identity,
            .track = s.track.get(),
            .drawing = &s.drawing,
            .run = s.run ? &*s.run : nullptr,
            .room = &s.room,
            .ghosts = &s.ghosts,
            .countdown = &s.countdown,
            .backdrop = s.backdrop.on};
}

}  // namespace client::session
