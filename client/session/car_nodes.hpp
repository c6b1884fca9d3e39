#pragma once
// The session's cars in the scene: the car tree of the car's parts, built
// from the few things a session knows of a car's looks, with what it was
// built from kept so a change of looks rebuilds it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "client/car/car_mesh/car_look.hpp"
#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/content_links.hpp"
#include "client/session/pose.hpp"
#include "game/sim/car/params.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::net {
struct RoomRecords;
}

namespace client::session {

using CarLook = car::car_mesh::CarLook;

struct CarNodes {
    car::car_mesh::CarNodes mesh;
    kelvane_impl::scene::graph::NodeHandle root;
    CarAppearance appearance;
    bool ghost = false;

    static CarNodes build(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                          const CarAppearance& appearance, const CarLook& look, std::string_view name,
                          bool ghost);
    // The ghost: the pale see-through stock car in the ghost driver's name,
    // under the root `name` ("own_ghost" beside the player, "local_car" for
    // the player's own car while it only plays back someone else's run).
    static CarNodes build_ghost(kelvane_impl::scene::Scene& scene, const game::sim::car::CarParams& params,
                                const CarLook& look, std::string_view driver, std::string_view name);
    // Takes the car's tree out of the scene.
    void remove(kelvane_impl::scene::graph::Graph& graph) const;
};

// The car parts' looks of a session's appearance: the body in its colour
// (0xAABBGGRR), the stock style otherwise.
car::car_mesh::CarAppearance mesh_appearance(const CarAppearance& appearance);

// What a frame reads to build and draw the session's cars: the car's
// parameters, the player's own look, the signed-in account's name (none
// signed out), the room's listing of its drivers and the gauges' speed unit.
struct CarLooks {
    const game::sim::car::CarParams& params;
    const std::optional<CarAppearance>& own;
    const std::string* account = nullptr;
    const net::RoomRecords& room;
    std::string_view speed_unit;
};

}  // namespace client::session
