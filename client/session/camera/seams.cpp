#include "client/session/camera/seams.hpp"

#include <string>

namespace client::session::camera {

CarNodes build_ghost_car(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                         const CarLook& look, std::string_view driver) {
    // A pale stock body, opaque until the see-through look lands.
    const CarAppearance appearance{0xffe6e6e6u, std::string(driver), {}, {}};
    return CarNodes::build(scene, params, appearance, look, "ghost_car", true);
}

}  // namespace client::session::camera
