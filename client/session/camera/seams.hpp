#pragma once
// Stand-in for the ghost car's own look (a pale, see-through stock car),
// which the car's parts are still growing: until then the ghost is drawn as
// an ordinary car tree in the ghost's name. The lead replaces this at the
// merge.

#include <string_view>

#include "client/session/car_nodes.hpp"

namespace client::session::camera {

// The ghost car's tree in the scene.
CarNodes build_ghost_car(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                         const CarLook& look, std::string_view driver);

}  // namespace client::session::camera
