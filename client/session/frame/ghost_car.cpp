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
    s.ghosts.drawn.reset();
    if (!s.ghosts.run) {
        if (s.ghosts.car) s.ghosts.car->remove(graph);
        s.ghosts.car.reset();
        return;
    }
    if (!s.drawing.car_look) common::panic("the car look is set when the track loads");
    const std::uint8_t kind = s.ghosts.run->source;
    if (ghost_rebuild_due(s.ghosts.worn, kind, s.ghosts.driver)) {
        if (s.ghosts.car) s.ghosts.car->remove(graph);
        s.ghosts.car.reset();
        s.ghosts.worn = GhostWorn{kind, s.ghosts.driver};
    }
    if (!s.ghosts.car) {
        const std::optional<CarAppearance> look = ghost_look(kind, s.ghosts.driver, looks.account, looks.own);
        if (look) {
            s.ghosts.car = CarNodes::build(scene, looks.params, *look, *s.drawing.car_look, "own_ghost", true);
            s.ghosts.car->mesh.set_fade(graph, 1.0f);
        } else {
            s.ghosts.car = CarNodes::build_ghost(scene, looks.params, *s.drawing.car_look,
                                                s.ghosts.run->name.value_or(""), "own_ghost");
        }
    }
    if (!graph.is_valid_handle(s.ghosts.car->root)) return;
    const game::race::RunState& run = s.ghosts.run->run;
    const car::car_mesh::CarPose state = car::car_mesh::car_pose(run.car, looks.params);
    const car::car_mesh::CarPose drawn =
        blend_pose(tick_start_pose(s.ghosts.pose, state.wheels), state, alpha);
    car::car_mesh::CarNodes& nodes = s.ghosts.car->mesh;
    nodes.apply(graph, drawn, run.car, alpha, view);
    show_gauges(graph, nodes, run, looks.speed_unit, view.look_clock, false);
    // The ghost clears away as the player's car drives into it.
    const float opacity = ghost_opacity(glm::length(drawn.position - player_at));
    nodes.set_opacity(graph, opacity);
    // Kept for the ghost's name tag, which hangs over the car as drawn.
    s.ghosts.drawn.emplace(drawn, opacity);
}

}  // namespace client::session::frame
