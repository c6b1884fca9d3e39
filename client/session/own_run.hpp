#pragma once
// What the session keeps beside the player's own run (`Session::run`) from
// one run to the next: the player's car's nodes and poses, the run's number
// and whether the car was tuned during it. Part of `Session` (`own`): made
// empty with the session; what is the one run's alone (its inputs, when it
// ended, whether it was saved) is the session's `this_run`. The car's nodes
// are taken out of the scene by `Game::leave`, never by dropping the record.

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
    std::optional<CarNodes> car;
    std::vector<game::sim::bodies::BodyPose> body_poses;  // the loose bodies at the last tick's start
    Pose pose;                                            // the car at the start of the last tick
    std::uint32_t number = 0;
    bool tuned = false;
};

}  // namespace client::session
