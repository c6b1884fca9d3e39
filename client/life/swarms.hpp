#pragma once
// The ambient life of one loaded track: murmurations of starlings, skeins of
// geese, groups of hologram pyramids, fleets of vessels, flights of
// aircraft, far airliner trails and, in a preview mode, a parade of every
// look of one traffic kind. Built once from the map's life nodes when the
// track's scene is made, then moved and drawn once per drawn frame.
//
//   Swarms swarms = Swarms::make(graph, root, std::move(placed), std::move(trails));
//   ...                                        // every drawn frame:
//   swarms.place(graph, life_time);            // life_time: the frame clock plus the life offset
//
// Everything random comes from `hash_unit` with the seeds of the life nodes,
// so a map always builds and moves the same life. Murmurations and
// holograms advance in whole life steps of 1/30 s and are drawn between
// their last two states; everything else is worked out from the life time
// alone every frame. Every node made here is a child of the map root and is
// kept out of environment-probe captures. Nothing here reaches the race.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/life/live_mesh.hpp"
#include "client/life/traffic.hpp"
#include "game/scenery/life.hpp"
#include "kelvane-impl/scene/particle_system/particle.hpp"

namespace client::settings::look_tune {
struct LookTune;
}

namespace client::life {

using Particle = kelvane_impl::scene::particle_system::Particle;

// The life step: the single-precision 1/30 s.
inline constexpr float life_step = 1.0f / 30.0f;

// One life node handed over by the track load.
struct PlacedSwarm {
    game::scenery::Swarm swarm;
    std::uint64_t seed = 0;
    glm::vec3 position{0.0f};  // map coordinates, which are the world's
};

// The vapour trail of a high airliner: a pass runs from
// start − direction · length/2 to start + direction · length/2.
struct FarTrail {
    glm::vec3 start{0.0f};
    glm::vec3 direction{1.0f, 0.0f, 0.0f};  // horizontal, unit
    float length = 0.0f;                    // m of one pass
    float period = 0.0f;                    // s between passes
    float phase = 0.0f;                     // share of a period
};

// The most of each kind that one life node builds: pyramids steer by all
// pairs, and ships, geese and aircraft each cost a model's triangles a frame.
inline constexpr std::uint32_t most_birds = 4000;
inline constexpr std::uint32_t most_pyramids = 256;
inline constexpr std::uint32_t most_ships = 64;
inline constexpr std::uint32_t most_geese = 64;
inline constexpr std::uint32_t most_aircraft = 32;
// Particles a flock's node takes.
inline constexpr std::size_t particles_per_node = 2600;

struct Bird {
    glm::vec3 position{0.0f};   // m, from the flock's centre
    glm::vec3 velocity{0.0f};   // m/s
    glm::vec3 lateral{0.0f};    // the smoothed side acceleration, m/s²
    float pull = 1.0f;          // the bird's own share of the pull to the wander target
    float startled_at = -1e9f;  // flock time of its last fright
};

// A spatial hash of the birds by cell, rebuilt every step.
struct Grid {
    static constexpr std::uint32_t buckets = 4096;
    std::vector<std::uint32_t> starts;  // buckets + 1
    std::vector<std::uint32_t> order;   // bird indices by bucket
    std::vector<std::uint32_t> keys;    // each bird's bucket
    float cell = 0.0f;                  // m
};

// A hawk's dive through the flock.
struct HawkPass {
    bool under_way = false;
    std::uint64_t number = 0;
    glm::vec3 start{0.0f};
    glm::vec3 direction{0.0f};  // unit
};

struct Murmuration {
    HawkPass hawk;
    std::vector<NodeHandle> nodes;  // particle systems, at most 2600 particles each
    std::vector<Bird> birds;
    std::vector<glm::vec3> previous;  // each bird's position before the last step
    Grid grid;
    std::vector<glm::vec3> scratch;
    std::vector<glm::vec3> accel;  // each bird's steering of the last step
    std::vector<std::uint8_t> startled;
    std::vector<Particle> particles;
    std::uint64_t seed = 0;
    std::uint64_t last_wave = 0;
    glm::vec3 center{0.0f};  // world; birds are relative to it
    float radius = 0.0f;     // m of air the birds keep within
    float time = 0.0f;       // s, the flock's own clock
};

struct Skein {
    LiveMesh mesh;
    std::vector<traffic::Facet> model;  // the goose
    std::uint64_t seed = 0;
    glm::vec3 center{0.0f};
    std::uint32_t geese = 0;
    float heading = 0.0f;  // degrees
    float travel = 0.0f;   // m
    float speed = 0.0f;    // m/s
    float every = 0.0f;    // s
    float phase = 0.0f;
    std::vector<glm::vec3> path;  // where the geese were drawn this frame
};

struct Pyramid {
    bool grounded = false;       // written by the frame's ground sampling
    float ground_height = 0.0f;  // in the group's frame, while grounded
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    glm::quat spin{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 omega{0.0f};  // rad/s
    glm::vec3 target_omega{0.0f};
    float spin_change_at = 0.0f;
    float width = 0.0f;
    float length = 0.0f;
    float lift = 0.0f;
    float slot_across = 0.0f;
    float slot_up = 0.0f;
    float slot_along = 0.0f;
    float cruise = 0.0f;
    float agility = 0.0f;
    float pace_phase = 0.0f;
    float pace_period = 0.0f;
    glm::vec3 smoothed_accel{0.0f};
    glm::vec3 bank_accel{0.0f};
    glm::vec3 twitch_accel{0.0f};
    float twitch_until = 0.0f;
    float pulse_phase = 0.0f;
    glm::vec3 previous_position{0.0f};
    glm::quat previous_spin{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 previous_bank{0.0f};
    std::array<std::uint8_t, 3> colour{};
};

struct Holograms {
    LiveMesh mesh;
    std::vector<Pyramid> pyramids;
    std::vector<glm::vec3> pushes;
    std::uint64_t wander_seed = 0;
    std::uint64_t event_seed = 0;
    std::uint64_t event_counter = 0;
    std::uint64_t probe_cursor = 0;  // the frame's ground sampling
    bool car_seen = false;           // the frame's followed car, when set
    glm::vec3 car_position{0.0f};
    glm::vec3 car_velocity{0.0f};
    glm::vec3 origin{0.0f};  // world
    float wander_scale = 0.0f;
    float time = 0.0f;
    glm::vec3 heading{0.0f, 0.0f, 1.0f};
    float still_time = 0.0f;
    float wander_weight = 0.0f;
    std::vector<glm::vec3> path;  // where the pyramids were drawn this frame
};

struct Fleet {
    std::vector<traffic::Model> models;  // one per ship
    std::uint64_t seed = 0;
    glm::vec3 center{0.0f};
    float radius = 0.0f;  // m
    float speed = 0.0f;   // m/s
    float turn = 1.0f;    // +1 or −1
    float phase = 0.0f;   // share of a lap
    game::scenery::Vessel vessel = game::scenery::Vessel::Pirate;
};

struct FleetEntry {
    std::size_t mesh = 0;  // into `traffic_meshes`
    Fleet fleet;
    std::vector<glm::vec3> path;  // where its ships were drawn this frame
};
struct FlightEntry {
    std::size_t mesh = 0;
    traffic::Flight flight;
    std::vector<glm::vec3> path;  // where its aircraft were drawn this frame
};
struct FarTrailEntry {
    std::size_t mesh = 0;
    FarTrail trail;
};

struct Parade {
    std::vector<traffic::Model> models;
    std::string name;        // the kind
    glm::vec3 origin{0.0f};  // the middle of the row
    float spacing = 0.0f;    // m between neighbours
};
struct ParadeEntry {
    std::size_t mesh = 0;
    Parade parade;
};

// What one frame's clock did: the steps run and where between the last two
// states the stepped life is drawn.
struct ClockTick {
    int steps = 0;
    float blend = 0.0f;
};

struct Swarms {
    std::vector<Murmuration> murmurations;
    std::vector<Skein> skeins;
    std::vector<Holograms> holograms;
    std::vector<FleetEntry> fleets;
    std::vector<FlightEntry> flights;
    std::vector<FarTrailEntry> far_trails;
    std::vector<TrafficMesh> traffic_meshes;
    std::vector<MaterialResource> materials;  // flock, life, hologram: those made
    std::optional<ParadeEntry> parade;
    bool last_time_set = false;
    float last_time = 0.0f;
    std::optional<MaterialResource> hologram_material;
    std::optional<MaterialResource> life_material;
    float step_debt = 0.0f;

    // The life of the placed swarms and far trails under `root`, which must
    // stand at the world's origin unturned; reads VELARKIN_LIFE_PARADE.
    static Swarms make(kelvane_impl::scene::graph::Graph& graph, NodeHandle root,
                       std::vector<PlacedSwarm> placed, std::vector<FarTrail> far);

    // Moves and draws everything for the life time `life_time` (s), once a
    // drawn frame.
    void place(kelvane_impl::scene::graph::Graph& graph, float life_time);

    // The clock part of `place`: the frame's time into steps and a blend.
    // Stepping is left to the caller; the count is at most 4.
    ClockTick advance(float life_time);
};

// The kind name of a vessel or craft: "pirate", "jet".
std::string_view kind_name(game::scenery::Vessel vessel);
std::string_view kind_name(game::scenery::Craft craft);

// Lengths and parade factors of the vessels, m.
float vessel_length(game::scenery::Vessel vessel);

// The parade VELARKIN_LIFE_PARADE asks for, from its value; none for an
// unset value. A malformed value stops the program with its sentence.
std::optional<Parade> parade_from(std::optional<std::string_view> value);

// The goose every skein flies: 91 facets, +z forward, y up.
std::vector<traffic::Facet> goose_model();

// Murmurations (the flock as boids on a 4096-bucket hash).
Murmuration build_murmuration(const game::scenery::Murmuration& swarm, std::uint64_t seed, glm::vec3 position,
                              float spacing, float cruise, float spread);
// How a step finds each bird's seven neighbours: through the grid, or over
// all pairs (the plain search the grid stands in for, kept to check it and
// to measure it against).
enum class NeighbourSearch { Grid, AllPairs };
void step_murmuration(Murmuration& flock, const settings::look_tune::LookTune& look,
                      NeighbourSearch search = NeighbourSearch::Grid);
// The frame's particles into `flock.particles`: three a bird, the hawk last.
void draw_murmuration(Murmuration& flock, float blend, const settings::look_tune::LookTune& look);
// The particles to the flock's nodes, 2600 a node.
void hand_over(kelvane_impl::scene::graph::Graph& graph, Murmuration& flock);

// Holograms.
std::vector<Pyramid> build_pyramids(std::uint32_t count, std::uint64_t seed, float radius);
void step_holograms(Holograms& group, const settings::look_tune::LookTune& look);
void draw_holograms(Holograms& group, float blend);

// Skeins and traffic, drawn from the life time alone.
void draw_skein(Skein& skein, float life_time);
void draw_fleet(LiveMesh& mesh, FleetEntry& entry, float life_time);
void draw_flight(LiveMesh& mesh, FlightEntry& entry, float life_time);
void draw_parade(LiveMesh& mesh, const Parade& parade, float life_time);
void draw_far_trail(LiveMesh& mesh, const FarTrail& trail, float life_time);

}  // namespace client::life
