#pragma once
// The smoke the track's pieces blow, as exhaust records for the player's
// wheel-effect world: a launch pad's two bells roar while it fires and
// smoulder more and more in the last second before it does, and a turret's
// muzzle belches for half a second after each shot, along the aim it had
// when it fired.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/effects/wheel_effects/world.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/features/run.hpp"

namespace client::effects::piece_tells {

// A pad's two exhaust mouths (+x first) and its unit exhaust direction, in
// the pad body's frame, from the box's half extents and the thrust's
// direction (straight up when it has none).
struct PadMouths {
    std::array<glm::vec3, 2> mouths{};
    glm::vec3 axis{0.0f, -1.0f, 0.0f};
    friend bool operator==(const PadMouths&, const PadMouths&) = default;
};
PadMouths pad_mouths(glm::vec3 half, glm::vec3 thrust);

// How far a pad's smoke reaches along its axis and how many puffs a second.
struct Stream {
    float length = 0;
    float rate = 0;
    friend bool operator==(const Stream&, const Stream&) = default;
};

// The pad's stream at a tick of the features' clock: full while it fires,
// dying away towards the end of its burn, and growing in the last second
// before its timer fires; none otherwise.
std::optional<Stream> pad_stream(std::size_t thruster, const game::sim::features::Features& features,
                                 const game::sim::features::FeaturesRun& run, std::uint64_t tick);

// The two exhausts of a pad whose body stands at `position`, `orientation`.
void pad_exhausts(const PadMouths& pad, glm::vec3 position, glm::quat orientation, const Stream& stream,
                  std::vector<wheel_effects::Exhaust>& out);

// The pool's shot the turret's smoke follows, and the aim it had then.
struct ShotAim {
    std::uint64_t tick = 0;
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    friend bool operator==(const ShotAim&, const ShotAim&) = default;
};

// The turret's exhaust at a tick, for the first half second after its
// pool's last shot; `last_shot` keeps the aim of that shot.
std::optional<wheel_effects::Exhaust> turret_exhaust(std::optional<ShotAim>& last_shot,
                                                     const game::sim::features::PoolSpec& pool,
                                                     const game::sim::features::PoolRun& run, float reach,
                                                     std::uint64_t tick);

}  // namespace client::effects::piece_tells
