#pragma once
// How the room's racing stands, as the server tells it: the room's phase and
// timing, the standings, finishes (the player's own and others'), a refused
// run, the cars' live progress and the room's board of times. Mostly stored
// in the race session for the race flow, the HUD and the announcer to read;
// what the room's spectator follows and a scenario's hooks are the caller's
// to run after (`Game::handle_message`). A scenario's room facts are none
// without a scenario.

#include <optional>
#include <string>

#include "client/account/flags.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/net/room.hpp"
#include "client/scenario/room_facts.hpp"
#include "client/session/session.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/messages/standings.hpp"

namespace client::net {

// "FreeDrive", "WaterBreak", ...
std::string_view phase_name(game::wire::messages::RoomPhase phase);
// "the room is Race, race 1 of 3, 1500 ms to go: last lap" (races counted from 1).
std::string room_state_line(const game::wire::messages::RoomState& state);
// "the room's board of track test_loop: anna 0:31.2000, bo 0:32.0000".
std::string board_line(const game::wire::messages::server::Board& board);

// The room moves on to its next track: the announcer forgets what it said
// of the old one. Once the old track is left, `announce_next_track` holds
// the line that tells of the next one.
void on_track_change(RoomRecords& room, client::audio::voice::GameVoice& voice,
                     const game::wire::messages::server::TrackChange& change);
void announce_next_track(client::audio::voice::GameVoice& voice);

void on_room_state(RoomRecords& room, client::session::Session& session,
                   client::audio::voice::GameVoice& voice, client::scenario::RoomFacts* facts,
                   game::wire::messages::RoomState state);
// The standings go to `shown`, what the HUD's scoreboard reads; `now` in s
// of the app's running time.
void on_standings(RoomRecords& room, const client::session::Session& session,
                  client::audio::voice::GameVoice& voice, client::scenario::RoomFacts* facts, double now,
                  std::optional<game::wire::messages::Standings>& shown,
                  game::wire::messages::Standings standings);
// A finish told in the chat, or the player's own kept in the session; the
// answer is whether it was the player's own.
bool on_finished(RoomRecords& room, client::session::Session& session, double now,
                 const game::wire::messages::server::Finished& finished);
void on_run_rejected(RoomRecords& room, client::session::Session& session, double now,
                     const game::wire::messages::server::RunRejected& rejected);
void on_progress(const RoomRecords& room, client::session::Session& session,
                 const game::wire::messages::server::Progress& progress);
void on_board(RoomRecords& room, client::account::DriverFlags& flags, client::session::Session& session,
              game::wire::messages::server::Board board);

}  // namespace client::net
