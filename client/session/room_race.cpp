#include "client/session/room_race.hpp"

namespace client::session {

std::optional<game::wire::messages::RoomPhase> room_phase(const Session& s) {
    if (!s.room.room_state) return std::nullopt;
    return s.room.room_state->first.phase;
}

void take_room_state(Session& s, game::wire::messages::RoomState state, game::race::GameMs received_ms) {
    // The note is only shown: the session keeps its cut copy, not the
    // server's bytes.
    s.room.room_note = common::ShownText::cut(state.note);
    state.note.clear();
    s.room.room_state = std::pair{std::move(state), received_ms};
}

void take_own_finish(Session& s, const game::wire::messages::server::Finished& finished) {
    if (finished.verified && (!s.room.own_best_confirmed || finished.time < *s.room.own_best_confirmed))
        s.room.own_best_confirmed = finished.time;
    s.room.own_finish = finished;
}

void refuse_run(Session& s, double now) {
    s.room.verification_failed = true;
    s.notices.show("The server could not check this run, so it won't count.", now, REFUSED_NOTICE_S);
}

void take_progress(Session& s, std::optional<game::wire::PlayerId> own,
                   const game::wire::messages::server::Progress& progress) {
    if (progress.reset) s.room.car_progress.clear();
    for (const auto& entry : progress.cars) {
        if (own && entry.player == *own) continue;
        s.room.car_progress[entry.player.value] = entry.progress;
    }
}

}  // namespace client::session
