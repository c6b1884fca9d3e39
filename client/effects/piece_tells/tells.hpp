#pragma once
// The tells of the track's pieces that act on their own (turrets, thrusters,
// launch pads, flippers): small nodes that show the driver what a piece is
// about to do. The nodes are built at the close of the load; each drawn
// frame puts the pads and flippers where their bodies are, lights their
// lamps and moves the turrets, muzzles, flashes and flames.

#include <cstdint>
#include <optional>

#include "game/race/run_state.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::effects::piece_tells {

struct PieceTells;

// The pieces' clock at a run tick: none through the countdown (the timed
// tells stay dark, turrets still aim), from 0 at its last tick on.
std::optional<std::uint64_t> features_clock(std::uint64_t tick);

// Once per drawn frame, right after the loose bodies are placed: every tell
// of the map set from the shown run at its tick.
void show_tells(PieceTells& tells, kelvane_impl::scene::Scene& scene, const game::track::Track& track,
                const game::race::RunState& run, std::uint64_t tick);

}  // namespace client::effects::piece_tells
