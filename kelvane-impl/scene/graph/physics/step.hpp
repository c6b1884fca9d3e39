#pragma once
// What a physics world's step decides before its engine is touched, the same
// for the 3D and the 2D world: which time step to take, and whether the
// settings can be handed to the engine at all.
//
// The time step is 0 while time does not advance; else the parameters' own
// `dt` when it is present and not exactly 0; else the engine's step length.
// A scene file can hold any float there, and a NaN or negative step (or a
// non-finite gravity) would turn every body's pose into NaN and trip the 2D
// engine's checks. So a negative or non-finite time step steps by 0, and a
// non-finite gravity skips the engine's step. Each is logged as a warning
// once per bad value; the saved settings stay as they were read.

#include <optional>
#include <span>
#include <string>

#include "kelvane-impl/scene/graph/physics/integration_parameters.hpp"

namespace kelvane_impl::scene::graph::physics {

// The last bad value of each kind that was logged, so that a world stepped
// 60 times a second with a broken setting warns once, not every step.
class StepWarnings {
public:
    // The time step to hand to the engine: `chosen` when finite and not
    // negative, else 0 (warned once).
    float checked_time_step(float chosen);
    // Whether every component is finite (warned once when not).
    bool gravity_is_finite(std::span<const float> gravity);

private:
    std::optional<std::string> last_time_step_;
    std::optional<std::string> last_gravity_;
};

float chosen_time_step(const IntegrationParameters& parameters, float engine_dt, bool advance_time);

}  // namespace kelvane_impl::scene::graph::physics
