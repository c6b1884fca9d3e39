#pragma once
// The track's air specks as the session keeps them: how many specks, the
// cube of air around the eye they live in, how they drift, their material
// and the one particle node that draws them. Made once when a track has
// loaded (none when its air is clear); the frame lays the specks around the
// eye from it every drawn frame.
//
//   if (auto sizing = size_air(map_air)) ...        // pure: count, radius, drift
//   s.effects.air = make_air(scene, map_air, car_look);     // at the end of the load

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/car/car_mesh/car_look.hpp"
#include "game/scenery/sky.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"

namespace client::session {

inline constexpr std::string_view air_log = "velarkin_client::air";
inline constexpr const char* air_shader_name = "air";
inline constexpr std::uint64_t most_air_specks = 2600;

// One speck laid this frame: where it is, how big, how opaque and its
// colour bytes (red, green, blue, 0).
struct Speck {
    glm::vec3 position{0.0f};
    float size = 0.0f;
    float alpha = 0.0f;
    std::array<std::uint8_t, 4> color{};
    bool operator==(const Speck&) const = default;
};

// What the air's settings make of it: the speck count, the half side of the
// cube of air kept around the eye (metres) and the drift velocity.
struct AirSizing {
    std::uint64_t count = 1;
    float radius = 1.0f;
    glm::vec3 drift{0.0f};
};

// None when the air is clear: density, size, opacity or range at 0 or less.
std::optional<AirSizing> size_air(const game::scenery::Air& air);

// The load's line about the air, "air: <preset> (<settings>), <n> specks of
// <size> mm out to <radius> m"; an empty preset reads "unnamed".
std::string air_line(const game::scenery::Air& air, const AirSizing& sizing);

struct AirRecord {
    std::string preset;
    game::scenery::Air settings;  // the map's air, its preset cleared
    std::uint64_t count = 1;
    float radius = 1.0f;
    glm::vec3 drift{0.0f};
    std::vector<Speck> specks;  // those kept the last frame
    kelvane_material::MaterialResource material;
    kelvane_impl::scene::graph::NodeHandle node;
    // The eye's motion between frames, smoothed, so that fast flight
    // smears the specks and a cut does not.
    std::optional<glm::vec3> last_eye;
    float last_time = 0.0f;
    glm::vec3 eye_motion{0.0f};
};

// The record of sized air without its material and node.
AirRecord air_record(const game::scenery::Air& air, const AirSizing& sizing);

// Builds the air material (`material`, a fresh material of the air shader)
// lit like the cars and fogged like the scene, and the particle node "air"
// that draws it, kept out of the probes' captures; logs the air's line.
// None, with nothing built, when the air is clear.
std::optional<AirRecord> make_air(kelvane_impl::scene::Scene& scene, const game::scenery::Air& air,
                                  const car::car_mesh::CarLook& look,
                                  kelvane_material::MaterialResource material);

// The same with the air shader read from the game's files.
std::optional<AirRecord> make_air(kelvane_impl::scene::Scene& scene, const game::scenery::Air& air,
                                  const car::car_mesh::CarLook& look);

// Takes the air's node out of the scene.
void remove_air(kelvane_impl::scene::Scene& scene, const AirRecord& air);

// At the end of a track's load: the map's air (`map`, its file's bytes,
// already read once by the scene build) replaces the session's `air`, whose
// node leaves the scene. A map whose air cannot be read has none.
void load_air(kelvane_impl::scene::Scene& scene, std::optional<AirRecord>& air,
              std::span<const std::uint8_t> map, std::string_view name, const car::car_mesh::CarLook& look);

}  // namespace client::session
