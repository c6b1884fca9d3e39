#include "client/scenario/session_seen.hpp"

namespace client::scenario {

SessionSeen session_seen(const client::session::Session* s) {
    if (s == nullptr) return {};
    return {.run = s->run ? &*s->run : nullptr,
            .track = s->track,
            .identity = &s->identity,
            .drawing = &s->drawing,
            .own = &s->own,
            .room = &s->room,
            .ghosts = &s->ghosts,
            .effects = &s->effects,
            .backdrop = s->backdrop.on};
}

}  // namespace client::scenario
