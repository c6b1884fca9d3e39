#pragma once
// The judging of claimed finishes as the session hands it over: a claim
// whose time would beat the fastest the server knows is re-driven from the
// run's inputs on the verification thread ("verify"), which compares the
// car-state hashes the client reported and the finish with the claim, and
// answers a `Verdict` per job, in the order the jobs came.
//
// A job owns everything it reads (a copy of the car, the inputs, the hashes
// and a share of the immutable track), so a re-drive never touches the
// session and outlives a change of track.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/race/race_time.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/messages/state_hash.hpp"
#include "game/wire/messages/track_hash.hpp"
#include "game/wire/player_id.hpp"
#include "game/wire/wire_input.hpp"
#include "server/rooms/room_key.hpp"
#include "server/session/channel.hpp"

namespace server::official {

using game::race::RaceTime;

// Inputs a run holds beyond its finish tick: the countdown's.
inline constexpr std::uint32_t COUNTDOWN_TICKS = 240;

// A re-drive for the verification thread.
struct VerifyJob {
    game::sim::car::CarParams car;
    std::vector<game::wire::WireInput> inputs;  // the first finish_tick + 240
    std::vector<game::wire::messages::StateHash> hashes;
    std::shared_ptr<const game::track::Track> track;
    game::wire::PlayerId player;
    std::uint32_t run = 0;
};

// A claim handed to verification, keyed in the session by driver and run
// until its verdict is taken.
struct PendingClaim {
    std::string name;
    std::vector<RaceTime> splits;
    RaceTime time;
    std::uint64_t claimed_ms = 0;
    std::uint32_t finish_tick = 0;
    std::uint32_t respawns = 0;
    std::string track;
    std::uint64_t started_ms = 0;
    game::wire::messages::TrackHash drive_hash{};
    rooms::RoomKey room;
};

// A job held back while the records service's board may still confirm it.
struct DeferredCheck {
    VerifyJob job;
    std::chrono::steady_clock::time_point deadline;
};

// What a re-drive came to.
struct Verdict {
    std::optional<RaceTime> time;  // none: the re-drive did not finish
    std::vector<std::optional<RaceTime>> splits;
    std::optional<std::uint32_t> finish_tick;
    std::optional<std::uint32_t> first_mismatch;  // counted as the hashes count, the countdown included
    game::wire::PlayerId player;
    std::uint32_t run = 0;
    std::uint32_t respawns = 0;
};

// Re-drives one job on the calling thread and writes its "verified run …"
// line. A fault inside the re-drive (a panic) ends the job as a verdict
// with no finish.
Verdict redrive(const VerifyJob& job);

// Both ends the session keeps of the verification thread.
struct Verification {
    session::Sender<VerifyJob> jobs;
    session::Receiver<Verdict> verdicts;
};

// Starts the detached thread "verify", which re-drives the jobs one at a
// time until the session's ends of the channels are gone. Stops the process
// when the thread cannot start.
Verification start_verify_thread();

// "Some(12)" or "None", as the verdict lines write an optional number.
std::string optional_text(const std::optional<std::uint32_t>& value);

}  // namespace server::official
