#pragma once
// Effect pads during a racing tick: which pads the car touches, when a
// touched pad gives its effect, and when it is ready to give it again.
//
// A pad cycles idle → touched → fired → idle. It is touched when a wheel
// runs into its box or the car's body lies on it; it fires when the car's
// own position enters its box, or the car stops touching it, stands still,
// or is no longer heading into it within a few metres; it is ready again
// once neither the car, its path this tick nor its wheelbase reaches it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/effects/effects.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/effect_zone.hpp"

namespace game::race {

enum class ZoneState : std::uint8_t { Idle = 0, Touched = 1, Fired = 2 };

// Per wheel 0 to 3: its contact point while it touches the ground.
using WheelContacts = std::array<std::optional<sim::Vec3>, 4>;

WheelContacts wheel_contacts(const sim::car::CarState& car);

// Whether a contact of the car's hulls with the track lies in the pad's box:
// the body resting or sliding on a pad.
bool body_on_pad(const track::EffectZone& zone, const sim::car::CarParams& params,
                 const sim::collision::CollisionWorld& world, const sim::car::CarState& car);

// Whether the car touches the pad this tick: a wheel that ran into its box
// between `before` and `after` or landed in it, else its body on the pad.
bool zone_touched(const track::EffectZone& zone, const WheelContacts& before, const WheelContacts& after,
                  const sim::car::CarParams& params, const sim::collision::CollisionWorld& world,
                  const sim::car::CarState& car);

// What the pads read and change of a run in one racing tick.
struct ZoneRun {
    sim::car::CarState& car;  // after the tick's step; springs change its velocity
    sim::Vec3 previous_position;
    sim::Effects& effects;
    std::span<ZoneState> states;  // one per pad, in the track's order
};

// The pads' work of one racing tick, after the car step and the
// checkpoints: touches, reset pads first, then every other pad, then the
// pads the car has left become ready again. `before` are the wheel contacts
// at the start of the tick.
void update_effect_zones(std::span<const track::EffectZone> zones, const WheelContacts& before,
                         const sim::car::CarParams& params, const sim::collision::CollisionWorld& world,
                         ZoneRun run);

}  // namespace game::race
