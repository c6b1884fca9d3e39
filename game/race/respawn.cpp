#include "game/race/respawn.hpp"

#include <array>
#include <utility>
#include <vector>

#include "game/race/hull_box.hpp"
#include "game/sim/car/hull.hpp"

namespace game::race {

namespace {

using sim::Fixed;
using sim::Vec3;
using sim::car::CarParams;
using sim::car::CarState;

constexpr double c1 = 0.9238795325;
constexpr double c2 = 0.7071067812;
constexpr double c3 = 0.3826834324;

// (cosine, sine) of the angles from the heading: straight on, then ever
// further round on alternate sides, the positive side first, then back.
constexpr std::array<std::pair<double, double>, 16> directions{{
    {1, 0},
    {c1, c3},
    {c1, -c3},
    {c2, c2},
    {c2, -c2},
    {c3, c1},
    {c3, -c1},
    {0, 1},
    {0, -1},
    {-c3, c1},
    {-c3, -c1},
    {-c2, c2},
    {-c2, -c2},
    {-c1, c3},
    {-c1, -c3},
    {-1, 0},
}};

constexpr int ring_count = 33;  // rings 0 to 32
const Fixed ring_spacing(0.5);  // m
const Fixed steepest(0.7071);   // least |normal.y| of ground to stand on
const Fixed headroom(2.05);     // m above the ground
const Fixed headroom_from(0.01);
const Fixed hull_margin(0.05);
const Fixed level_axis(0.25);  // least squared horizontal length of a level axis
const Fixed moving(0.01);      // squared speed, (m/s)²

const Vec3 up{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
const Vec3 down{Fixed(0.0), Fixed(-1.0), Fixed(0.0)};

Vec3 flat_unit(Vec3 v) {
    const Vec3 flat{v.x, Fixed(0.0), v.z};
    const Fixed length = flat.length();
    return {flat.x / length, Fixed(0.0), flat.z / length};
}

// Whether any of the car's hulls, standing where it was placed, would stand in
// the track.
bool stands_in_track(const CarParams& params, const sim::collision::CollisionWorld& world,
                     const CarState& car) {
    std::vector<std::uint32_t> triangles;
    world.triangles_overlapping(hull_box(params, car, hull_margin), triangles);
    const sim::Quat inverse = car.orientation.conjugate();
    for (const std::uint32_t index : triangles) {
        const auto& triangle = world.triangles.at(index);
        const std::array<Vec3, 3> corners{inverse.rotate(triangle.a - car.position),
                                          inverse.rotate(triangle.b - car.position),
                                          inverse.rotate(triangle.c - car.position)};
        if (params.hull.contact_on(corners, {true, true, true}, false, hull_margin)) return true;
        for (const sim::car::Hull& hull : params.extra_hulls)
            if (hull.contact_on(corners, {true, true, true}, false, hull_margin)) return true;
    }
    return false;
}

std::optional<CarState> try_spot(const CarParams& params, const sim::collision::CollisionWorld& world,
                                 Vec3 centre, Vec3 heading, Fixed radius, Vec3 direction, Fixed depth,
                                 bool first_ring) {
    if (!first_ring && world.raycast(centre, direction, radius)) return std::nullopt;  // behind a wall
    const Vec3 spot = centre + direction * radius;
    const auto ground = world.raycast(spot, down, depth);
    if (!ground) return std::nullopt;
    if (ground->normal.y.abs() < steepest) return std::nullopt;
    if (world.raycast(ground->point + up * headroom_from, up, headroom)) return std::nullopt;
    CarState car = CarState::spawn_on_ground(params, world, ground->point, heading);
    if (stands_in_track(params, world, car)) return std::nullopt;
    return car;
}

}  // namespace

Vec3 respawn_heading(const CarState& car) {
    const Vec3 forward = car.orientation.rotate({Fixed(0.0), Fixed(0.0), Fixed(1.0)});
    if (forward.x * forward.x + forward.z * forward.z >= level_axis) return flat_unit(forward);

    const Vec3 roof = car.orientation.rotate(up);
    const Vec3 h =
        forward.y < Fixed(0.0) ? Vec3{roof.x, Fixed(0.0), roof.z} : Vec3{-roof.x, Fixed(0.0), -roof.z};
    const Fixed length = h.length();
    if (!(length > Fixed(5.960464477539063e-08))) return {};
    return {h.x / length, Fixed(0.0), h.z / length};
}

Vec3 gate_heading(const track::Obb& gate, const CarState& car_at_gate) {
    Vec3 axis = gate.axis0;
    Fixed thinnest = gate.half0;
    if (gate.half1 < thinnest) {
        axis = gate.axis1;
        thinnest = gate.half1;
    }
    if (gate.half2 < thinnest) axis = gate.axis2;

    if (axis.x * axis.x + axis.z * axis.z < level_axis) return respawn_heading(car_at_gate);
    const Vec3 heading = flat_unit(axis);
    const Vec3 reference =
        car_at_gate.velocity.length_squared() > moving ? car_at_gate.velocity : respawn_heading(car_at_gate);
    return reference.dot(heading) < Fixed(0.0) ? -heading : heading;
}

std::optional<CarState> respawn_spot(const CarParams& params, const sim::collision::CollisionWorld& world,
                                     const track::Obb& gate, const CarState& car_at_gate, Fixed floor_y) {
    const Vec3 heading = gate_heading(gate, car_at_gate);
    const Vec3 centre = gate.center;
    const Fixed depth = (centre.y - floor_y) + Fixed(1.0);
    if (!(depth > Fixed(0.0))) return std::nullopt;

    for (int ring = 0; ring < ring_count; ++ring) {
        const Fixed radius = ring_spacing * Fixed(static_cast<double>(ring));
        const std::size_t tried = ring == 0 ? 1 : directions.size();
        for (std::size_t i = 0; i < tried; ++i) {
            const Fixed c(directions[i].first);
            const Fixed s(directions[i].second);
            const Vec3 direction{heading.x * c + heading.z * s, heading.y * c, heading.z * c - heading.x * s};
            if (auto car = try_spot(params, world, centre, heading, radius, direction, depth, ring == 0))
                return car;
        }
    }
    return std::nullopt;
}

}  // namespace game::race
