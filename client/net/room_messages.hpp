#pragma once
// How the room's racing stands, as the server tells it: the room's phase and
// timing, the standings, finishes (the player's own and others'), a refused
// run and the room's board of times, as the room's lines, the chat and the
// announcer take them. What of it the race session keeps is the session's to
// take (session/room_race.hpp), and what the room's spectator follows and a
// scenario's hooks are the caller's to run after (`app::handle_message`);
// each handler answers what the caller needs of it.

#include <cstdint>
#include <optional>
#include <string>

#include "client/account/flags.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/net/room.hpp"
#include "game/race/clock.hpp"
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

// The room state's line and the announcer's lines of it; gives the shared
// clock's reading it was taken at, which the session keeps beside it: the
// state's durations run down on that clock.
game::race::GameMs on_room_state(RoomRecords& room, client::audio::voice::GameVoice& voice,
                            const game::wire::messages::RoomState& state);
// The standings go to `shown`, what the HUD's scoreboard reads; `now` in s
// of the app's running time, `phase` the room's as the session last took it.
void on_standings(RoomRecords& room, client::audio::voice::GameVoice& voice,
                  std::optional<game::wire::messages::RoomPhase> phase, double now,
                  std::optional<game::wire::messages::Standings>& shown,
                  game::wire::messages::Standings standings);
// A finish told in the room's lines and, when another driver's, in the chat;
// the answer is whether it was the player's own.
bool on_finished(RoomRecords& room, double now, const game::wire::messages::server::Finished& finished);
// A refused run's error line.
void on_run_rejected(RoomRecords& room, const game::wire::messages::server::RunRejected& rejected);
// The board's line and the flags of its drivers.
void on_board(RoomRecords& room, client::account::DriverFlags& flags,
              const game::wire::messages::server::Board& board);

}  // namespace client::net
