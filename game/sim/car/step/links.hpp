#pragma once
// How each wheel's hub hangs on the car body: the knuckles' orientations,
// the mounts of the suspension links on the body, the links and strut as
// capsules in the world, and the rows that keep a hub on its strut.

#include <array>
#include <cstdint>
#include <span>

#include "game/sim/car/params.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/row.hpp"

namespace game::sim::car::step {

// Each hub's world orientation: the body's orientation ⊗ the hub's turn.
std::array<Quat, 4> knuckles(Quat body, const std::array<Quat, 4>& turns);

namespace links {

// Six points in car axes: lower front, lower rear, upper front, upper rear,
// strut top, centre.
using Mounts = std::array<Vec3, 6>;

struct Span {
    Vec3 a;
    Vec3 b;
    Fixed radius;
};

// Four links and the strut of one wheel.
using Spans = std::array<Span, 5>;

// The wheel's link mounts fitted inside the main hull; a wheel above 3 stops
// the program.
Mounts mounts(const CarParams& params, std::size_t wheel);

Spans spans(const Mounts& mounts, Vec3 body_position, Quat body_orientation, Vec3 knuckle_position,
            Quat knuckle_orientation, Fixed hardpoint_x, Fixed width);

}  // namespace links

namespace strut {

// Hub along `direction` against the body at `lever` from its centre of mass.
solver::Row linear_row(std::size_t wheel, Vec3 lever, Vec3 direction, std::span<const solver::Body> bodies,
                       std::span<const solver::Spinner> spinners);

// Hub turning about lever × direction against the body.
solver::Row angular_row(std::size_t wheel, Vec3 lever, Vec3 direction, std::span<const solver::Body> bodies,
                        std::span<const solver::Spinner> spinners);

}  // namespace strut

}  // namespace game::sim::car::step
