// What the room server says, a handler per kind of message
// (server_message_handlers.hpp), each to the component that keeps what it
// tells: the room's members, looks, chat and admission
// are the room link's (net/messages.hpp), the room's racing too
// (net/room_messages.hpp) with what the session keeps of it
// (session/room_race.hpp, session/room_join.hpp), the relayed inputs the
// session's. Admission, a refusal and the room's next track reach across
// the game: the track entered or left, the scenario told, each asked for
// (asked.hpp) and carried out before the next message.
#include <filesystem>

#include "client/app/connection_error.hpp"
#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/server_message_handlers.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/net/car_style_share.hpp"
#include "client/net/messages.hpp"
#include "client/net/room_messages.hpp"
#include "client/session/remote/relay.hpp"
#include "client/session/room_join.hpp"
#include "client/session/room_race.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/upload.hpp"
#include "common/panic.hpp"

namespace client::app {

namespace server_messages_detail {

using SM = game::wire::messages::ServerMessage;
using client::audio::GameAudio;
using client::hud::HudRecords;
using client::net::RoomLink;
using common::steps::Joined;
using common::steps::Records;

// The room link following the connection into a newer room, the session's
// room and the standings shown with it.
using RoomMove = Records<SessionSlot, RoomLink, GameAudio, HudRecords, SceneSlot>;

// The room link follows the connection into a newer room.
void follow_into_room(const RoomMove& r, std::uint32_t room, kelvane_impl::scene::SceneContainer& scenes) {
    const SceneSlot& scene = r.get<SceneSlot>();
    if (scene && !scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    client::session::follow_into_room(*r.get<SessionSlot>(), r.get<RoomLink>().room, r.get<GameAudio>().voice,
                                      r.get<HudRecords>().standings, room, scene ? &scenes[*scene] : nullptr);
}

// An admission: the room link and the announcer told, the car's look
// shared, the room's track asked to be entered.
using Admission = Records<RoomLink, SessionSlot, ScenarioSlot, GameAudio, flows::GameSettings, GameState, Asked>;

// Admitted: the room's track loads at once (fetched when it is not here).
void on_connect_accepted(const Admission& r, const SM::ConnectAccepted& m) {
    RoomLink& room_link = r.get<RoomLink>();
    SessionSlot& session = r.get<SessionSlot>();
    ScenarioSlot& scenario = r.get<ScenarioSlot>();
    if (!client::net::on_connect_accepted(room_link.room, r.get<GameAudio>().voice, m)) return;
    // The session's own id is what its room follower, the relay and the HUD
    // tell the driver's own row and car by.
    session->room.take_acceptance(m.you.value);
    if (scenario) scenario->on_welcome(client::session::room_of(session));
    client::net::share_car_style(room_link.room, session_link(client::session::room_of(session)),
                                 r.get<flows::GameSettings>().car_style());
    r.get<GameState>() = GameState::Loading;
    r.get<Asked>().ask(asks::RoomTrack{m.track, m.track_hash, m.slot_left_s.has_value()});
}

// Refused, or dropped from the room: the room asked to be left (which
// tells it), and a scenario ended or the menu told why.
void on_connect_rejected(const Records<RoomLink, Asked>& r, const SM::ConnectRejected& m) {
    std::error_code error;
    std::optional<common::OwnText> notice = client::net::on_connect_rejected(
        m, r.get<RoomLink>().room.own_id.has_value(), std::filesystem::is_directory("bundled", error));
    if (!notice) return;
    Asked& asked = r.get<Asked>();
    asked.ask(asks::Leave{});
    asked.ask(asks::GivenUp{m.reason, std::move(notice)});
}

// The room moves on to its next track: the room link and the announcer
// told, and the old track asked to be left without a word to the server,
// what the room told so far carried to the next.
using TrackChanging = Records<RoomLink, SessionSlot, GameAudio, Asked>;
void on_track_change(const TrackChanging& r, SM::TrackChange change) {
    client::net::on_track_change(r.get<RoomLink>().room, r.get<GameAudio>().voice, change);
    Asked& asked = r.get<Asked>();
    asked.ask(asks::Leave{});
    asked.ask(asks::NextRoomTrack{client::session::carry_room(*r.get<SessionSlot>()), std::move(change)});
}

// A roster entry of a newer room takes the connection there first.
void on_roster_entry(const RoomMove& r, SM::RosterEntry m, kelvane_impl::scene::SceneContainer& scenes) {
    RoomLink& room_link = r.get<RoomLink>();
    if (client::net::is_newer_room(room_link.room, m.room_number)) follow_into_room(r, m.room_number, scenes);
    client::net::on_roster_entry(room_link.room, std::move(m));
}

// A run's end as the room told it: the room link, the session and a scenario.
using RunTold = Records<RoomLink, SessionSlot, ScenarioSlot>;

// A finish told in the room; the player's own goes on to the session and
// the scenario.
void on_finished(const RunTold& r, const SM::Finished& m, Now now) {
    RoomLink& room_link = r.get<RoomLink>();
    SessionSlot& session = r.get<SessionSlot>();
    if (!client::net::on_finished(room_link.room, now.s, m)) return;
    client::session::take_own_finish(*session, m);
    if (ScenarioSlot& scenario = r.get<ScenarioSlot>())
        scenario->on_server_finish(session ? &session->own : nullptr, room_link.room.own_id, m);
}

void on_run_rejected(const RunTold& r, const SM::RunRejected& m, Now now) {
    client::net::on_run_rejected(r.get<RoomLink>().room, m);
    client::session::refuse_run(*r.get<SessionSlot>(), now.s);
    if (ScenarioSlot& scenario = r.get<ScenarioSlot>()) scenario->on_run_rejected();
}

// A running scenario's facts of the room; none without a scenario.
client::scenario::RoomFacts* room_facts(std::optional<client::scenario::ScenarioRunner>& scenario) {
    return scenario ? &scenario->facts.room : nullptr;
}

// The room's race as it stands: the room link, the announcer, the
// standings shown, and the session asked to follow the room's race.
using RoomRace = Records<RoomLink, GameAudio, HudRecords, SessionSlot, ScenarioSlot, Asked>;

void on_room_state(const RoomRace& r, SM::RoomState m) {
    const game::race::GameMs received_ms =
        client::net::on_room_state(r.get<RoomLink>().room, r.get<GameAudio>().voice, m.state);
    if (client::scenario::RoomFacts* facts = room_facts(r.get<ScenarioSlot>())) facts->record_state(m.state);
    client::session::take_room_state(*r.get<SessionSlot>(), std::move(m.state), received_ms);
    r.get<Asked>().ask(asks::FollowRoom{});
}

void on_standings(const RoomRace& r, SM::Standings m, Now now) {
    client::net::RoomRecords& room = r.get<RoomLink>().room;
    HudRecords& hud_records = r.get<HudRecords>();
    if (client::scenario::RoomFacts* facts = room_facts(r.get<ScenarioSlot>()))
        facts->standings(m.standings.rows, room.own_id);
    client::net::on_standings(room, r.get<GameAudio>().voice,
                              client::session::room_phase(*r.get<SessionSlot>()), now.s,
                              hud_records.standings, std::move(m.standings));
    r.get<Asked>().ask(asks::FollowRoom{});
}

}  // namespace server_messages_detail

void enter_next_room_track(const NextRoomTracking& r, asks::NextRoomTrack next,
                           const kelvane_resource::ResourceManager& manager) {
    flows::RoomLink& room_link = r.get<flows::RoomLink>();
    client::audio::GameAudio& sound = r.get<client::audio::GameAudio>();
    // Said once the next track shows; the leave before hushed the old track's lines.
    client::net::announce_next_track(sound.voice);
    client::session::resume_room(r.get<SessionSlot>(), std::move(next.carry));
    room_link.room.notes = client::net::shown_notes(next.change.circuit);
    if (ScenarioSlot& scenario = r.get<ScenarioSlot>()) scenario->facts.track_changes.push_back(next.change.track);
    enter_room_track(r, manager, std::move(next.change.track), next.change.track_hash, true);
}

void ServerMessageHandlers::operator()(SM::ConnectAccepted& m) const {
    server_messages_detail::on_connect_accepted(records, m);
}

void ServerMessageHandlers::operator()(SM::ConnectRejected& m) const {
    server_messages_detail::on_connect_rejected(records, m);
}

void ServerMessageHandlers::operator()(SM::PlayerJoined& m) const {
    client::net::on_player_joined(records.get<flows::RoomLink>().room, std::move(m), now.s);
}

void ServerMessageHandlers::operator()(SM::RosterEntry& m) const {
    server_messages_detail::on_roster_entry(records, std::move(m), context.scenes);
}

void ServerMessageHandlers::operator()(SM::RoomChanged& m) const {
    if (client::net::on_room_changed(records.get<flows::RoomLink>().room, m))
        server_messages_detail::follow_into_room(records, m.room_number, context.scenes);
}

void ServerMessageHandlers::operator()(SM::PlayerLeft& m) const {
    client::net::on_player_left(records.get<flows::RoomLink>().room, m, now.s);
}

void ServerMessageHandlers::operator()(SM::CarStyleChanged& m) const {
    flows::RoomLink& room_link = records.get<flows::RoomLink>();
    if (client::net::on_car_style_changed(room_link.room, m))
        session::restyle_remote(records.get<SessionSlot>(), room_link, m.player,
                                client::app::game_scene(records.get<SceneSlot>(), context.scenes));
}

void ServerMessageHandlers::operator()(SM::Chat& m) const {
    client::net::on_chat(records.get<flows::RoomLink>().room, m, records.get<flows::GameSettings>().muted,
                         now.s);
}

void ServerMessageHandlers::operator()(SM::Finished& m) const {
    server_messages_detail::on_finished(records, m, now);
}

void ServerMessageHandlers::operator()(SM::RunRejected& m) const {
    server_messages_detail::on_run_rejected(records, m, now);
}

void ServerMessageHandlers::operator()(SM::TrackChange& m) const {
    server_messages_detail::on_track_change(records, std::move(m));
}

void ServerMessageHandlers::operator()(SM::RoomState& m) const {
    server_messages_detail::on_room_state(records, std::move(m));
}

void ServerMessageHandlers::operator()(SM::Standings& m) const {
    server_messages_detail::on_standings(records, std::move(m), now);
}

void ServerMessageHandlers::operator()(SM::Progress& m) const {
    client::session::take_progress(*records.get<SessionSlot>(), records.get<flows::RoomLink>().room.own_id,
                                   m);
}

void ServerMessageHandlers::operator()(SM::Board& m) const {
    client::session::Session& s = *records.get<SessionSlot>();
    client::net::on_board(records.get<flows::RoomLink>().room,
                          records.get<flows::AccountRecords>().account.flags, m);
    if (ScenarioSlot& scenario = records.get<ScenarioSlot>())
        scenario->facts.voice.board_served({s.room.created_at, m.track}, m.rows);
    s.board.take(s.identity.board_track, m.track, std::move(m.rows));
}

void ServerMessageHandlers::operator()(SM::InputsReceived& m) const {
    client::session::take_inputs_held(*records.get<SessionSlot>(), m.held);
}

// The other drivers' inputs keep their remote runs; a gap asks the room for them again.
void ServerMessageHandlers::operator()(SM::Relay& m) const {
    client::session::remote::take_relays(*records.get<SessionSlot>(), records.get<flows::RoomLink>().room,
                                         records.get<flows::TuningRecords>().car_params, m,
                                         records.get<FrameRecords>().frame_driver.clock.now(),
                                         records.get<ClientConfig>().clock_rate.value_or(1));
}

void ServerMessageHandlers::operator()(SM::Status& m) const {
    client::net::on_status(records.get<flows::RoomLink>().room, m);
}

// The network client has taken the round trip from a pong
// (`NetworkClient::ping_ms`); the copy it hands on tells the game nothing.
void ServerMessageHandlers::operator()(SM::Pong&) const {}

// The network client acks a reliable message and hands on what it wraps;
// one never reaches the game still wrapped.
void ServerMessageHandlers::operator()(SM::Reliable&) const {}

// The network client takes an ack off its resend queue; none is handed on.
void ServerMessageHandlers::operator()(SM::Ack&) const {}

void handle_message(const RoomMessages& records, Now now, game::wire::messages::ServerMessage message,
                    kelvane_impl::engine::PluginContext& context) {
    if (!records.get<SessionSlot>()) return;
    visit_message(ServerMessageHandlers{records, now, context}, message.value);
}

void Game::handle_message(game::wire::messages::ServerMessage message,
                          kelvane_impl::engine::PluginContext& context) {
    client::app::handle_message(game_records(*this), Now{now}, std::move(message), context);
    carry_out(context);
}

}  // namespace client::app
