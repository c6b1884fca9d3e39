#pragma once
// Where the player's car and the camera stand in a drawn frame. The frame
// driver saves the car's state before each tick it steps, then, after its
// ticks, calls `place_cars_and_camera` once with the share of a tick the
// frame runs past the last one.

#include <cstdint>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/session.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace velarkin_client {
class Game;
}

namespace client::session {

// The drawn pose of the car's state at the start of a tick.
car_mesh::CarPose tick_start_pose(const Pose& start, const car_mesh::WheelPoses& wheels);

// The car between the start of its last tick (`from`) and its current state
// (`to`) at the share `f` of the tick: 0 on the tick start, 1 exactly on the
// current state.
car_mesh::CarPose blend_pose(const car_mesh::CarPose& from, const car_mesh::CarPose& to, float f);

// How opaque the ghost is `distance` metres from the player's car: clear
// within 1 m, whole from 3 m.
float ghost_opacity(float distance);

// A cup or ranked race of the room is on (on the grid, racing or in its
// results): no idle view takes the screen, and remote cars are predicted.
bool room_race_live(const Session& session);

// Keeps the position and rotation of the player's, the ghost's and the
// backdrop car before their runs step.
void save_tick_start(Session& session);
// Keeps the player's car and its loose bodies where they stand now as the
// start of the tick: after a respawn the car is drawn where it went, never
// blended across the jump.
void save_player_tick_start(Session& session);

// The free camera key: flies from the last view placed, or hands the view
// back to the car; leaving with a car nobody has driven starts its run
// afresh. Nothing without a session or its camera rig.
void toggle_free_camera(velarkin_client::Game& game);

// The player's hands are back: the idle view's wait starts again, and a
// fly-over in progress hands the view back to the car, starting its run
// afresh when nobody drove it and no room race is on. Nothing behind the
// menu, while a status is shown, or without a camera rig.
void wake(velarkin_client::Game& game);

// The camera key: the next mode, the camera placed afresh behind the car.
void next_camera(velarkin_client::Game& game);

// Once per drawn frame after the ticks: the player's car drawn `alpha` of the
// way from its last tick's start to its state, and the chase camera behind
// it handed to the scene's camera. `dt` is the frame step (s). Without a
// session, a run or a scene nothing moves.
void place_cars_and_camera(velarkin_client::Game& game, kelvane_impl::scene::SceneContainer& scenes,
                           float alpha, float dt);

}  // namespace client::session
