#include "client/session/room_join.hpp"

#include <string>

#include "client/net/room_link.hpp"
#include "common/log.hpp"

namespace client::session {

namespace room_join_detail {
constexpr std::string_view JOIN_LOG = "velarkin_client";
}  // namespace room_join_detail

void set_tuning_aside(settings::tune_panel::TuningRecords& tuning, Notices* notices,
                      const game::wire::SocketAddress& server, double now) {
    if (net::loopback(server) || tuning.car_params == tuning.stock_params) return;
    common::log::info(room_join_detail::JOIN_LOG,
                      "joining a remote server: the tuned car is set aside for the stock one");
    tuning.car_params = tuning.stock_params;
    if (!notices) return;
    notices->show(TUNING_SET_ASIDE, now, TUNING_SET_ASIDE_S);
    // The room's own session replaces this one before anything is drawn:
    // the notice goes along, and shows once play begins.
    notices->show_at_play(TUNING_SET_ASIDE, TUNING_SET_ASIDE_S);
}

void open_room_link(std::optional<Session>& session, net::RoomRecords& room, net::NetworkClient link,
                    const Connect& connect, std::chrono::steady_clock::time_point now) {
    auto play_notice = session ? std::move(session->notices.before_play) : std::nullopt;
    session.emplace();
    session->notices.before_play = std::move(play_notice);
    session->room.connect_sent = connect;
    session->room.created_at = now;
    link.last_datagram_at = now;
    session->room.net.emplace(std::move(link));
    room = net::RoomRecords{};
}

bool handshake(RoomSide& room, float dt, std::chrono::steady_clock::time_point now,
               const std::function<Connect()>& fresh) {
    room.connect_resend_in -= dt;
    if (room.connect_resend_in <= 0.0f) {
        room.connect_resend_in = net::CONNECT_RESEND_S;
        if (room.net) {
            if (!room.connect_sent) room.connect_sent = fresh();
            room.net->send(game::wire::messages::ClientMessage{*room.connect_sent});
        }
    }
    const std::optional<float> waited = net::seconds_between(room.created_at, now);
    return waited && *waited > net::HANDSHAKE_LIMIT_S;
}

void follow_into_room(Session& s, net::RoomRecords& records, audio::voice::GameVoice& voice,
                      std::optional<game::wire::messages::Standings>& shown, std::uint32_t room,
                      kelvane_impl::scene::Scene* scene) {
    voice.announcer.left_room();
    voice.held.clear();
    records.move_to_room(room);
    s.room.move_to_room(room, scene);
    s.this_run.race_closed_at.reset();
    shown.reset();
}

RoomCarry carry_room(Session& old) {
    RoomCarry carry{std::move(old.room.net), std::move(old.room.room_state), old.room.own_id,
                    old.room.room_number};
    old.room.net.reset();
    return carry;
}

void resume_room(std::optional<Session>& session, RoomCarry carry) {
    session.emplace(std::move(carry.link));
    session->room.room_state = std::move(carry.room_state);
    session->room.own_id = carry.own_id;
    session->room.room_number = carry.room_number;
}

}  // namespace client::session
