#include "client/scene/tells.hpp"

namespace client {

void show_tells(MapNodes& nodes, kelvane_impl::scene::Scene& scene, const game::track::Track& track,
                const game::race::RunState& run, std::uint64_t tick) {
    // Stand-in for the piece effects' tells (`PieceTells::build`, `LaunchPad`,
    // `FlipperLamp`): the load builds none yet, so no node is touched.
    (void)nodes;
    (void)scene;
    (void)track;
    (void)run;
    (void)tick;
}

}  // namespace client
