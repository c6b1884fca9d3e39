#include "client/session/frame/ghost_car.hpp"

#include <glm/geometric.hpp>

#include "client/session/car_placement.hpp"
#include "client/session/frame/car_gauges.hpp"
#include "common/panic.hpp"

namespace client::session::frame {

bool ghost_rebuild_due(const std::optional<GhostWorn>& worn, std::uint8_t kind,
                       const std::optional<KeptDriver>& driver) {
    return !worn || worn->kind != kind || worn->driver != driver;
}

std::optional<CarAppearance> ghost_look(std::uint8_t kind, const std::optional<KeptDriver>& driver,
                                        const std::string* account, const std::optional<CarAppearance>& own) {
    if (kind == GHOST_SHIPPED || kind == GHOST_NONE) return std::nullopt;
    if (kind == GHOST_OWN_BEST) return own;
    if (!driver) return std::nullopt;
    if (account && *account == driver->name) return own;
    return kept_appearance(*driver);
}

void place_ghost(Session& s, kelvane_impl::scene::Scene& scene, const CarLooks& looks, glm::vec3 player_at,
                 float alpha, const car::car_mesh::FrameView& view) {
    kelvane_impl::scene::graph::Graph& graph = scene.graph;
    s.ghost_drawn.reset();
    if (!s.ghost) {
        if (s.ghost_car) s.ghost_car->remove(graph);
        s.ghost_car.reset();
        return;
    }
    if (!s.drawing.car_look) common::panic("the car look is set when the track loads");
    const std::uint8_t kind = s.ghost->source;
    if (ghost_rebuild_due(s.ghost_worn, kind, s.ghost_driver)) {
        if (s.ghost_car) s.ghost_car->remove(graph);
        s.ghost_car.reset();
        s.ghost_worn = GhostWorn{kind, s.ghost_driver};
    }
    if (!s.ghost_car) {
        const std::optional<CarAppearance> look = ghost_look(kind, s.ghost_driver, looks.account, looks.own);
        if (look) {
            s.ghost_car = CarNodes::build(scene, looks.params, *look, *s.drawing.car_look, "own_ghost", true);
            s.ghost_car->mesh.set_fade(graph, 1.0f);
        } else {
            s.ghost_car = CarNodes::build_ghost(scene, looks.params, *s.drawing.car_look,
                                                s.ghost->name.value_or(""), "own_ghost");
        }
    }
    if (!graph.is_valid_handle(s.ghost_car->root)) return;
    const game::race::RunState& run = s.ghost->run;
    const car::car_mesh::CarPose state = car::car_mesh::car_pose(run.car, looks.params);
    const car::car_mesh::CarPose drawn =
        blend_pose(tick_start_pose(s.ghost_pose, state.wheels), state, alpha);
    car::car_mesh::CarNodes& nodes = s.ghost_car->mesh;
    nodes.apply(graph, drawn, run.car, alpha, view);
    show_gauges(graph, nodes, run, looks.speed_unit, view.look_clock, false);
    // The ghost clears away as the player's car drives into it.
    const float opacity = ghost_opacity(glm::length(drawn.position - player_at));
    nodes.set_opacity(graph, opacity);
    // Kept for the ghost's name tag, which hangs over the car as drawn.
    s.ghost_drawn.emplace(drawn, opacity);
}

}  // namespace client::session::frame
