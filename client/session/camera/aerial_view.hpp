#pragma once
// The session's camera rig: the idle aerial view that circles the whole
// track when nobody is at the controls, the free camera the player flies,
// and the blend back to the car's own view when either ends. Made afresh at
// every track load from the points the fly-over keeps in frame.
//
// Times here are seconds of the client's running time as 32-bit floats.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/session/camera/backdrop_follow.hpp"
#include "client/session/camera/views.hpp"

namespace game::track {
struct Track;
}
namespace client::scene::env_probes {
struct Strand;
}

namespace client::session::camera {

inline constexpr std::uint32_t VIEW_CAR = 0;
inline constexpr std::uint32_t VIEW_AERIAL = 1;
inline constexpr std::uint32_t VIEW_FREE = 2;

// The most route points the fly-over keeps.
inline constexpr std::size_t ROUTE_POINTS = 400;

// The view the car's camera blends back from, when it began and the rig's
// distance value then.
struct BlendFrom {
    Shot view;
    float started_at = 0.0f;
    float distance = 0.0f;
};

struct FreeCamera {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;    // heading, radians from +Z toward +X
    float pitch = 0.0f;  // radians, up positive
    float fov = 50.0f;   // degrees
    glm::vec3 velocity{0.0f};
    float speed_scale = 1.0f;
};

struct AerialView {
    std::vector<glm::vec3> route;
    std::uint32_t next_point = 0;
    glm::vec3 centre{0.0f};
    std::optional<BlendFrom> blend_from;
    bool last_view_known = false;
    Shot last_view;
    std::optional<float> idle_pending;  // the finish the aerial view waits 4 s from
    std::optional<Shot> calm_shot;
    std::uint32_t view = VIEW_CAR;
    float distance = 0.0f;  // how much of the screen a taken-over view owns, 0..1
    float last_input_at = 0.0f;
    float run_started_at = 0.0f;  // the last run start or view toggle
    bool idle_view_allowed = false;
    bool idle_blocked = false;  // the car has been driven in this run
    float started_at = 0.0f;    // of the aerial view
    float start_angle = 0.0f;   // radians
    std::optional<float> framed_aspect;
    float framed_distance = 80.0f;
    std::uint32_t framing_passes = 0;       // how often the whole route was framed
    std::optional<std::uint32_t> seen_run;  // the run the idle rules last saw start
    FreeCamera free;
    BackdropFollow follow;  // of the car the backdrop run replays
};

// The points the fly-over keeps in frame, in order: the start, each
// checkpoint gate's centre, the finish's centre, then every strand's points.
std::vector<glm::vec3> route_points(const game::track::Track& track,
                                    std::span<const scene::env_probes::Strand> strands);

// At most ROUTE_POINTS of `points`, every ⌈n/400⌉th from the first.
std::vector<glm::vec3> thin_route(const std::vector<glm::vec3>& points);

// The rig of a track just loaded; `points` is the gathered route. Stops the
// program when there is no point at all.
AerialView make_aerial_view(const std::vector<glm::vec3>& points, float now, bool idle_view_allowed);

// How far out the aerial view circles to keep every route point in frame at
// `aspect` (width / height); at least 80 m. Framed again only when the
// aspect differs from the last one framed.
float framing_distance(AerialView& rig, float aspect);

// What the player did with the free camera's controls this frame.
struct FreeInput {
    glm::vec2 mouse{0.0f};  // movement while a button is held
    glm::vec2 look{0.0f};   // the gamepad's look axes
    float wheel_steps = 0.0f;
    float forward = 0.0f;  // −1..1 with the held keys and the pad
    float right = 0.0f;
    float vertical = 0.0f;
    bool fast = false;
};

// One frame of the free camera; gives its shot.
Shot step_free(FreeCamera& free, const FreeInput& input, float dt);

// Enters the free camera from the last view placed, or leaves it and arms the
// blend back. True when leaving wants the run started afresh (`room_racing`
// and `status_shown` hold it off, as a driven or finished run does).
bool toggle_free_camera(AerialView& rig, float now, bool room_racing, bool status_shown);

// Ends the aerial view on driver input and arms the blend back.
void end_aerial(AerialView& rig, float now);

// What the frame asks of the rig.
struct ViewInput {
    Shot base;  // the camera mode's shot
    float now = 0.0f;
    float dt = 1.0f / 60.0f;
    float aspect = 16.0f / 9.0f;
    bool permitted = true;  // the idle camera may take over this frame
    FreeInput free;
    // The car the backdrop run replays, as drawn this frame: the aerial
    // view follows it from the air. None without a backdrop run.
    std::optional<FollowedCar> backdrop_car;
    float clock = 0.0f;  // s, the game's running time
};

struct ChosenView {
    Shot view;
    float taken_share = 0.0f;  // how much of this frame is not the car's own view
};

// The view drawn this frame: the mode's shot, or the aerial view, the free
// camera or the blend back from either. Stores it as the last view placed.
ChosenView choose_view(AerialView& rig, const ViewInput& input);

}  // namespace client::session::camera
