#pragma once
// The engine's torque law: the torque curve, friction, the idle governor and
// the rev limiter.

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"

namespace game::sim::car::engine {

// The crankshaft torque at `throttle` (clamped to 0..1), N·m; a driving
// torque is scaled by `multiplier`. Sets the state's limiter flag and
// effective throttle.
Fixed engine_torque(const EngineParams& params, EngineState& state, Fixed throttle, Fixed multiplier);

}  // namespace game::sim::car::engine
