#include "client/session/car_nodes.hpp"

#include <string>

#include "client/car/car_mesh/ghost_remote.hpp"
#include "game/wire/style/car_style.hpp"

namespace client::session {

car::car_mesh::CarAppearance mesh_appearance(const CarAppearance& appearance) {
    const std::uint32_t c = appearance.color;
    const car::car_mesh::Color body = car::car_mesh::Color::opaque(
        static_cast<std::uint8_t>(c & 0xffu), static_cast<std::uint8_t>((c >> 8) & 0xffu),
        static_cast<std::uint8_t>((c >> 16) & 0xffu));
    return car::car_mesh::CarAppearance::of(appearance.car_style.value_or(game::wire::style::CarStyle{}),
                                            body, appearance.name, appearance.flag);
}

CarNodes CarNodes::build(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                         const CarAppearance& appearance, const CarLook& look, std::string_view name,
                         bool ghost) {
    CarNodes car{car::car_mesh::CarNodes::build(scene, params, mesh_appearance(appearance), name, look),
                 {},
                 appearance,
                 ghost};
    car.root = car.mesh.root;
    return car;
}

CarNodes CarNodes::build_ghost(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                               const CarLook& look, std::string_view driver, std::string_view name) {
    CarNodes car{car::car_mesh::build_ghost(scene, params, name, look), {}, {}, true};
    car.appearance.name = std::string(driver);
    car.root = car.mesh.root;
    return car;
}

void CarNodes::remove(kelvane_impl::scene::graph::Graph& graph) const {
    if (graph.is_valid_handle(root)) graph.remove_node(root);
}

}  // namespace client::session
