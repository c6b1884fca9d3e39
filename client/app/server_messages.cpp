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

// The room link follows the connection into a newer room.
void follow_into_room(Game& game, std::uint32_t room, kelvane_impl::scene::SceneContainer& scenes) {
    if (game.scene && !scenes.is_valid_handle(*game.scene)) common::panic("The handle must be valid!");
    client::session::follow_into_room(*game.session, game.room_link.room, game.sound.voice,
                                      game.hud_records.standings, room,
                                      game.scene ? &scenes[*game.scene] : nullptr);
}

// Admitted: the room's track loads at once (fetched when it is not here).
void on_connect_accepted(Game& game, const SM::ConnectAccepted& m,
                         kelvane_impl::engine::PluginContext& context) {
    if (!client::net::on_connect_accepted(game.room_link.room, game.sound.voice, m)) return;
    // The session's own id is what its room follower, the relay and the HUD
    // tell the driver's own row and car by.
    game.session->room.take_acceptance(m.you.value);
    if (game.scenario) game.scenario->on_welcome(client::session::room_of(game.session));
    client::net::share_car_style(game.room_link.room, session_link(client::session::room_of(game.session)),
                                 game.settings.car_style());
    game.state = GameState::Loading;
    game.enter_room_track(context.resource_manager, m.track, m.track_hash, m.slot_left_s.has_value());
}

// Refused, or dropped from the room: the room is left, and the menu says why.
void on_connect_rejected(Game& game, const SM::ConnectRejected& m,
                         kelvane_impl::scene::SceneContainer& scenes) {
    std::error_code error;
    std::optional<common::OwnText> notice = client::net::on_connect_rejected(
        m, game.room_link.room.own_id.has_value(), std::filesystem::is_directory("bundled", error));
    if (!notice) return;
    game.leave(scenes);  // tells the room
    if (end_scenario_on_connection_error(game.scenario, game.hooks, m.reason)) return;
    game.menus.menu_notice = std::move(*notice);
}

// The room moves on to its next track: the old track is left without a
// word to the server, and a new session around the same link enters the
// room's new track, keeping what the room told so far.
void on_track_change(Game& game, SM::TrackChange change, kelvane_impl::engine::PluginContext& context) {
    client::net::on_track_change(game.room_link.room, game.sound.voice, change);
    client::session::RoomCarry carry = client::session::carry_room(*game.session);
    game.leave(context.scenes);
    // Said once the next track shows; the leave above hushed the old track's lines.
    client::net::announce_next_track(game.sound.voice);
    client::session::resume_room(game.session, std::move(carry));
    game.room_link.room.notes = client::net::shown_notes(change.circuit);
    if (game.scenario) game.scenario->facts.track_changes.push_back(change.track);
    game.enter_room_track(context.resource_manager, std::move(change.track), change.track_hash, true);
}

// A roster entry of a newer room takes the connection there first.
void on_roster_entry(Game& game, SM::RosterEntry m, kelvane_impl::scene::SceneContainer& scenes) {
    if (client::net::is_newer_room(game.room_link.room, m.room_number))
        follow_into_room(game, m.room_number, scenes);
    client::net::on_roster_entry(game.room_link.room, std::move(m));
}

// A finish told in the room; the player's own goes on to the session and
// the scenario.
void on_finished(Game& game, const SM::Finished& m) {
    if (!client::net::on_finished(game.room_link.room, game.now, m)) return;
    client::session::take_own_finish(*game.session, m);
    if (game.scenario)
        game.scenario->on_server_finish(game.session ? &game.session->own : nullptr,
                                        game.room_link.room.own_id, m);
}

void on_run_rejected(Game& game, const SM::RunRejected& m) {
    client::net::on_run_rejected(game.room_link.room, m);
    client::session::refuse_run(*game.session, game.now);
    if (game.scenario) game.scenario->on_run_rejected();
}

// A running scenario's facts of the room; none without a scenario.
client::scenario::RoomFacts* room_facts(std::optional<client::scenario::ScenarioRunner>& scenario) {
    return scenario ? &scenario->facts.room : nullptr;
}

void on_room_state(Game& game, SM::RoomState m) {
    const game::race::GameMs received_ms =
        client::net::on_room_state(game.room_link.room, game.sound.voice, m.state);
    if (client::scenario::RoomFacts* facts = room_facts(game.scenario)) facts->record_state(m.state);
    client::session::take_room_state(*game.session, std::move(m.state), received_ms);
    client::app::follow_room(game_records(game), game.hud_records.standings, Now{game.now});
}

