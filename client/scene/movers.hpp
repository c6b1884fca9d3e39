#pragma once
// The track's moving parts and loose bodies as drawn. At load `gather` pairs
// each simulated mover and body with the node of the render model that draws
// it; every drawn frame `place_movers` poses the movers on the simulation's
// own quarter-tick grid, one tick behind the run, switches their lamps and
// turns their wheels, and `MapNodes::place_bodies` draws each loose body
// between its last two ticks.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "client/scene/map_render.hpp"
#include "common/error.hpp"
#include "game/sim/movers/mover.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene::movers {

// The nodes the load's node pass found by name.
using NamedMovers = std::vector<std::pair<std::string, MoverNode>>;
using NamedBodies = std::vector<std::pair<std::string, kelvane_impl::scene::graph::NodeHandle>>;

struct Gathered {
    std::vector<MoverNode> movers;                               // in the track's mover order
    std::vector<kelvane_impl::scene::graph::NodeHandle> bodies;  // in the track's body order
};

// How far a matrix is from the identity: the root of the summed squares of
// its entries' differences.
float off_identity(const glm::mat4& m);

// Pairs every track mover and loose body with its named node, checks the
// node can be moved directly (its parent stands at the identity), logs how
// far the drawn mover is from the simulated one, and finds each mover's
// lamps and wheels. A map whose nodes cannot draw its movers or bodies is
// refused with a sentence naming the track.
common::Result<Gathered> gather(const kelvane_impl::scene::graph::Graph& graph,
                                const game::track::Track& track, std::string_view name,
                                const NamedMovers& movers, const NamedBodies& bodies);

// The quarter tick a frame `alpha` of the way through a tick shows: 0 to 3.
std::uint32_t substep_of(float alpha);

// The mover's place in its cycle at a tick and substep, in quarter ticks.
std::uint64_t cycle_position(const game::sim::movers::Mover& mover, std::uint64_t tick,
                             std::uint32_t substep);

// Whether a mover moves at a cycle position: a stage of a slam or a shake,
// or the stage right after one. Movers without a profile are still. A
// position past the profile's end is a broken invariant.
bool moving(const game::sim::movers::Mover& mover, std::uint64_t cycle);

// The normalised blend of two rotations `alpha` of the way from `from` to
// `to`, with no sign correction between them; a blend that cancels out
// takes `to`.
glm::quat blend_rotation(glm::quat from, glm::quat to, float alpha);

// Once per drawn frame: every mover at the tick before the shown run's
// `run_tick` and the substep of `alpha`, its lamps and wheels with it, and
// the movers' carriers. The node count must be the track's mover count.
void place_movers(MapNodes& nodes, kelvane_impl::scene::graph::Graph& graph, const game::track::Track& track,
                  std::uint64_t run_tick, float alpha);

}  // namespace client::scene::movers
