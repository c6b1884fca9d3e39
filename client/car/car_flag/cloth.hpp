#pragma once
// The cloth of a car flag: a grid of 11 rows by 16 columns of particles
// stepped by position-based dynamics at a fixed 1/120 s. Column 0 hangs on a
// flexible mast and is never moved by the solver; the rest is blown by the
// car's own wind plus a gusting wind of the flag's own, dragged by the air,
// pulled by gravity and against the car's acceleration, and kept off the
// car's rear top and out of the mast. The mast's tip deflects under the wind
// and springs back.
//
// Positions are offsets from the undeflected mast top, in world axes. The
// arrays are made with the cloth and a substep allocates nothing; the driver
// (car_flag.hpp) decides how many substeps a frame runs.
//
//   Cloth cloth = Cloth::make(0.68f, 0.51f, seed);
//   cloth.substep(frame, car_velocity, frame_acceleration, body);

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/car/car_mesh/sculpted.hpp"

namespace client::car::car_flag {

inline constexpr std::size_t cloth_rows = 11;     // r = 0 at the top
inline constexpr std::size_t cloth_columns = 16;  // c = 0 at the mast
inline constexpr std::size_t cloth_particles = cloth_rows * cloth_columns;
inline constexpr std::size_t cloth_links = 923;
inline constexpr double cloth_step = 1.0 / 120.0;  // s
// The mast tube's radius is 0.012 m; the cloth keeps this far off its centre line.
inline constexpr float mast_clearance = 0.014f;

// A distance constraint between two particles.
struct ClothLink {
    float rest = 0.0f;
    float stiffness = 0.0f;
    std::uint16_t first = 0;
    std::uint16_t second = 0;
};

// Where the mast stands this frame, in world space.
struct FlagFrame {
    glm::vec3 origin{0.0f};          // the undeflected mast top
    glm::vec3 a{0.0f, 1.0f, 0.0f};   // unit mast axis, foot to top
    glm::vec3 b{0.0f, 0.0f, -1.0f};  // unit flag axis, mast to free edge
    float length = 1.0f;             // mast length L
};

// What the cloth rests on: the body's rear top grid (car space), the
// body node's world position and its three unit world axes.
struct ClothBody {
    const car_mesh::BodyTop* top = nullptr;
    glm::vec3 position{0.0f};
    glm::vec3 x{1.0f, 0.0f, 0.0f};
    glm::vec3 y{0.0f, 1.0f, 0.0f};
    glm::vec3 z{0.0f, 0.0f, 1.0f};
};

struct LastFrame {
    FlagFrame frame;
    glm::vec3 velocity{0.0f};
};

// The value noise every random value of the cloth comes from: a 64-bit key
// mixed into [0, 1) in steps of 2^-24.
float noise_hash(std::uint64_t key);
// Smooth value noise along t, and over the cloth (cx along the columns, cy
// along the rows); `salt` picks an independent pattern.
float noise1(double t, std::uint32_t salt);
float noise2(double cx, double cy, std::uint32_t salt);

// The deflected mast's centre line relative to the undeflected top, g from
// 0 (foot) to 1 (top), for a tip deflection `bend` along (n, b).
glm::vec3 mast_line(const FlagFrame& frame, glm::vec2 bend, float g);

struct Cloth {
    std::array<glm::vec3, cloth_particles> positions{};
    std::array<glm::vec3, cloth_particles> previous{};
    std::vector<ClothLink> constraints;  // 923, in grid order
    std::array<glm::vec3, cloth_particles> velocities{};
    std::array<glm::vec3, cloth_particles> impulses{};
    std::array<float, cloth_particles> weights{};
    std::optional<LastFrame> last_frame;  // absent until the first frame lays the flag out
    double time = 0.0;                    // simulated seconds
    double accumulator = 0.0;             // frame time not yet simulated
    glm::vec2 bend{0.0f};                 // mast-tip deflection along (n, b), m
    glm::vec2 bend_velocity{0.0f};
    float width = 0.0f;
    float height = 0.0f;
    std::uint32_t seed = 0;
    float wind = 1.5f;         // own-wind strength
    float turbulence = 0.15f;  // flutter of the air over the cloth
    float damping = 0.002f;    // velocity lost per substep (0.01 while settling)

    // A cloth of width w and height h at rest (all positions zero), not laid out.
    static Cloth make(float w, float h, std::uint32_t seed);

    // One step of 1/120 s; every vector in world axes.
    void substep(const FlagFrame& frame, glm::vec3 car_velocity, glm::vec3 acceleration,
                 const ClothBody& body);
    // Lifts particles lying less than `reach` below a top height of the body
    // (and less than 8 mm above it) onto that height.
    void lie_on(const FlagFrame& frame, const ClothBody& body, float reach);
};

}  // namespace client::car::car_flag
