#pragma once
// The car solver's rows of one tick: the strut row templates of each wheel,
// the wheels' nine rows each and the car-level rows. They are large, so they
// live in the thread's scratch and a tick never clears them: a tick writes
// every row before it reads it (the tick's own flags say which rows hold
// this tick's values), and what a row held in an earlier tick never counts.

#include <array>

#include "game/sim/car/step/drivetrain.hpp"
#include "game/sim/solver/row.hpp"

namespace game::sim::car::step {

// The rows one wheel's strut rows are made from, fixed for the tick.
struct WheelTemplate {
    std::array<solver::Row, 2> lateral;
    std::array<solver::Row, 2> alignment;
    solver::Row axis;
    solver::Row negated_axis;
    std::array<Vec3, 3> directions;  // car x, car z, strut axis
    solver::Softness spring;
    solver::Softness droop_stop;
};

// A car-level row slot: the engine coupling, three differentials, four brakes.
struct CarRow {
    bool present = false;
    solver::Row row;
    Differential differential;  // differentials only
    Fixed share{};              // differentials only
};

struct TickRows {
    std::array<WheelTemplate, 4> templates;
    std::array<solver::Row, 36> wheel_rows;
    std::array<CarRow, 8> car_rows;
};

}  // namespace game::sim::car::step
