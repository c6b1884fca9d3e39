#pragma once
// The scripted drivers: called once per 5 ms tick of the player's run with
// what they may read, they give the tick's controls in place of the player.

#include "client/scenario/racing_line.hpp"
#include "game/pilot/pilot.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/controls/controls.hpp"

namespace client::scenario {

struct DriveContext {
    const RacingLine* line = nullptr;  // none until the racing-line thread delivered one
    const game::race::RunState& run;
    const game::sim::car::CarParams& car;
    game::pilot::Pilot& pilot;
    game::sim::Controls player;  // sampled from the player's own input this tick
};

// Drives `plan`: a run that has not ticked yet starts from a fresh pilot of
// the plan's skill, so every restart starts the drive afresh.
game::sim::Controls drive_as(DriveContext& context, const Plan& plan);

// The main plan; without a line the program stops.
game::sim::Controls line_driver(DriveContext& context);
// The campaign plan until the finish, then coasting.
game::sim::Controls campaign_driver(DriveContext& context);
// As the campaign driver, with the player's restart key carried through.
game::sim::Controls campaign_driver_restarting(DriveContext& context);
// Every axis zero, no flag: the car stays where it stands.
game::sim::Controls parked(DriveContext& context);

}  // namespace client::scenario
