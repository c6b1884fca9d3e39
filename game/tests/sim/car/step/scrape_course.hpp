#pragma once
// A drive that keeps scraping: a walled lane with kerbs at the walls' feet,
// a low concrete ridge along it under the left wheels' links and a row of
// tall narrow humps down its middle that the car's floor rides over, with a
// driver who weaves gently along it. The car's hulls and suspension links
// touch the track in nearly every second of the drive; the other golden
// drives never touch with anything but the tyres. Shared by the car step's
// golden test and its benchmark.

#include <vector>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/controls/car_input.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step::testing {

inline constexpr double scrape_lane_half = 1.7;  // m, from the lane's middle to each wall

// A box of triangles: the top and the four sides, no bottom.
inline void block(std::vector<track::SurfacedTriangle>& out, Vec3 lo, Vec3 hi, track::SurfaceKind kind) {
    const Vec3 a{lo.x, lo.y, lo.z}, b{hi.x, lo.y, lo.z}, c{hi.x, lo.y, hi.z}, d{lo.x, lo.y, hi.z};
    const Vec3 e{lo.x, hi.y, lo.z}, f{hi.x, hi.y, lo.z}, g{hi.x, hi.y, hi.z}, h{lo.x, hi.y, hi.z};
    quad(out, e, h, g, f, kind);  // top
    quad(out, a, e, f, b, kind);  // facing −z
    quad(out, c, g, h, d, kind);  // facing +z
    quad(out, d, h, e, a, kind);  // facing −x
    quad(out, b, f, g, c, kind);  // facing +x
}

// A ridge across the lane from x0 to x1: a slope up to `height` over half
// the length and down again.
inline void hump(std::vector<track::SurfacedTriangle>& out, double x0, double x1, double z, double length,
                 double height, track::SurfaceKind kind) {
    const double m = z + length * 0.5;
    quad(out, v3(x0, 0, z), v3(x0, height, m), v3(x1, height, m), v3(x1, 0, z), kind);
    quad(out, v3(x0, height, m), v3(x0, 0, z + length), v3(x1, 0, z + length), v3(x1, height, m), kind);
}

// The lane runs along +z from the start: walls of 2 m at x = ±1.7 in pieces
// of 10 m with kerbs 12 cm high and 30 cm wide at their feet; a ridge 16 cm
// high from x = 0.45 to 0.7; every 8 m a hump 40 cm wide, 3 m long and 50 cm
// high (the floor is 40 cm up); a wall across the lane's end.
inline collision::CollisionWorld scrape_course() {
    std::vector<track::SurfacedTriangle> tris;
    plain(tris, 1000.0, 50.0);
    const double w = scrape_lane_half;
    for (double z = -20.0; z < 980.0; z += 10.0) {
        block(tris, v3(w, 0, z), v3(w + 0.3, 2.0, z + 10.0), track::SurfaceKind::Wall);
        block(tris, v3(-w - 0.3, 0, z), v3(-w, 2.0, z + 10.0), track::SurfaceKind::Wall);
        block(tris, v3(w - 0.3, 0, z), v3(w, 0.12, z + 10.0), track::SurfaceKind::Kerb);
        block(tris, v3(-w, 0, z), v3(-w + 0.3, 0.12, z + 10.0), track::SurfaceKind::Kerb);
    }
    block(tris, v3(0.45, 0, 5.0), v3(0.7, 0.16, 975.0), track::SurfaceKind::Concrete);
    for (double z = 20.0; z < 980.0; z += 8.0) {
        hump(tris, -0.2, 0.2, z, 3.0, 0.5, track::SurfaceKind::Concrete);
    }
    block(tris, v3(-w, 0, 980.0), v3(w, 1.0, 981.0), track::SurfaceKind::Wall);
    return collision::CollisionWorld::build(std::move(tris)).value().world;
}

// The weaving driver: every second it aims 15 cm to the other side of the
// lane's middle and holds about 8 m/s in second gear. Its input is worked
// out from the car's state with plain arithmetic only, so the drive is the
// same wherever the car step gives the same bits.
inline CarInput scrape_driver(const CarState& state, std::size_t tick) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    CarInput in;
    const Vec3 forward = state.orientation.rotate(v3(0, 0, 1));
    const Fixed speed = state.velocity.dot(forward);
    const std::size_t second = tick / 200;
    if (tick < 100) {
        in.brake = one;
        return in;
    }
    in.shift_up = tick == 100 || tick == 400;
    const Fixed target = second % 2 == 0 ? Fixed(0.15) : Fixed(-0.15);
    const Fixed want = ((target - state.position.x) * Fixed(0.3)).clamp(Fixed(-0.8), Fixed(0.8));
    in.steer = ((forward.x - want) * Fixed(2.0)).clamp(Fixed(-0.8), Fixed(0.8));
    in.throttle = speed < Fixed(8.0) ? Fixed(0.7) : zero;
    in.brake = speed > Fixed(16.0) ? Fixed(0.5) : zero;
    return in;
}

}  // namespace game::sim::car::step::testing
