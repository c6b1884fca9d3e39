// What the room server says, a handler per kind of message
// (server_message_handlers.hpp), each to the component that keeps what it
// tells: the room's members, looks, chat and admission
// are the room link's (net/messages.hpp), the room's racing too
// (net/room_messages.hpp) with what the session keeps of it
// (session/room_race.hpp, session/room_join.hpp), the relayed inputs the
// session's. Admission, a refusal and the room's next track reach across
// the game: the track entered or left, the scenario told.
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

// An admission: the room link and the announcer told, the car's look shared,
// the room's track entered.
using Admission = Joined<RoomTrack, Records<RoomLink, GameAudio>>;

// Admitted: the room's track loads at once (fetched when it is not here).
void on_connect_accepted(const Admission& r, const SM::ConnectAccepted& m,
                         kelvane_impl::engine::PluginContext& context) {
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
    enter_room_track(r, context.resource_manager, m.track, m.track_hash, m.slot_left_s.has_value());
}

// A refusal: the track left, a scenario ended or the menu's notice given.
using Refusal = Joined<GivingUp, Records<RoomLink>>;

// Refused, or dropped from the room: the room is left, and the menu says why.
void on_connect_rejected(const Refusal& r, const SM::ConnectRejected& m,
                         kelvane_impl::scene::SceneContainer& scenes) {
    std::error_code error;
    std::optional<common::OwnText> notice = client::net::on_connect_rejected(
        m, r.get<RoomLink>().room.own_id.has_value(), std::filesystem::is_directory("bundled", error));
    if (!notice) return;
    leave(r, scenes);  // tells the room
    if (end_scenario_on_connection_error(r.get<ScenarioSlot>(), r.get<GameHooks>(), m.reason)) return;
    r.get<flows::MenuRecords>().menu_notice = std::move(*notice);
}

// The room's next track: the old one left, the new one entered around the same link.
using TrackChanging = Joined<Leaving, RoomTrack, Records<RoomLink>>;

// The room moves on to its next track: the old track is left without a
// word to the server, and a new session around the same link enters the
// room's new track, keeping what the room told so far.
void on_track_change(const TrackChanging& r, SM::TrackChange change,
                     kelvane_impl::engine::PluginContext& context) {
    RoomLink& room_link = r.get<RoomLink>();
    SessionSlot& session = r.get<SessionSlot>();
    GameAudio& sound = r.get<GameAudio>();
    client::net::on_track_change(room_link.room, sound.voice, change);
    client::session::RoomCarry carry = client::session::carry_room(*session);
    leave(r, context.scenes);
    // Said once the next track shows; the leave above hushed the old track's lines.
    client::net::announce_next_track(sound.voice);
    client::session::resume_room(session, std::move(carry));
    room_link.room.notes = client::net::shown_notes(change.circuit);
    if (ScenarioSlot& scenario = r.get<ScenarioSlot>()) scenario->facts.track_changes.push_back(change.track);
    enter_room_track(r, context.resource_manager, std::move(change.track), change.track_hash, true);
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
// standings shown, and the session following the room's race.
using RoomRace = Joined<RoomFollow, Records<RoomLink, GameAudio, HudRecords>>;

void on_room_state(const RoomRace& r, SM::RoomState m, Now now) {
    const game::race::GameMs received_ms =
        client::net::on_room_state(r.get<RoomLink>().room, r.get<GameAudio>().voice, m.state);
    if (client::scenario::RoomFacts* facts = room_facts(r.get<ScenarioSlot>())) facts->record_state(m.state);
    client::session::take_room_state(*r.get<SessionSlot>(), std::move(m.state), received_ms);
    client::app::follow_room(r, r.get<HudRecords>().standings, now);
}

void on_standings(const RoomRace& r, SM::Standings m, Now now) {
    client::net::RoomRecords& room = r.get<RoomLink>().room;
    HudRecords& hud_records = r.get<HudRecords>();
    if (client::scenario::RoomFacts* facts = room_facts(r.get<ScenarioSlot>()))
        facts->standings(m.standings.rows, room.own_id);
    client::net::on_standings(room, r.get<GameAudio>().voice,
                              client::session::room_phase(*r.get<SessionSlot>()), now.s,
                              hud_records.standings, std::move(m.standings));
    client::app::follow_room(r, hud_records.standings, now);
}

}  // namespace server_messages_detail

void ServerMessageHandlers::operator()(SM::ConnectAccepted& m) const {
    server_messages_detail::on_connect_accepted(records, m, context);
}

void ServerMessageHandlers::operator()(SM::ConnectRejected& m) const {
    server_messages_detail::on_connect_rejected(records, m, context.scenes);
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
    server_messages_detail::on_track_change(records, std::move(m), context);
}

void ServerMessageHandlers::operator()(SM::RoomState& m) const {
    server_messages_detail::on_room_state(records, std::move(m), now);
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
}

}  // namespace client::app
