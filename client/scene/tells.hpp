#pragma once
// The tells of the track's pieces that act on their own (turrets, thrusters,
// launch pads, flippers): small nodes that show the driver what a piece is
// about to do. The nodes themselves and their lamp and pad logic belong to
// the wheel and piece effects, which build them at the close of the load;
// until that lands `PieceTells` holds no tells and `show_tells` has nothing
// to set.

#include <cstdint>

#include "client/scene/map_render.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client {

// Once per drawn frame, right after the loose bodies are placed: every tell
// of the map set from the shown run at its tick. A stand-in until the piece
// effects fill `PieceTells`: with no tells built there is nothing to show.
void show_tells(MapNodes& nodes, kelvane_impl::scene::Scene& scene, const game::track::Track& track,
                const game::race::RunState& run, std::uint64_t tick);

}  // namespace client