void on_standings(Game& game, SM::Standings m) {
    client::net::RoomRecords& r = game.room_link.room;
    if (client::scenario::RoomFacts* facts = room_facts(game.scenario))
        facts->standings(m.standings.rows, r.own_id);
    client::net::on_standings(r, game.sound.voice, client::session::room_phase(*game.session), game.now,
                              game.hud_records.standings, std::move(m.standings));
    client::app::follow_room(game_records(game), game.hud_records.standings, Now{game.now});
}

}  // namespace server_messages_detail

void ServerMessageHandlers::operator()(SM::ConnectAccepted& m) const {
    server_messages_detail::on_connect_accepted(game, m, context);
}

void ServerMessageHandlers::operator()(SM::ConnectRejected& m) const {
    server_messages_detail::on_connect_rejected(game, m, context.scenes);
}

void ServerMessageHandlers::operator()(SM::PlayerJoined& m) const {
    client::net::on_player_joined(game.room_link.room, std::move(m), game.now);
}

void ServerMessageHandlers::operator()(SM::RosterEntry& m) const {
    server_messages_detail::on_roster_entry(game, std::move(m), context.scenes);
}

void ServerMessageHandlers::operator()(SM::RoomChanged& m) const {
    if (client::net::on_room_changed(game.room_link.room, m))
        server_messages_detail::follow_into_room(game, m.room_number, context.scenes);
}

void ServerMessageHandlers::operator()(SM::PlayerLeft& m) const {
    client::net::on_player_left(game.room_link.room, m, game.now);
}

void ServerMessageHandlers::operator()(SM::CarStyleChanged& m) const {
    if (client::net::on_car_style_changed(game.room_link.room, m))
        session::restyle_remote(game.session, game.room_link, m.player,
                                client::app::game_scene(game.scene, context.scenes));
}

void ServerMessageHandlers::operator()(SM::Chat& m) const {
    client::net::on_chat(game.room_link.room, m, game.settings.muted, game.now);
}

void ServerMessageHandlers::operator()(SM::Finished& m) const {
    server_messages_detail::on_finished(game, m);
}

void ServerMessageHandlers::operator()(SM::RunRejected& m) const {
    server_messages_detail::on_run_rejected(game, m);
}

void ServerMessageHandlers::operator()(SM::TrackChange& m) const {
    server_messages_detail::on_track_change(game, std::move(m), context);
}

void ServerMessageHandlers::operator()(SM::RoomState& m) const {
    server_messages_detail::on_room_state(game, std::move(m));
}

void ServerMessageHandlers::operator()(SM::Standings& m) const {
    server_messages_detail::on_standings(game, std::move(m));
}

void ServerMessageHandlers::operator()(SM::Progress& m) const {
    client::session::take_progress(*game.session, game.room_link.room.own_id, m);
}

void ServerMessageHandlers::operator()(SM::Board& m) const {
    client::session::Session& s = *game.session;
    client::net::on_board(game.room_link.room, game.account_records.account.flags, m);
    if (game.scenario) game.scenario->facts.voice.board_served({s.room.created_at, m.track}, m.rows);
    s.board.take(s.identity.board_track, m.track, std::move(m.rows));
}

void ServerMessageHandlers::operator()(SM::InputsReceived& m) const {
    client::session::take_inputs_held(*game.session, m.held);
}

// The other drivers' inputs keep their remote runs; a gap asks the room for them again.
void ServerMessageHandlers::operator()(SM::Relay& m) const {
    client::session::remote::take_relays(*game.session, game.room_link.room, game.tuning.car_params, m,
                                         game.frame_records.frame_driver.clock.now(),
                                         game.config.clock_rate.value_or(1));
}

void ServerMessageHandlers::operator()(SM::Status& m) const {
    client::net::on_status(game.room_link.room, m);
}

// The network client has taken the round trip from a pong
// (`NetworkClient::ping_ms`); the copy it hands on tells the game nothing.
void ServerMessageHandlers::operator()(SM::Pong&) const {}

// The network client acks a reliable message and hands on what it wraps;
// one never reaches the game still wrapped.
void ServerMessageHandlers::operator()(SM::Reliable&) const {}

// The network client takes an ack off its resend queue; none is handed on.
void ServerMessageHandlers::operator()(SM::Ack&) const {}

void Game::handle_message(game::wire::messages::ServerMessage message,
                          kelvane_impl::engine::PluginContext& context) {
    if (!session) return;
    visit_message(ServerMessageHandlers{*this, context}, message.value);
}

}  // namespace client::app
