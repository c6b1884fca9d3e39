#pragma once
// How the tells move while a run goes on, once per drawn frame: a turret's
// barrel and yoke follow its aim, a cannon's muzzle shrinks after each shot
// and swells again before the next, a turret's flash bursts along the aim
// it had at the shot and dies in a quarter second, a plain thruster shows a
// flame ball while it burns, and a launch pad's exhaust flame grows in the
// last second before it fires and roars, then dies away, through its burn.
// The sizes are pure functions of the pieces' state; `animate` applies them
// to the tell nodes. Times are ticks of 1/200 s on the features' clock (the
// run's tick less the countdown).

#include <cstdint>
#include <optional>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/effects/piece_tells/pad_lamps.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/features/run.hpp"
#include "game/sim/num/vec3.hpp"

namespace client::effects::piece_tells {

// A direction of the simulation as a unit f32 vector; `fallback` when it
// has no length.
glm::vec3 unit_or(const game::sim::Vec3& direction, glm::vec3 fallback);

// The rotation that turns +z onto the unit `direction`, its up kept towards
// +y (towards +x when the direction is nearly vertical).
glm::quat facing(glm::vec3 direction);

// The yoke's turn about the vertical towards the aim `direction`.
glm::quat yoke_turn(glm::vec3 direction);

// A cannon muzzle's size (0 hidden, 1 full) for its timer's cycle: 1 at the
// shot shrinking to 0.5 over 0.2 s, hidden in between, 0.3 growing to 1 over
// the 0.6 s before the next shot.
float muzzle_swell(const std::optional<PadCycle>& cycle);

// A turret flash's strength (0 none) `age_ticks` after the shot.
float flash_strength(std::uint64_t age_ticks);

// Where a flash stands and how big it is.
struct FlashPose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{0.0f};
};
// The flash of strength `f` (above 0) of a turret at `pivot` aiming along
// the unit `aim`, its muzzle `reach` out.
FlashPose flash_pose(glm::vec3 pivot, glm::vec3 aim, float reach, float f);

// A thruster's flame ball: centred half its length back from the mount
// along the exhaust, stretched along it.
struct FlamePose {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{0.0f};
};
// `mount` and `thrust` in the world (the thrust need not be unit; none
// pushes up), `length` the tell's size.
FlamePose flame_pose(glm::vec3 mount, glm::vec3 thrust, float length);

// Whether thruster `thruster` burns at `tick`, and for how many ticks it has.
std::optional<std::uint64_t> burning_for(std::size_t thruster, const game::sim::features::Features& features,
                                         const game::sim::features::FeaturesRun& run, std::uint64_t tick);

// The launch pad's exhaust flame: its length (m) and heat (0..1).
struct PadFlame {
    float length = 0, heat = 0;
    friend bool operator==(const PadFlame&, const PadFlame&) = default;
};
// Full while the pad's thruster burns, dying away after its first 0.35 s;
// growing through the last second before its timer fires; none otherwise.
std::optional<PadFlame> pad_flame(std::size_t thruster, const game::sim::features::Features& features,
                                  const game::sim::features::FeaturesRun& run, std::uint64_t tick);

// The flame shader's clock at a tick: seconds, wrapped every hour so that
// single precision keeps its steps small.
float flame_time(std::uint64_t tick);

}  // namespace client::effects::piece_tells
