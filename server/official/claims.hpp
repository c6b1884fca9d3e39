#pragma once
// The judging of claimed finishes as the session sees it: the re-drive jobs
// handed to the verification thread, the claims that wait for judgement, and
// the best-times ladder of the served track.
//
// Claims are not judged in this build yet: `Session::judge_claim` leaves
// every claim open, the verification thread takes jobs and answers none, and
// the ladder holds nobody. They are declared here in the form the session
// uses them, so that the judging can come in without changing its callers.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/wire/messages/track_hash.hpp"
#include "game/wire/player_id.hpp"
#include "server/session/channel.hpp"

namespace server::official {

// A re-drive for the verification thread.
struct VerifyJob {
    game::wire::PlayerId player;
    std::uint32_t run = 0;
};

// A claimed finish waiting for judgement, keyed in the session by driver and run.
struct PendingClaim {
    std::string name;
    game::race::RaceTime time;
    std::vector<game::race::RaceTime> splits;
    std::uint32_t finish_tick = 0;
    std::uint32_t respawns = 0;
    std::string track;
    game::wire::messages::TrackHash track_hash{};
};

// The server-local best times of one track.
struct Ladder {
    std::string track;
    game::wire::messages::TrackHash hash{};

    // The track's ladder. Nothing is kept on disk yet, so it starts empty.
    static Ladder load(std::string_view track, const game::wire::messages::TrackHash& hash);
    std::size_t drivers() const { return 0; }
};

// Starts the detached thread "verify", which takes the jobs sent on the
// returned sender until every sender is gone. It re-drives nothing yet and
// sends no verdict. Stops the process when the thread cannot start.
session::Sender<VerifyJob> start_verify_thread();

}  // namespace server::official
