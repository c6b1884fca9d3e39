#pragma once
// How the room's racing stands, as the server tells it: the room's phase and
// timing, the standings, finishes (the player's own and others'), a refused
// run, the cars' live progress and the room's board of times. Mostly stored
// in the race session for the race flow, the HUD and the announcer to read.

#include <string>

#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/messages/standings.hpp"

namespace kelvane_impl::engine {
struct PluginContext;
}

namespace velarkin_client {
class Game;
}

namespace client::net {

using velarkin_client::Game;

// "FreeDrive", "WaterBreak", ...
std::string_view phase_name(game::wire::messages::RoomPhase phase);
// "the room is Race, race 1 of 3, 1500 ms to go: last lap" (races counted from 1).
std::string room_state_line(const game::wire::messages::RoomState& state);
// "the room's board of track test_loop: anna 0:31.2000, bo 0:32.0000".
std::string board_line(const game::wire::messages::server::Board& board);

// The room moves on to its next track: the old track is left without a
// word to the server, and a new session around the same link enters the
// room's new track, keeping what the room told so far.
void on_track_change(Game& game, game::wire::messages::server::TrackChange change,
                     kelvane_impl::engine::PluginContext& context);

void on_room_state(Game& game, game::wire::messages::RoomState state);
void on_standings(Game& game, game::wire::messages::Standings standings);
void on_finished(Game& game, const game::wire::messages::server::Finished& finished);
void on_run_rejected(Game& game, const game::wire::messages::server::RunRejected& rejected);
void on_progress(Game& game, const game::wire::messages::server::Progress& progress);
void on_board(Game& game, game::wire::messages::server::Board board);

}  // namespace client::net
