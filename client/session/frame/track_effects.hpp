#pragma once
// The track's own life once per drawn frame, after the cars, the camera and
// the scene's light and fog: the probe pair bound to the shiny track
// materials, ambient life moving by itself (circling, crossing, flapping,
// running a route, blinking) and its smoke plumes, the fog and LED looks of
// the track's materials, the screens' clock, the turntable decks' arrows,
// the bumpers' kick and flash after a hit and their pop, the cannon, ball
// and flipper sounds beside the listener, and last the graph's transforms
// brought up to date for the HUD that projects them. Everything here is
// drawn from the scene clock T and what the ticks reported; nothing the
// simulation reads is touched. The sounds go over the audio thread's
// channels, whose sends never wait.
//
// The rules are free functions over plain values so that each can be
// checked alone; `dress_track` runs them over the session's scene.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/effects/bumpers/nodes.hpp"
#include "client/effects/piece_tells/piece_events.hpp"
#include "client/life/life_nodes.hpp"
#include "client/scene/map_render.hpp"
#include "client/scene/turntable.hpp"
#include "game/scenery/life.hpp"
#include "game/sim/car/state.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/particle_system/particle.hpp"

namespace client::audio {
struct SoundTune;
struct PieceLinks;
}  // namespace client::audio
namespace client::settings::look_tune {
struct LookTune;
}
namespace kelvane_impl::scene {
class Scene;
}
namespace client::session {
struct Session;
}

