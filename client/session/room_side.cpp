#include "client/session/room_side.hpp"

#include "client/session/session.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::session {

bool RoomSide::waiting_on_finish() const {
    return status && *status == "Waiting for the others to finish";
}

void RoomSide::send_chat(const std::string& text) {
    if (!net) return;
    net->send_reliable(game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::Chat{text}});
}

void RoomSide::switch_team() {
    if (!net) return;
    net->send_reliable(
        game::wire::messages::ClientMessage{game::wire::messages::ClientMessage::SwitchTeam{}});
}

void RoomSide::report_round_trip(double now) {
    if (now - last_ping_at < PING_REPORT_S) return;
    last_ping_at = now;
    // Only an admitted driver reports: a join still under way has no room.
    if (net && own_id)
        net->send(game::wire::messages::ClientMessage{
            game::wire::messages::ClientMessage::PingReport{net->ping_ms()}});
}

void RoomSide::move_to_room(std::uint32_t room, kelvane_impl::scene::Scene* scene) {
    room_number = room;
    for (auto& [id, remote] : remotes) {
        if (!scene) break;
        for (auto* car : {&remote.car, &remote.second_car})
            if (*car) (*car)->remove(scene->graph);
        if (remote.effects) remote.effects->remove(*scene);
    }
    remotes.clear();
    room_state.reset();
    my_race.reset();
    car_progress.clear();
    shown_ids = {};
    shown_sent.reset();
}

const RoomSide* room_of(const std::optional<Session>& session) {
    return session ? &session->room : nullptr;
}

RoomSide* room_of(std::optional<Session>& session) {
    return session ? &session->room : nullptr;
}

}  // namespace client::session
