#include "client/effects/piece_tells/tell_motion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

namespace client::effects::piece_tells {

glm::vec3 unit_or(const game::sim::Vec3& direction, glm::vec3 fallback) {
    const glm::vec3 d{static_cast<float>(direction.x.to_f64()), static_cast<float>(direction.y.to_f64()),
                      static_cast<float>(direction.z.to_f64())};
    const float len = glm::length(d);
    return len > 1e-6f ? d / len : fallback;
}

glm::quat facing(glm::vec3 direction) {
    const glm::vec3 up =
        std::abs(direction.y) > 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    // Left-handed: the quaternion takes +z (not −z) onto the direction.
    return glm::quatLookAtLH(direction, up);
}

glm::quat yoke_turn(glm::vec3 direction) {
    return glm::angleAxis(std::atan2(direction.x, direction.z), glm::vec3(0.0f, 1.0f, 0.0f));
}

float muzzle_swell(const std::optional<PadCycle>& cycle) {
    if (!cycle) return 0.0f;
    // Before the first shot `since` is the largest float and only the swell counts.
    if (cycle->since < 0.2f) return 1.0f - 0.5f * cycle->since / 0.2f;
    if (cycle->until <= 0.6f) return 1.0f - 0.7f * cycle->until / 0.6f;
    return 0.0f;
}

float flash_strength(std::uint64_t age_ticks) {
    const float age = static_cast<float>(age_ticks) / 200.0f;
    if (age >= 0.25f) return 0.0f;
    const float k = 4.0f * age;
    return 1.0f - 0.65f * k * k;
}

FlashPose flash_pose(glm::vec3 pivot, glm::vec3 aim, float reach, float f) {
    const float g = std::max(f, 0.001f);
    return {pivot + aim * (3.0f * g + reach), facing(aim), glm::vec3(5.0f * g, 5.0f * g, 6.5f * g)};
}

FlamePose flame_pose(glm::vec3 mount, glm::vec3 thrust, float length) {
    const float len = glm::length(thrust);
    const glm::vec3 u = len > 1e-6f ? thrust / len : glm::vec3(0.0f, -1.0f, 0.0f);
    return {mount - u * length * 0.5f, facing(-u), glm::vec3(0.35f * length, 0.35f * length, length)};
}

std::optional<std::uint64_t> burning_for(std::size_t thruster, const game::sim::features::Features& features,
                                         const game::sim::features::FeaturesRun& run, std::uint64_t tick) {
    if (thruster >= features.thrusters.size() || thruster >= run.thrusters.size()) return std::nullopt;
    const game::sim::features::ThrusterRun& state = run.thrusters[thruster];
    if (!state.started || tick < state.start || tick - state.start >= features.thrusters[thruster].burn)
        return std::nullopt;
    return tick - state.start;
}

std::optional<PadFlame> pad_flame(std::size_t thruster, const game::sim::features::Features& features,
                                  const game::sim::features::FeaturesRun& run, std::uint64_t tick) {
    if (const auto burnt = burning_for(thruster, features, run, tick)) {
        const float b = static_cast<float>(*burnt) / 200.0f;
        const float burn_s = static_cast<float>(features.thrusters[thruster].burn) / 200.0f;
        if (b < 0.35f) return PadFlame{7.5f, 1.0f};
        const float w = std::clamp((b - 0.35f) / std::max(burn_s - 0.35f, 0.001f), 0.0f, 1.0f);
        return PadFlame{7.5f - 6.3f * w, 1.0f - 0.5f * w};
    }
    const std::optional<PadCycle> cycle = pad_cycle(thruster, features, run, tick);
    if (!cycle || cycle->until > 1.0f) return std::nullopt;
    const float v = 1.0f - cycle->until;
    return PadFlame{0.3f + 1.5f * v * v, 0.3f + 0.4f * v};
}

float flame_time(std::uint64_t tick) {
    return static_cast<float>(std::fmod(static_cast<double>(tick) / 200.0, 3600.0));
}

}  // namespace client::effects::piece_tells
