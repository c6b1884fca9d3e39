#include "client/effects/piece_tells/piece_smoke.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "client/effects/piece_tells/pad_lamps.hpp"

namespace client::effects::piece_tells {

namespace piece_smoke_detail {

glm::vec3 v3(const game::sim::Vec3& v) {
    return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
            static_cast<float>(v.z.to_f64())};
}

glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float len = glm::length(v);
    return len > 1e-6f ? v / len : fallback;
}

}  // namespace piece_smoke_detail

PadMouths pad_mouths(glm::vec3 half, glm::vec3 thrust) {
    PadMouths pad;
    pad.mouths = {glm::vec3(half.x + 0.55f, half.y + 0.38f, -half.z - 0.35f),
                  glm::vec3(-(half.x + 0.55f), half.y + 0.38f, -half.z - 0.35f)};
    pad.axis = -piece_smoke_detail::unit_or(thrust, {0.0f, 1.0f, 0.0f});
    return pad;
}

std::optional<Stream> pad_stream(std::size_t thruster, const game::sim::features::Features& features,
                                 const game::sim::features::FeaturesRun& run, std::uint64_t tick) {
    if (thruster >= features.thrusters.size() || thruster >= run.thrusters.size()) return std::nullopt;
    const game::sim::features::ThrusterRun& state = run.thrusters[thruster];
    const std::uint64_t burn = features.thrusters[thruster].burn;
    if (state.started && state.start <= tick && tick - state.start < burn) {
        const float e = static_cast<float>(tick - state.start) / 200.0f;
        const float burn_s = static_cast<float>(burn) / 200.0f;
        if (e < 0.35f) return Stream{7.5f, 260.0f};
        const float k = std::clamp((e - 0.35f) / std::max(burn_s - 0.35f, 0.001f), 0.0f, 1.0f);
        return Stream{7.5f - 6.3f * k, 70.0f * (1.0f - k)};
    }
    const std::optional<PadCycle> cycle = pad_cycle(thruster, features, run, tick);
    if (!cycle || cycle->until > 1.0f) return std::nullopt;
    const float u = 1.0f - cycle->until;
    return Stream{1.5f * u * u + 0.3f, 18.0f * u};
}

void pad_exhausts(const PadMouths& pad, glm::vec3 position, glm::quat orientation, const Stream& stream,
                  std::vector<wheel_effects::Exhaust>& out) {
    const glm::quat q = glm::normalize(orientation);
    for (const glm::vec3& mouth : pad.mouths) {
        wheel_effects::Exhaust e;
        e.pos = q * mouth + position;
        e.dir = q * pad.axis;
        e.ground = position - 0.15f * (q * glm::vec3(0.0f, 1.0f, 0.0f));
        e.length = stream.length;
        e.rate = stream.rate;
        e.big = false;
        out.push_back(e);
    }
}

std::optional<wheel_effects::Exhaust> turret_exhaust(std::optional<ShotAim>& last_shot,
                                                     const game::sim::features::PoolSpec& pool,
                                                     const game::sim::features::PoolRun& run, float reach,
                                                     std::uint64_t tick) {
    using namespace piece_smoke_detail;
    if (!run.last_shot || *run.last_shot > tick) return std::nullopt;
    const std::uint64_t shot = *run.last_shot;
    if (!last_shot || last_shot->tick != shot)
        last_shot = ShotAim{shot, unit_or(v3(run.aim), {0.0f, 0.0f, 1.0f})};
    const float w = 1.0f - 2.0f * static_cast<float>(tick - shot) / 200.0f;
    if (!(w > 0.0f)) return std::nullopt;
    const glm::vec3 at = v3(pool.position);
    const glm::vec3 muzzle = at + last_shot->direction * reach;
    wheel_effects::Exhaust e;
    e.pos = muzzle;
    e.dir = last_shot->direction;
    e.length = 3.0f;
    e.rate = 900.0f * w * w;
    e.ground = {muzzle.x, at.y - 5.0f, muzzle.z};
    e.big = true;
    return e;
}

}  // namespace client::effects::piece_tells
