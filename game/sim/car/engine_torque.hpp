#pragma once
// The engine's torque law: the torque curve for the crankshaft's speed, less
// the engine's own friction, with the idle governor holding the engine up to
// its idle speed and the soft rev limiter fading the throttle out near the
// limit. The car step drives the engine with it every substep, and the launch
// aid predicts the engine with it.

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::car {

// The torque curve alone at `rpm`: flat beyond either end, straight lines
// between the points; no friction, governor or limiter. An empty curve or an
// rpm that is not a number stops the program.
Fixed curve_torque(const std::vector<TorquePoint>& curve, Fixed rpm);

// The torque in N·m at the crankshaft for `throttle` (clamped to 0..1) at the
// engine's present speed. Writes the throttle the engine actually gets and
// whether the limiter held it back into `state`; nothing else of it changes.
// `multiplier` scales a driving torque (gear share, efficiency, overdrive),
// never the engine braking. An empty torque curve stops the program.
Fixed engine_torque(const EngineParams& engine, EngineState& state, Fixed throttle, Fixed multiplier);

}  // namespace game::sim::car
