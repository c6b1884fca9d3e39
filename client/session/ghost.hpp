#pragma once
// Which recording the player races and the ghost run made from it: the
// player's own best, a recording shipped beside a campaign track for a
// medal, or one given with `--ghost`. The chosen recording is kept in the
// session's `ghosts` (`best_inputs`, `time`, …) and a ghost run starts from it at
// every run start; the client's tick steps it beside the player's run. Each
// choice takes the session and the few values of the game it reads; the
// game's side (app/session_flow.cpp, app/account_events.cpp) hands them in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/session/session.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/car/params.hpp"

namespace client::session {

// The recording shipped beside the session's campaign track for a medal
// (1 bronze … 4 author); none off the campaign or when the file is missing
// or does not decode (logged).
std::optional<game::race::Replay> shipped_recording(const Session& session, std::uint8_t medal,
                                                    const std::vector<CampaignMap>& campaign);

// What a medal's recording picked to watch is labelled by: the medal's name
// and " ghost" ("Author ghost"), with the recording's finish time.
std::pair<std::string, RaceTime> medal_watch_label(std::uint8_t medal, const game::race::Replay& recording);

// The notice of a medal picked to watch whose recording is not beside the
// track: "The gold ghost isn't available on this track right now."
common::OwnText medal_unavailable(std::uint8_t medal);

// What a ghost run's start reads beyond the session: the car it drives and
// whether the player shows ghosts.
struct GhostStart {
    const game::sim::car::CarParams& params;
    bool show_ghost = false;
};

// Makes the recording the one raced; a run still counting down gets its
// ghost at once, others at the next run start. Gives the label back.
common::OwnText establish_ghost(Session& session, const GhostStart& start, game::race::Replay replay,
                                std::optional<std::string> name, std::uint8_t source, common::OwnText label);

// The player's own best on this build, when "own" is chosen: for the car
// `car`, unless a recording was given with `--ghost` (`ghost_given`).
void drive_own_best(Session& session, std::string_view car, bool ghost_given);

// The `--ghost` recording (`ghost_file`), in a room too, else the chosen
// medal's shipped one in solo practice. `now` in s of the running time, for the notice.
void drive_shipped_ghost(Session& session, const GhostStart& start,
                         const std::optional<std::filesystem::path>& ghost_file, double now,
                         const std::vector<CampaignMap>& campaign);

// The player as a record ghost of their own fresh run is told by: the name
// driven under, and whether the account is signed in.
struct GhostPlayer {
    std::string_view name;
    bool signed_in = false;
};

// The record ghost the records service sent, raced or parked by the
// race-against choice; solo only. Gives the driver's name when it is raced.
std::optional<std::string> drive_record_ghost(Session& session, const GhostStart& start, PendingGhost pending,
                                              const GhostPlayer& player, double now);

}  // namespace client::session
