#pragma once
// Which recording the player races and the ghost run made from it: the
// player's own best, a recording shipped beside a campaign track for a
// medal, or one given with `--ghost`. The chosen recording is kept in the
// session (`best_inputs`, `ghost_time`, …) and a ghost run starts from it at
// every run start; the client's tick steps it beside the player's run.

#include <cstdint>
#include <optional>
#include <string>

#include "client/session/session.hpp"
#include "game/race/replay/replay.hpp"

namespace velarkin_client {
class Game;
}

namespace client::session {

// The recording shipped beside the session's campaign track for a medal
// (1 bronze … 4 author); none off the campaign or when the file is missing
// or does not decode (logged).
std::optional<game::race::Replay> shipped_recording(const Session& session, std::uint8_t medal);

// Makes the recording the one raced; a run still counting down gets its
// ghost at once, others at the next run start. Gives the label back.
std::string establish_ghost(velarkin_client::Game& game, game::race::Replay replay,
                            std::optional<std::string> name, std::uint8_t source, std::string label);

// The player's own best on this build, when "own" is chosen.
void drive_own_best(velarkin_client::Game& game);

// The `--ghost` recording, else the chosen medal's shipped one; solo only.
void drive_shipped_ghost(velarkin_client::Game& game);

// The record ghost the records service sent (`Game::pending_ghost`), raced
// or parked by the race-against choice; solo only.
void drive_record_ghost(velarkin_client::Game& game);

}  // namespace client::session
