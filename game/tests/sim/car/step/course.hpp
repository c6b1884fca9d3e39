#pragma once
// A small course built in code for the car step's tests: a wide asphalt
// plain, a kerb strip across it, a band of shallow water, and the script of
// wire inputs of the golden run.

#include <cstdint>
#include <vector>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/environment/water.hpp"
#include "game/track/obb.hpp"
#include "game/wire/wire_input.hpp"

namespace game::sim::car::step::testing {

inline Vec3 v3(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

inline void quad(std::vector<track::SurfacedTriangle>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
                 track::SurfaceKind kind) {
    out.push_back({a, b, c, kind});
    out.push_back({a, c, d, kind});
}

// Ground from −half to +half on x and z in cells of `cell` metres, facing up.
inline void plain(std::vector<track::SurfacedTriangle>& out, double half, double cell) {
    for (double x = -half; x < half; x += cell) {
        for (double z = -half; z < half; z += cell) {
            quad(out, v3(x, 0, z), v3(x, 0, z + cell), v3(x + cell, 0, z + cell), v3(x + cell, 0, z),
                 track::SurfaceKind::Asphalt);
        }
    }
}

// A flat plain only.
inline collision::CollisionWorld flat_world() {
    std::vector<track::SurfacedTriangle> tris;
    plain(tris, 200.0, 50.0);
    return collision::CollisionWorld::build(std::move(tris)).value().world;
}

// The golden run's course: the plain, a kerb 6 cm high across it at z = 12,
// and 15 cm of water over it from z = 30 to z = 90.
inline collision::CollisionWorld golden_course() {
    std::vector<track::SurfacedTriangle> tris;
    plain(tris, 1000.0, 50.0);
    const double h = 0.06;
    const track::SurfaceKind kerb = track::SurfaceKind::Kerb;
    quad(tris, v3(-40, h, 12), v3(-40, h, 12.6), v3(40, h, 12.6), v3(40, h, 12), kerb);
    quad(tris, v3(-40, 0, 12), v3(-40, h, 12), v3(40, h, 12), v3(40, 0, 12), kerb);
    quad(tris, v3(-40, h, 12.6), v3(-40, 0, 12.6), v3(40, 0, 12.6), v3(40, h, 12.6), kerb);
    collision::CollisionWorld world = collision::CollisionWorld::build(std::move(tris)).value().world;
    const track::Obb box{v3(0, 0.0, 60), v3(1, 0, 0), v3(0, 1, 0), v3(0, 0, 1),
                         Fixed(200.0),   Fixed(0.15), Fixed(30.0)};
    world.water.push_back(WaterVolume::from_obb(box, false).value());
    return world;
}

inline wire::WireInput wire_input(double steer, double throttle, double brake, double handbrake, bool up,
                                  bool down) {
    wire::WireInput in;
    const auto s = static_cast<std::int16_t>(steer * 32767.0);
    in.bytes[0] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) & 0xff);
    in.bytes[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(s) >> 8);
    in.bytes[2] = static_cast<std::uint8_t>(throttle * 255.0);
    in.bytes[3] = static_cast<std::uint8_t>(brake * 255.0);
    in.bytes[5] = static_cast<std::uint8_t>(handbrake * 255.0);
    in.bytes[6] = static_cast<std::uint8_t>((up ? 2 : 0) | (down ? 4 : 0));
    return in;
}

// The golden script: settle, launch over the kerb into the water with
// upshifts, full lock, braking, the handbrake, down into reverse and back,
// then a long easy drive.
inline std::vector<wire::WireInput> golden_script(std::size_t ticks) {
    std::vector<wire::WireInput> script;
    script.reserve(ticks);
    for (std::size_t t = 0; t < ticks; ++t) {
        const bool up = t == 200 || t == 450 || t == 650 || t == 2450;
        const bool down = t == 1800 || t == 1870 || t == 1940;
        if (t < 200) {
            script.push_back(wire_input(0, 0, 1, 0, up, down));
        } else if (t < 800) {
            script.push_back(wire_input(0, 1, 0, 0, up, down));
        } else if (t < 1200) {
            script.push_back(wire_input(1, 0.6, 0, 0, up, down));
        } else if (t < 1500) {
            script.push_back(wire_input(0, 0, 1, 0, up, down));
        } else if (t < 1700) {
            script.push_back(wire_input(-1, 0.3, 0, 1, up, down));
        } else if (t < 1950) {
            script.push_back(wire_input(0, 0, 1, 0, up, down));
        } else if (t < 2300) {
            script.push_back(wire_input(-0.4, 0.5, 0, 0, up, down));
        } else if (t < 2450) {
            script.push_back(wire_input(0, 0, 1, 0, up, down));
        } else {
            const double steer = ((t / 400) % 2 == 0) ? 0.3 : -0.3;
            script.push_back(wire_input(steer, 0.5, 0, 0, up, down));
        }
    }
    return script;
}

}  // namespace game::sim::car::step::testing
