#include "client/session/frame/air_specks.hpp"

#include "client/session/frame/frame_materials.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace client::session::frame {

namespace {

namespace ks = kelvane_impl::scene;

// The random value uses of a speck.
enum Use : std::uint64_t {
    home_x = 1,
    home_y = 2,
    home_z = 3,
    fall_share = 4,
    swirl_rate_1 = 5,
    swirl_phase_1 = 6,
    swirl_rate_2 = 9,
    swirl_phase_2 = 10,
    brightness = 11,
    size_share = 12,
    twinkle_rate = 13,
    twinkle_phase = 14,
    opacity_share = 15,
};

float smoothstep(float x) {
    return x * x * (3.0f - 2.0f * x);
}

// Into the cube of side `side` centred on 0.
float wrapped(float c, float side) {
    return c - side * std::floor(c / side + 0.5f);
}

std::uint8_t byte_of(float unit) {
    return static_cast<std::uint8_t>(std::clamp(std::round(unit * 255.0f), 0.0f, 255.0f));
}

}  // namespace

float speck_random(std::uint64_t speck, std::uint64_t use) {
    const std::uint64_t z = speck * 0x9E3779B97F4A7C15ull;
    std::uint64_t x = z ^ (use * 0xD1B54A32D192ED03ull);
    x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDull;
    return static_cast<float>(x >> 40) * 5.9604645e-8f;  // 2^-24
}

void follow_eye(AirRecord& air, glm::vec3 eye, float t) {
    if (air.last_eye) {
        const float dt = t - air.last_time;
        if (dt > 0.0001f) {
            const float k = std::min(dt / 0.05f, 1.0f);
            const glm::vec3 moved = eye - *air.last_eye;
            const glm::vec3 target = glm::length(moved) > 20.0f ? glm::vec3(0.0f) : moved / dt;
            air.eye_motion += (target - air.eye_motion) * k;
        }
    }
    air.last_eye = eye;
    air.last_time = t;
}

glm::vec3 air_smear(const AirRecord& air) {
    return air.settings.streak * (air.drift - air.eye_motion) * 0.033333335f;
}

void lay_specks(const AirRecord& air, glm::vec3 eye, float t, std::vector<Speck>& out) {
    out.clear();
    const game::scenery::Air& a = air.settings;
    const float h = air.radius;
    const float side = 2.0f * h;
    const float wander = a.swirl / 1.1f;
    const glm::vec3 d = air.drift;
    for (std::uint64_t k = 0; k < air.count; ++k) {
        const auto u = [k](Use use) { return speck_random(k, use); };
        const float x =
            u(home_x) * side + d.x * t +
            wander * std::sin(two_pi * u(swirl_phase_1) + 1.1f * (0.7f + 0.6f * u(swirl_rate_1)) * t);
        const float y = u(home_y) * side + (0.7f + 0.6f * u(fall_share)) * d.y * t;
        const float z =
            u(home_z) * side + d.z * t +
            wander * std::cos(two_pi * u(swirl_phase_2) + 1.1f * (0.7f + 0.6f * u(swirl_rate_2)) * t);
        const glm::vec3 o{wrapped(x - eye.x, side), wrapped(y - eye.y, side), wrapped(z - eye.z, side)};
        const float farthest = std::max({std::abs(o.x), std::abs(o.y), std::abs(o.z)});
        const float edge = smoothstep(std::clamp((h - farthest) / (0.18f * h), 0.0f, 1.0f));
        const float near = smoothstep(std::clamp((glm::length(o) - 0.3f) / 0.8f, 0.0f, 1.0f));
        const float twinkle =
            0.5f + 0.5f * std::sin(two_pi * u(twinkle_phase) + 1.3f * (0.6f + 0.8f * u(twinkle_rate)) * t);
        const float alpha =
            a.opacity * edge * near * (0.65f + 0.35f * twinkle) * (0.75f + 0.35f * u(opacity_share));
        if (!(alpha > 0.004f)) continue;
        const float shade = 0.88f + 0.24f * u(brightness);
        Speck speck;
        speck.position = eye + o;
        speck.size = a.size * (0.55f + 0.9f * u(size_share));
        speck.alpha = alpha;
        for (std::size_t c = 0; c < 3; ++c)
            speck.color[c] = byte_of(std::clamp(shade * a.color[c], 0.0f, 1.0f));
        speck.color[3] = 0;
        out.push_back(speck);
    }
}

std::vector<ks::particle_system::Particle> air_particles(std::span<const Speck> specks,
                                                         glm::vec3 node_position) {
    std::vector<ks::particle_system::Particle> particles(specks.size());
    for (std::size_t i = 0; i < specks.size(); ++i) {
        const Speck& speck = specks[i];
        ks::particle_system::Particle& p = particles[i];
        p.position = speck.position - node_position;
        p.velocity = glm::vec3(0.0f);
        p.size = 0.5f * speck.size;
        p.color = {speck.color[0], speck.color[1], speck.color[2], byte_of(speck.alpha)};
        p.alive = true;
    }
    return particles;
}

void place_air(ks::Scene& scene, AirRecord& air, const AirView& view, float t,
               const settings::look_tune::LookTune& look) {
    follow_eye(air, view.eye, t);
    {
        auto guard = air.material.untyped.lock();
        if (auto* m = guard->state.is_ok() ? dynamic_cast<kelvane_material::Material*>(guard->state.data())
                                           : nullptr) {
            m->set_property("smear", air_smear(air));
            m->set_property("pixelAngle",
                            view.fov_degrees * 0.017453292f / std::max(view.viewport_height, 1.0f));
            m->set_property("trailFade", look.particle_trail_fade);
            m->set_property("trailSpacing", look.particle_trail_spacing);
            m->set_property("trailMost", look.particle_trail_most);
        }
    }
    lay_specks(air, view.eye, t, air.specks);
    auto* node = scene.graph.try_get_mut(air.node);
    auto* system = node != nullptr ? node->cast_mut<ks::particle_system::ParticleSystem>() : nullptr;
    if (system == nullptr) common::panic("the air node is a particle system");
    // Half a metre ahead of the eye, so that the node sorts in front of
    // what the eye looks at.
    const glm::vec3 ahead = view.target - view.eye;
    const float length = glm::length(ahead);
    const glm::vec3 position = length > 0.0f ? view.eye + ahead * (0.5f / length) : view.eye;
    if (node->base().local_transform().local_position().get() != position)
        node->base_mut().local_transform_mut().set_local_position(position);
    system->replace_particles(air_particles(air.specks, position));
}

}  // namespace client::session::frame
