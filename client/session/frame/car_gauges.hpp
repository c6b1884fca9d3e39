#pragma once
// What a drawn car shows of its run besides its pose: the dash's speed, the
// shift and brake lights, the rocket booster's flame, and the ground its
// body and tyres carry. The same for every car of the session: the
// player's, the ghost, the backdrop car and the remote cars.

#include <array>
#include <string_view>

#include <glm/vec4.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "game/race/run_state.hpp"

namespace client::session::frame {

// The dash's speed: the car's speed along its nose over the ground under its
// wheels (a belt's speed taken off), in km/h; in mph only for a unit of
// exactly "mph".
float shown_speed(const game::sim::car::CarState& car, std::string_view unit);

// The ground the two tyre pairs carry, front pair first: the colour of the
// coat of the pair's wheel with the more of it (the first on a tie), and the
// pair's whole coat scaled by that ground (grass, snow and mud show; any
// other ground shows nothing).
std::array<glm::vec4, 2> tyre_coats(const game::sim::car::CarState& car);

// The gauges of a car drawn this frame, after its pose: the speed in the
// player's `unit`, the revs and gear (the shift lights blink on `time`, s),
// the brake lights, and the booster burning while the run's rocket runs and
// the run has not finished, as strong as the throttle; `always_booster`
// keeps it burning (the player's car under `--show-booster`).
void show_gauges(kelvane_impl::scene::graph::Graph& graph, car::car_mesh::CarNodes& car,
                 const game::race::RunState& run, std::string_view unit, float time, bool always_booster);

}  // namespace client::session::frame