namespace client::session::frame {

using kelvane_impl::scene::graph::NodeHandle;

// How loud a sound is where the listener stands and where it sits between
// the ears.
struct Heard {
    float gain = 0.0f;
    float pan = 0.0f;  // −1 left .. 1 right
};

// Full within 8 m, falling to silence at 90 m.
float heard_gain(float distance);
// `right` is the listener's right-hand axis; a sound on the listener or a
// listener without a right axis is heard in the middle.
Heard heard(glm::vec3 point, glm::vec3 listener, glm::vec3 right);

// A bumper pop's strength from the closing speed, 0 at the quiet speed and
// 1 from the full speed on; a span under 0.1 m/s counts as 0.1.
float pop_strength(float closing, const client::audio::SoundTune& tune);
// A ball hit's strength from the change of its speed, the same way.
float ball_strength(float speed, const client::audio::SoundTune& tune);
// A cannon's boom carries further than the shared fall-off: full to the
// near distance, silent from earshot, shaped by the fall-off power.
float cannon_gain(float distance, const client::audio::SoundTune& tune);

// A bumper's push K (0 at rest, 1 at its deepest) and flash F after a hit
// `elapsed_ms` ago: K rises over the snap and eases back over the return;
// F fades from the flash knob, 0 once under 0.001.
struct Kick {
    float kick = 0.0f;
    float flash = 0.0f;
};
Kick kick_of(float elapsed_ms, const settings::look_tune::LookTune& look);

// The first bumper, in the list's order, whose hit box holds the point.
std::optional<std::size_t> bumper_at(const effects::bumpers::BumperNodes& bumpers, glm::vec3 point);
// Where a bumper's pop is heard: a rail at the hit point, a pop bumper
// halfway up its lit band.
glm::vec3 pop_point(const effects::bumpers::Drawn& bumper, glm::vec3 hit_point);

// Marks each hit's bumper hit at `now` and gives where each pop is heard,
// in the hits' order (a hit inside no bumper keeps its point).
std::vector<glm::vec3> pop_bumpers(effects::bumpers::BumperNodes& bumpers,
                                   std::span<const game::sim::car::BumperHit> hits, float now);
// Moves and lights every bumper for the clock `now`; a bumper at rest under
// unchanged glow and idle knobs is passed over.
void kick_bumpers(kelvane_impl::scene::graph::Graph& graph, effects::bumpers::BumperNodes& bumpers, float now,
                  const settings::look_tune::LookTune& look);

// The arrows sit `inset` in from the deck's rim; a deck smaller than that
// gets none (radius 0).
float arrow_radius(float deck_radius, float inset);
void turn_decks(std::span<const scene::turntable::Deck> decks, const settings::look_tune::LookTune& look);

// Ambient life drawn from the clock t (the life clock's offset plus T).
struct LifePose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
// fract, a negative value's raised by 1.
float fraction(float x);
bool blink_shown(const game::scenery::Blink& blink, float t);
// Crosses from −travel/2 to +travel/2 along its heading once a period,
// bobbing, facing along the heading.
LifePose line_pose(const game::scenery::Line& line, glm::vec3 place, glm::quat rest, float t);
// Round its circle `turn` times a period, bobbing; facing along the path,
// pitched with the bob and leaning into the turn when `facing` is set, and
// spinning about its own vertical at `spin` degrees a second. A `turn` of
// exactly 0 leans as a positive turn.
LifePose circle_pose(const game::scenery::Circle& circle, glm::vec3 place, glm::quat rest, float t);
// Along its points (offsets from the place in the map's frame, taken as
// (x, z, −y)) once a period, facing along the segment it is on; at the last
// point when the distance lies beyond the last segment.
LifePose route_pose(const game::scenery::Route& route, glm::vec3 place, glm::quat rest, float t);
// A wing beating in bursts of `burst` s every `every` s, or all the time
// when `every` is not positive; it stays at its place.
LifePose wing_pose(const game::scenery::Wing& wing, glm::vec3 place, glm::quat rest, float t);

// The life's records, as the track load builds them.
using life::life_nodes::LifeNodes;
using life::life_nodes::LifeProp;
using life::life_nodes::SmokeDrift;
using life::life_nodes::SmokePlumes;
using life::life_nodes::SmokeSource;

// Moves every prop for the life clock t; a blink only shows or hides.
void place_life(kelvane_impl::scene::graph::Graph& graph, std::span<const LifeProp> props, float t);

inline constexpr std::size_t smoke_per_source = 14;
// The plume's particles for the clock t, `smoke_per_source` a source in the
// sources' order: drawn from the clock alone, not simulated.
std::vector<kelvane_impl::scene::particle_system::Particle> smoke_particles(
    std::span<const SmokeSource> sources, const SmokeDrift& drift, float t);

// Hands the plumes' particles for the clock t to their particle system.
void place_smoke(kelvane_impl::scene::graph::Graph& graph, const SmokePlumes& smoke, float t);

// The probe pair around the eye on the water and the shiny track materials
// (pad, belt and sign screens, bumpers, decks): the captures bound and "envReady" set only
// when the pair's capture points differ from those last bound, the blend
// every frame.
void bind_shiny_probes(scene::MapNodes& nodes, const effects::bumpers::BumperNodes& bumpers,
                       const kelvane_impl::scene::SceneMirror& pair);
// The pair on the water materials: the captures and their centres bound
// only when the pair's textures differ from those last bound, the blend
// every frame.
void bind_water_probes(scene::WaterNodes& water, const kelvane_impl::scene::SceneMirror& pair);
// Whether every probe along the routes has made its capture: until then
// no material's mirror changes.
bool captures_made(const kelvane_impl::scene::graph::Graph& graph,
                   const scene::env_probes::EnvProbes& probes);

// The scene's fog onto the sea, the life materials and the bumpers.
void forward_fog(const scene::MapNodes& nodes, const effects::bumpers::BumperNodes& bumpers,
                 std::span<const kelvane_material::MaterialResource> life,
                 const kelvane_impl::scene::SceneRenderingOptions& options);
// The fog and the LED knobs on every screen and deck.
void light_screens(const scene::MapNodes& nodes, const kelvane_impl::scene::SceneRenderingOptions& options,
                   const settings::look_tune::LookTune& look);
// The screens' shader clock: `now` wrapped at an hour, in double before it
// is narrowed.
float screen_clock(double now);
void show_clock(const scene::MapNodes& nodes, double now);

// What the frame keeps between frames for the track's sounds: the bumper
// hits the ticks collected since the last frame, and the piece watchers.
struct TrackEffects {
    std::vector<game::sim::car::BumperHit> hits;
    effects::piece_tells::CannonShots shots;
    effects::piece_tells::BallHits balls;
    effects::piece_tells::FlipperFlicks flicks;
};

// What the frame's track effects read besides the session: the game's
// clock, where the listener stands (the camera node, or the chase camera's
// eye without one) and the sounds' channels (none while silent) and knobs.
struct TrackFrame {
    double now = 0.0;  // s
    NodeHandle camera;
    glm::vec3 eye{0.0f};
    const client::audio::PieceLinks* links = nullptr;
    const client::audio::SoundTune& tune;
};

// The frame's track effects over the session's scene, after the cars, the
// camera and the scene's properties; it ends with the graph's transforms,
// enabled flags and visibility brought up to date. Does nothing without a
// loaded track.
void dress_track(Session& session, kelvane_impl::scene::Scene& scene, const TrackFrame& frame);

}  // namespace client::session::frame
