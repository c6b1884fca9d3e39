#pragma once
// Which share of the engine's drive each wheel gets, and the rows that couple
// several wheels' spins to the body the way a differential does.

#include <array>
#include <span>
#include <utility>

#include "game/sim/car/params.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/row.hpp"

namespace game::sim::car::step {

namespace drivetrain {

// Drive shares of wheels 0 to 3; a wheel on a ski drives nothing.
std::array<Fixed, 4> torque_split(const CarParams& params, const std::array<bool, 4>& skis);

}  // namespace drivetrain

namespace driveline {

struct DriveRow {
    Differential differential;
    solver::Row row;
    Fixed share;
};

// A row over (wheel, factor) pairs: each wheel's spin about its axle times
// the factor, relative to the body. A wheel above 3 stops the program.
DriveRow axle_row(const Differential& differential, std::span<const solver::Body> bodies,
                  std::span<const solver::Spinner> spinners, const std::array<Vec3, 4>& axles,
                  std::span<const std::pair<std::size_t, Fixed>> pairs, Fixed share);

}  // namespace driveline

}  // namespace game::sim::car::step
