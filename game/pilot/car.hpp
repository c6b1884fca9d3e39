#pragma once
// The pilot's model of the car: twelve numbers taken from the full car
// parameters, enough to judge how fast a bend may be taken and how early to
// brake without running the vehicle simulation. `PILOT_GRIP` in the
// environment scales the lateral grip, and nothing else, every time a model is
// made.

#include "game/sim/car/params.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::pilot {

using sim::Fixed;

struct Car {
    Fixed max_steer;          // rad, the road wheels' largest angle
    Fixed ackermann;          // share
    Fixed lateral_grip;       // friction coefficient of the weakest tyre sideways
    Fixed longitudinal_grip;  // friction coefficient lengthwise, by static axle load
    Fixed downforce;          // 1/m: acceleration per (m/s)² of speed
    Fixed brake_downforce;    // 1/m: the extra of it under braking
    Fixed drag;               // 1/m
    Fixed brake_decel;        // m/s² of the full brake torque
    Fixed half_width;         // m, over the wheels
    Fixed wheelbase;          // m
    Fixed front_axle;         // m, ahead of the centre of mass
    Fixed understeer;         // rad: the axles' inverse cornering stiffness apart

    // Car parameters without a front or a rear wheel stop the program: the
    // car the game builds has both.
    static Car of(const sim::car::CarParams& params);

    friend bool operator==(const Car&, const Car&) = default;
};

// The factor `PILOT_GRIP` gives: 1 when unset, not UTF-8 or not a finite
// number (the last warns once).
Fixed pilot_grip_factor();

}  // namespace game::pilot
