#pragma once
// What the session keeps beside the player's own run (`Session::run`): its
// inputs and the state hashes still to send, the player's car's nodes and
// poses, its number and when it ended, whether it was saved and whether the
// car was tuned during it. Part of `Session` (`own`): made empty with the
// session, renewed in parts at each restart; the car's nodes are taken out
// of the scene by `Game::leave`, never by dropping the record.

#include <cstdint>
#include <optional>
#include <vector>

#include "client/session/car_nodes.hpp"
#include "client/session/pose.hpp"
#include "game/race/race_time.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/wire/messages/state_hash.hpp"
#include "game/wire/wire_input.hpp"

namespace client::session {

struct OwnRun {
    std::vector<game::wire::WireInput> inputs;                    // one per tick of the player's run
    std::vector<game::wire::messages::StateHash> pending_hashes;  // taken since the last batch
    std::optional<CarNodes> car;
    std::vector<game::sim::bodies::BodyPose> body_poses;  // the loose bodies at the last tick's start
    Pose pose;                                            // the car at the start of the last tick
    std::uint32_t number = 0;
    std::optional<game::race::RaceTime> race_closed_at;
    std::optional<double> finished_at;
    std::optional<std::uint32_t> saved_run;
    bool tuned = false;
};

}  // namespace client::session
