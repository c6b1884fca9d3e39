#pragma once
// The scene brought in step with the frame's view once the camera has it:
// the reflection shade, the lowest sun (aimed again only when its knob
// moves), the sky dome that travels with aerial views, the fog, the pair of
// environment captures around the eye, the sun's shadow cascades stretched
// in aerial views and the optional sun orbit; then, after the camera node
// has taken the view, the hologram groups the followed car and the ground
// under a few of their pyramids, the sky's clock and cloud drift and the
// water's clock and rings. Each engine value is written only when it
// differs from what it holds.
//
//   auto pair = dress_frame(s, scene, shot.eye, taken, now, options);  // before the camera node
//   ...                                                                 // the camera node takes the shot
//   sweep_frame_ground(s);                                              // after it, before the life moves
//   dress_frame_clocks(s, scene, now);
//
// `pair` is the capture pair the track's materials take this frame: none
// until every route probe has made its first capture.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/scene/map_render.hpp"
#include "client/session/session.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "game/sim/collision/world.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace client::life {
struct Holograms;
}

namespace client::session::frame {

// The view the frame is drawn from.
struct SceneView {
    glm::vec3 eye{0.0f};
    float view_share = 0.0f;   // the camera rig's distance: 0 in the car's views, up to 1 aerial
    float taken_share = 0.0f;  // how much of the frame is not the car's own view
    glm::vec3 map_centre{0.0f};
};

// What the dressing before the camera's hand-over reads besides the map's nodes.
struct SceneFrame {
    SceneView view;
    double clock = 0.0;              // s, the game's clock, read once for the frame
    std::optional<float> sun_orbit;  // s per turn of the sun round the sky
    bool fog_on = true;              // the player's fog choice (off with --no-fog)
    settings::look_tune::LookTune look;
};

// The sun's travel `direction` raised to exactly `least_degrees` above the
// horizon with its bearing kept when it stands lower; never lowered.
glm::vec3 raised_sun(glm::vec3 direction, float least_degrees);

// Aims the sun node again by the map's direction when `least_degrees`
// differs from the value last applied (a value that is not a number always
// differs), and stores it: true when it did. The node's rotation is written
// only when the new one is another turn.
bool aim_lowest_sun(kelvane_impl::scene::graph::Graph& graph, scene::SunNode& sun, float least_degrees);

// The far planes of the sun's three cascades (m) for an eye `distance` m from
// the map's centre at the view share `share`: 30, 90 and 250 m in the car's
// views, stretching with the distance in aerial views.
std::array<float, 3> cascade_far_planes(float distance, float share);

// Frames between redraws of the far cascades: the knob rounded, halves away
// from zero, at least 1.
std::uint32_t far_cascade_every(float knob);

// Where the sky dome stands: over the eye horizontally while another view
// takes the screen, at rest otherwise.
glm::vec3 sky_dome_position(const scene::SkyDome& dome, glm::vec3 eye, float taken_share);

// The four cloud layers' drifts at clock `t`, each component in [0, 1).
struct CloudDrift {
    glm::vec2 gather{0.0f};
    glm::vec2 shape{0.0f};
    glm::vec2 lump{0.0f};
    glm::vec2 billow{0.0f};
};
CloudDrift cloud_drift(double t, float cloud_speed, std::array<float, 2> heading);

// The clock the sky and water shaders take: `t` wrapped at an hour.
float shader_clock(double t);

// The scene's mirror around `eye`: the two captures that surround it, their
// points and the second's weight.
std::optional<kelvane_impl::scene::SceneMirror> probe_mirror(const scene::env_probes::EnvProbes& probes,
                                                             glm::vec3 eye);

// Whether every route probe has made its capture.
bool probes_captured(const kelvane_impl::scene::graph::Graph& graph,
                     const scene::env_probes::EnvProbes& probes);

// The car an ambient swarm keeps to, as drawn this frame.
struct FollowedCar {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};  // m/s
};

// The ground samples of a swarm to visit this frame: at most 8 of `count`,
// `index` advancing by one before each visit and wrapping to 0 at `count`,
// so successive frames sweep the whole list.
std::vector<std::uint64_t> ground_samples_to_visit(std::uint64_t& index, std::uint64_t count);

// The highest of the rays' hit heights above `base`, none when every ray missed.
std::optional<float> highest_ground(std::span<const std::optional<float>> hit_heights, float base);

// A hologram group takes the followed car (none: it wanders), then up to 8
// of its pyramids, a few more each frame from where the last frame stopped,
// look for the ground straight down (2500 m) from 20 m over the pyramid,
// over where it will be in 0.2 s and over where it will be in `look_ahead`
// s; the highest ground found is kept in the group's frame. Without a world
// nothing is cast and the visited pyramids see no ground. A pyramid that is
// not at a finite point stops the program.
void sweep_ground(life::Holograms& group, const std::optional<FollowedCar>& car,
                  const game::sim::collision::CollisionWorld* world, float look_ahead);

// The sky dome and cloud materials take the clock and the clouds' drift,
// and the sky cache its clock.
void sky_frame(kelvane_impl::scene::Scene& scene, const scene::SkyMaterials& sky, double t);

// Every water material takes the clock, the count of rings and the rings.
void water_frame(scene::WaterNodes& water, double t);

// The dressing before the camera's hand-over, in order: reflection shade,
// lowest sun, sky dome, fog, probe pair and scene mirror, shadow cascades,
// sun orbit. Gives the pair for the track's materials, none until every
// route probe has captured.
std::optional<kelvane_impl::scene::SceneMirror> dress_scene(kelvane_impl::scene::Scene& scene,
                                                            scene::MapNodes& nodes, const SceneFrame& frame);

// The dressing after the camera's hand-over: the sky's clock and drift, then
// the water's clock and rings, on the clock `t`.
void dress_clocks(kelvane_impl::scene::Scene& scene, scene::MapNodes& nodes, double t);

// What the dressing takes of the game's options: the sun's orbit (s per
// turn, none for a sun that stands) and the player's fog choice.
struct DressOptions {
    std::optional<float> sun_orbit;
    bool fog_on = true;
};

// The session's frame, once the camera has its view (`eye`, the share
// `taken_share` another view takes): its map nodes dressed on the game's
// `clock` (s) with the current look knobs. Nothing without them.
std::optional<kelvane_impl::scene::SceneMirror> dress_frame(Session& session,
                                                            kelvane_impl::scene::Scene& scene, glm::vec3 eye,
                                                            float taken_share, double clock,
                                                            const DressOptions& options);

// The session's frame after the camera node took the view: every hologram
// group of its swarms takes the car the camera followed and the ground
// under a few of its pyramids from the track's collision world. Nothing
// without the session's swarms.
void sweep_frame_ground(Session& session);

// The session's frame after the camera node took the view: the rings the
// frame's ticks raised go onto the water, and the sky and water take the
// game's `clock` (s). Nothing without the session's map nodes.
void dress_frame_clocks(Session& session, kelvane_impl::scene::Scene& scene, double clock);

// Once a drawn frame while a track is shown in `graph`: the track's drawn
// surfaces and those with detail counted against the counts at load, a
// difference told once a load. True when the counts differed this frame
// (the session's `drawn->last` holds them).
bool watch_drawn(TrackDrawing& drawing, const kelvane_impl::scene::graph::Graph& graph);

}  // namespace client::session::frame
