#pragma once
// Where the player's car and the camera stand in a drawn frame. The frame
// driver saves the car's state before each tick it steps, then, after its
// ticks, calls `place_cars_and_camera` once with the share of a tick the
// frame runs past the last one, and what it reads of the game gathered in
// a `FramePlacing`.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/camera/camera_check.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/camera/views.hpp"
#include "client/session/frame/scene_dressing.hpp"
#include "client/session/session.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::audio {
class AudioOutput;
}

namespace client::session {

// The drawn pose of the car's state at the start of a tick.
car::car_mesh::CarPose tick_start_pose(const Pose& start, const car::car_mesh::WheelPoses& wheels);

// The car between the start of its last tick (`from`) and its current state
// (`to`) at the share `f` of the tick: 0 on the tick start, 1 exactly on the
// current state.
car::car_mesh::CarPose blend_pose(const car::car_mesh::CarPose& from, const car::car_mesh::CarPose& to,
                                  float f);

// How opaque the ghost is `distance` metres from the player's car: clear
// within 1 m, whole from 3 m.
float ghost_opacity(float distance);

// A cup or ranked race of the room is on (on the grid, racing or in its
// results): no idle view takes the screen, and remote cars are predicted.
bool room_race_live(const RoomSide& room);

// Keeps the position and rotation of the player's, the ghost's and the
// backdrop car before their runs step.
void save_tick_start(Session& session);
// Keeps the player's car and its loose bodies where they stand now as the
// start of the tick: after a respawn the car is drawn where it went, never
// blended across the jump.
void save_player_tick_start(Session& session);

// The free camera key: flies from the last view placed, or hands the view
// back to the car. True when leaving it with a car nobody has driven wants
// the run started afresh (logged here). Nothing without its camera rig.
bool toggle_free_camera(Session& session, double now);

// The player's hands are back at `now`: the idle view's wait starts again,
// and a fly-over in progress hands the view back to the car. True when that
// wants the run started afresh: nobody drove it and no room race is on
// (logged here). Nothing behind the menu, while a status is shown, or
// without a camera rig.
bool wake(Session& session, double now);

// The camera key: the next mode, the camera placed afresh behind the car.
void next_camera(CameraMode& mode, camera::ChaseCamera& chase);

// What the camera reads of the game this frame: the mode the player picked,
// the view's options, the window and the player's hands.
struct CameraSetup {
    CameraMode mode = CameraMode::Chase;
    float fov_degrees = 78.0f;
    bool shake_on = true;
    std::optional<camera::OrbitPoint> orbit_around;  // --orbit-around, none for the car
    glm::vec2 screen{0.0f};                          // px
    bool driving = false;                            // a driving control is held
    camera::FreeInput free;                          // the free camera's controls this frame
    // px, the rows the scene is drawn in: fewer than the window's when the
    // frame is drawn smaller and stretched over it; 0 for the window's own.
    float drawn_height = 0.0f;
};

// What a drawn frame's placing reads besides the session.
struct FramePlacing {
    CarLooks looks;
    CameraSetup camera;
    kelvane_impl::scene::node::NodeHandle camera_node;  // the game scene's camera
    double now = 0.0;                                   // s, the client's running time
    remote::Instant network_now{};                      // the remote cars' clock
    std::uint32_t rate = 1;                             // the shared clock's rate
    bool show_booster = false;                          // the player's booster always burns
    frame::DressOptions dressing;                       // the sun's orbit and the fog
    client::audio::AudioOutput* audio = nullptr;        // the remote engines' voices, none while silent
    float alpha = 1.0f;                                 // the frame's share of a tick past the last one
    float dt = 1.0f / 60.0f;                            // s, the frame step
};

// Where a scripted run takes part in the placing: the camera it flies this
// frame (none for the game's own view), and the word after the camera check
// judged a chase or far frame. Empty ones take no part; a set `judged` is
// what has the chase views checked at all.
struct PlacingHooks {
    std::function<std::optional<camera::CameraShot>()> flown;
    std::function<void()> judged;
};

// Once per drawn frame after the ticks: the player's car drawn `alpha` of the
// way from its last tick's start to its state, the other cars, the ghost and
// the track's movers with it, and the chase camera behind it (or the view
// the rig or the hooks take) handed to the scene's camera node. Without a
// run nothing moves; the car the camera followed is forgotten first.
void place_cars_and_camera(Session& session, kelvane_impl::scene::Scene& target, camera::ChaseCamera& chase,
                           camera::CameraCheck& check, const FramePlacing& placing,
                           const PlacingHooks& hooks);

}  // namespace client::session
