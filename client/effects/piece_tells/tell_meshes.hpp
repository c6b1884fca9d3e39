#pragma once
// The hand-made parts the piece tells are built from: flat glowing
// materials, the four lamp materials the lamps switch between, the open
// barrel of a turret (cone bands and flat rings about one axis) and the
// flared exhaust bell of a launch pad; and the sizes the tells take from
// their pieces.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "client/car/car_mesh/car_look.hpp"
#include "client/car/rocket_flame/rocket_flame.hpp"
#include "client/effects/piece_tells/pad_lamps.hpp"

namespace client::effects::piece_tells {

// The emission a glowing material of this colour gets: strength × the
// colour's linear value, per channel.
std::array<float, 3> glow_strength(std::array<std::uint8_t, 3> rgb, float strength);

// A flat glowing material of the engine's standard shader.
car::car_mesh::MaterialResource glow_material(std::array<std::uint8_t, 3> rgb, float strength);

// The four materials the lamps switch between.
struct Lamps {
    car::car_mesh::MaterialResource dark, red, amber, green;

    static Lamps make();
    const car::car_mesh::MaterialResource& of(LampColour colour) const;
};

// A surface about its own z axis, under construction.
struct Shell {
    car::rocket_flame::Skin skin;

    // A cone band from radius r0 at z0 to r1 at z1, facing out (or in).
    void band(bool inward, float z0, float r0, float z1, float r1);
    // A flat annulus (a disc when r_in is 0) at z, facing along ±z.
    void ring(float z, float r_in, float r_out, float facing);
    // Stores the triangle wound the way its vertices' normals point.
    void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
};

// A flared exhaust horn along `axis` from its throat at `origin`: 9 rings of
// 21 vertices, the throat 0.16 m wide and the lip 0.38 m, 0.9 m along.
car::rocket_flame::Skin bell(glm::vec3 origin, glm::vec3 axis, glm::vec3 side, glm::vec3 up, float inset,
                             float facing);

// A turret's barrel for its ball: the outer radius at the muzzle and at the
// breech, the bore's radius and where its cheeks stand across.
struct TurretSize {
    float ball = 0, muzzle = 0, breech = 0, bore = 0, cheek_x = 0;
};
// `ball_radius` is the radius of the fired piece's first body when that is a sphere.
TurretSize turret_size(std::optional<float> ball_radius);

// The size of a thruster's flame ball for its force in N.
float flame_size(float force);

// A flipper's lamp strip along z from beside the hinge lamp towards the tip:
// its centre and its length, at least 0.1.
struct Strip {
    float centre = 0, length = 0;
};
Strip flipper_strip(float hinge_radius, float hinge_z, float bat_length);

// The centres along z of a launch pad's four steps, rearmost first, and one step's length.
struct PadSteps {
    std::array<float, 4> z{};
    float length = 0;
};
PadSteps pad_steps(float hz);

// The side and up of a bell whose axis is `axis`.
std::array<glm::vec3, 2> bell_frame(glm::vec3 axis);

}  // namespace client::effects::piece_tells
