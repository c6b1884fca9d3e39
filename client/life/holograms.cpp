// Sky holograms: wire-edged pyramids flying in loose groups. A group
// escorts the followed car, each pyramid holding its own slot ahead of and
// above it, and drifts off to wander round its origin once the car has
// stood still for a while (or when there is no car). Pyramids keep apart,
// stay over the ground and the car, bank into their turns, spin slowly and
// now and then twitch aside.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include "client/life/hash_unit.hpp"
#include "client/life/life_math.hpp"
#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"

namespace client::life {

namespace {

constexpr float no_car_floor = -70.0f;  // m, in the group's frame
constexpr float neighbour_reach = 170.0f;

float next_event(Holograms& group) {
    ++group.event_counter;
    return hash_unit(group.event_seed, group.event_counter);
}

float lag_factor(float knob) {
    return std::min(life_step / std::max(knob, 0.001f), 1.0f);
}

// The floor a pyramid keeps over the car and the ground it last saw.
float floor_of(const Holograms& group, const Pyramid& p, glm::vec3 car,
               const settings::look_tune::LookTune& look) {
    if (!group.car_seen) return no_car_floor;
    float floor = car.y + look.holo_over_car;
    if (p.grounded) floor = std::max(p.ground_height + look.holo_over_ground, floor);
    return floor + p.lift;
}

}  // namespace

namespace {

// 1, 2: the clock and the wander centre.
glm::vec3 wander_centre(Holograms& group, const settings::look_tune::LookTune& look) {
    group.time += life_step;
    const float tau = group.time * look.holo_wander_pace;
    const auto u = [&](std::uint64_t k) { return hash_unit(group.wander_seed, k); };
    const float a = std::sin(two_pi * u(500) + 0.041f * tau), b = std::sin(two_pi * u(501) + 0.103f * tau);
    const float c = std::sin(two_pi * u(502) + 0.0481f * tau), d = std::cos(two_pi * u(503) + 0.037f * tau);
    const float e = std::sin(two_pi * u(504) + 0.089f * tau);
    const float f = group.wander_scale * look.holo_wander;
    return {f * (0.65f * a + 0.35f * b), 30.0f * c, f * (0.65f * d + 0.35f * e)};
}

// The car as the group sees it: the weight of the wander (1 without a
// car), and the car's place and its side in the group's frame.
struct Escort {
    float w = 1.0f;
    glm::vec3 car{0.0f};
    glm::vec3 side{0.0f};
};

// 3: the car's heading followed, the stillness timed and the wander's
// weight eased; the wander centre rides at the car's height.
Escort follow_car(Holograms& group, const settings::look_tune::LookTune& look, glm::vec3& centre) {
    Escort out;
    if (!group.car_seen) return out;
    const glm::vec3 v = group.car_velocity;
    const float h = std::sqrt(v.x * v.x + v.z * v.z);
    if (h > look.holo_still_speed) {
        const glm::vec3 wanted(v.x / h, 0.0f, v.z / h);
        const glm::vec3 turned = group.heading + (wanted - group.heading) * lag_factor(look.holo_heading_lag);
        const float l = glm::length(turned);
        group.heading = l > 0.000001f ? turned / l : wanted;
    }
    group.still_time = glm::length(v) < look.holo_still_speed ? group.still_time + life_step : 0.0f;
    const float wanted = std::clamp((group.still_time - look.holo_still_secs) / 3.0f, 0.0f, 1.0f);
    group.wander_weight =
        wanted > group.wander_weight ? wanted : std::max(group.wander_weight - 1.0f / 45.0f, wanted);
    out.w = group.wander_weight;
    out.car = group.car_position - group.origin;
    out.side = glm::vec3(group.heading.z, 0.0f, -group.heading.x);
    centre.y += out.car.y + look.holo_wander_height;
    return out;
}

// The pull of a pyramid's neighbours: towards their middle and their pace,
// and apart from those too close.
struct FlockPull {
    glm::vec3 steering{0.0f};
    glm::vec3 separation{0.0f};
};

FlockPull flock_pull(const Holograms& group, std::size_t i, const settings::look_tune::LookTune& look) {
    const Pyramid& p = group.pyramids[i];
    FlockPull out;
    glm::vec3 positions(0.0f), velocities(0.0f);
    std::size_t near = 0;
    for (std::size_t j = 0; j < group.pyramids.size(); ++j) {
        if (j == i) continue;
        const Pyramid& q = group.pyramids[j];
        const float dist = glm::length(p.position - q.position);
        if (!(dist <= neighbour_reach)) continue;
        ++near;
        positions += q.position;
        velocities += q.velocity;
        const float apart = 1.1f * (p.width + q.width);
        if (dist > 0.001f && dist < apart)
            out.separation += (1.0f - dist / apart) * look.holo_separation * (p.position - q.position) / dist;
    }
    if (near > 0) {
        const float k = static_cast<float>(near);
        out.steering = 0.02f * (positions / k - p.position) + 0.5f * (velocities / k - p.velocity);
    }
    return out;
}

// Where a pyramid wants to be and the car's velocity it matches: its slot
// round the wander centre, or, as the car drives, its slot in the escort
// ahead of the car.
std::pair<glm::vec3, glm::vec3> target_of(const Holograms& group, const Pyramid& p, glm::vec3 centre,
                                          const Escort& escort, const settings::look_tune::LookTune& look) {
    const glm::vec3 wander =
        centre + glm::vec3(p.slot_across * look.holo_spread_across, p.slot_up * look.holo_spread_up,
                           p.slot_along * look.holo_spread_along);
    glm::vec3 target = wander, matched(0.0f);
    if (group.car_seen) {
        const float T = group.time;
        const float w = escort.w;
        const float s =
            std::sin(two_pi * T / std::max(p.pace_period * look.holo_shuffle_secs, 1.0f) + p.pace_phase);
        const float ahead = look.holo_ahead + glm::length(group.car_velocity) * look.holo_ahead_secs +
                            p.slot_along * look.holo_spread_along;
        const glm::vec3 escorted = escort.car + group.heading * ahead +
                                   escort.side * (p.slot_across * look.holo_spread_across) +
                                   glm::vec3(0.0f, look.holo_height + p.slot_up * look.holo_spread_up, 0.0f);
        if (w < 1.0f) target = w * wander + (1.0f - w) * escorted;
        const float pace =
            (look.holo_pace_least + (0.5f * s + 0.5f) * (look.holo_pace_most - look.holo_pace_least)) *
            (1.0f - w);
        matched = pace * group.car_velocity;
    }
    const float floor = floor_of(group, p, escort.car, look);
    target.y = std::max(target.y, floor + look.holo_cushion);
    return {target, matched};
}

// 4: one pyramid's push: its flock's pull, then a steer at its own speed
// towards its target, capped by its agility.
glm::vec3 push_of(const Holograms& group, std::size_t i, glm::vec3 centre, const Escort& escort,
                  const settings::look_tune::LookTune& look) {
    const Pyramid& p = group.pyramids[i];
    const float T = group.time;
    auto [steering, separation] = flock_pull(group, i, look);
    const auto [target, matched] = target_of(group, p, centre, escort, look);
    const glm::vec3 D = matched + (target - p.position) * look.holo_seek;
    const float least = look.holo_cruise_least + p.cruise * (look.holo_cruise_most - look.holo_cruise_least);
    const float most = std::max(least, look.holo_fastest);
    const float length = glm::length(D);
    const float speed = std::min(std::max(length, least), most);
    glm::vec3 way(1.0f, 0.0f, 0.0f);
    if (length > 0.000001f) {
        way = D / length;
    } else if (const float v = glm::length(p.velocity); v > 0.000001f) {
        way = p.velocity / v;
    }
    steering += (way * speed - p.velocity) * look.holo_steer;
    if (T < p.twitch_until) steering += p.twitch_accel;
    const float agility =
        look.holo_agility_least + p.agility * (look.holo_agility_most - look.holo_agility_least);
    if (const float l = glm::length(steering); l > agility) steering *= agility / l;
    return steering + separation;
}

// One pyramid's flight: its smoothed push, kept off the floor, at a speed
// between 3 m/s and the fastest; it banks with the push across its way.
void fly(Holograms& group, Pyramid& p, glm::vec3 push, glm::vec3 car,
         const settings::look_tune::LookTune& look) {
    const float k_t = lag_factor(look.holo_turn_lag);
    const float fastest = std::max(3.0f, look.holo_fastest);
    p.previous_position = p.position;
    p.previous_spin = p.spin;
    p.previous_bank = p.bank_accel;
    p.smoothed_accel += (push - p.smoothed_accel) * k_t;
    const float floor = floor_of(group, p, car, look);
    glm::vec3 accel = p.smoothed_accel;
    if (p.position.y < floor + look.holo_cushion)
        accel.y += 1.5f * (floor + look.holo_cushion - p.position.y);

    const glm::vec3 V1 = p.velocity + accel / 30.0f;
    const float l = glm::length(V1);
    const float s = std::clamp(l, 3.0f, fastest);
    glm::vec3 V2 = l <= 0.000001f ? s * glm::vec3(1.0f, 0.0f, 0.0f) : s * V1 / l;
    glm::vec3 P1 = p.position + V2 / 30.0f;
    if (P1.y < floor) {
        P1.y = floor;
        V2.y = std::max(V2.y, 0.0f);
    }
    p.velocity = V2;
    p.position = P1;
    const glm::vec3 along = V2 / s;
    p.bank_accel = (p.smoothed_accel - along * glm::dot(p.smoothed_accel, along)) * look.holo_bank;
}

// A pyramid's tumble: a new spin now and then, eased into and turned by.
void tumble(Holograms& group, Pyramid& p) {
    const float T = group.time;
    if (T >= p.spin_change_at) {
        const float c1 = 2.0f * next_event(group) - 1.0f;
        const float phi = two_pi * next_event(group);
        const float rate = (15.0f + 95.0f * next_event(group)) * std::numbers::pi_v<float> / 180.0f;
        p.target_omega = rate * unit_direction(c1, phi);
        p.spin_change_at = T + 3.0f + 7.0f * next_event(group);
    }
    p.omega += (p.target_omega - p.omega) * 0.02f;
    const glm::vec3 half = p.omega * (0.5f / 30.0f);
    if (const float hh = glm::dot(half, half); hh > 1.4210855e-14f) {
        const float angle = std::sqrt(hh);
        const glm::vec3 v = half / angle * std::sin(angle);
        p.spin = glm::normalize(glm::quat(std::cos(angle), v.x, v.y, v.z) * p.spin);
    }
}

// Now and then a pyramid twitches aside for 1.2 s.
void twitch(Holograms& group, Pyramid& p) {
    const float T = group.time;
    if (!(T >= p.twitch_until && next_event(group) < 0.004761905f)) return;
    const float c1 = 2.0f * next_event(group) - 1.0f;
    const float phi = two_pi * next_event(group);
    p.twitch_accel = 9.0f * unit_direction(c1, phi);
    p.twitch_until = T + 1.2f;
}

}  // namespace

void step_holograms(Holograms& group, const settings::look_tune::LookTune& look) {
    // 1, 2: the clock and the wander centre.
    glm::vec3 centre = wander_centre(group, look);

    // 3: the car, the stillness and the weight of the wander.
    const Escort escort = follow_car(group, look, centre);

    // 4: every pyramid's push.
    const std::size_t n = group.pyramids.size();
    group.pushes.resize(n);
    for (std::size_t i = 0; i < n; ++i) group.pushes[i] = push_of(group, i, centre, escort, look);

    // 5: every pyramid moves.
    for (std::size_t i = 0; i < n; ++i) {
        Pyramid& p = group.pyramids[i];
        fly(group, p, group.pushes[i], escort.car, look);
        tumble(group, p);
        twitch(group, p);
    }
}

namespace {

// The shortest turn of +y onto `up`; none when they are parallel or opposite.
glm::quat tilt_onto(glm::vec3 up) {
    const glm::vec3 y(0.0f, 1.0f, 0.0f);
    const glm::vec3 axis = glm::cross(y, up);
    const float s = glm::length(axis);
    if (s <= 1e-7f) return {1.0f, 0.0f, 0.0f, 0.0f};
    return glm::angleAxis(std::atan2(s, glm::dot(y, up)), axis / s);
}

glm::quat shorter_slerp(glm::quat from, glm::quat to, float blend) {
    if (from == to) return from;
    if (glm::dot(from, to) < 0.0f) to = -to;
    return glm::slerp(from, to, blend);
}

}  // namespace

void draw_holograms(Holograms& group, float blend) {
    LifeVertices& out = group.mesh.vertices;
    out.clear();
    group.path.clear();
    for (const Pyramid& p : group.pyramids) {
        const float flicker = next_event(group);
        const auto alpha = static_cast<std::uint8_t>(
            std::clamp(std::round((1.0f - 0.12f * flicker) * 255.0f), 0.0f, 255.0f));
        const float pulse = 1.0f + 0.05f * std::sin(p.pulse_phase + group.time * two_pi / 2.7f);
        const glm::vec3 at = p.previous_position + (p.position - p.previous_position) * blend + group.origin;
        group.path.push_back(at);
        glm::vec3 bank = p.previous_bank + (p.bank_accel - p.previous_bank) * blend;
        if (const float l = glm::length(bank); l > 19.62f) bank *= 19.62f / l;
        const glm::quat turn = tilt_onto(glm::normalize(bank + glm::vec3(0.0f, 9.81f, 0.0f))) *
                               shorter_slerp(p.previous_spin, p.spin, blend);
        const glm::mat3 m = glm::mat3_cast(turn);

        const float h = 0.5f * pulse * p.width;
        const float base = -0.25f * pulse * p.length;
        const glm::vec3 apex(0.0f, 0.75f * pulse * p.length, 0.0f);
        const glm::vec3 c0(h, base, -h), c1(-h, base, -h), c2(h, base, h), c3(-h, base, h);
        const glm::vec3 edge_x(1, 0, 0), edge_y(0, 1, 0), edge_z(0, 0, 1);
        const glm::vec3 base_a(1, 0, 0), base_b(1, 1, 0), base_c(1, 0, 1);
        struct Corner {
            glm::vec3 at, edges;
        };
        const std::array<std::array<Corner, 3>, 6> triangles{{
            {{{apex, edge_x}, {c0, edge_y}, {c1, edge_z}}},
            {{{apex, edge_x}, {c2, edge_y}, {c0, edge_z}}},
            {{{apex, edge_x}, {c3, edge_y}, {c2, edge_z}}},
            {{{apex, edge_x}, {c1, edge_y}, {c3, edge_z}}},
            {{{c0, base_a}, {c1, base_b}, {c2, base_c}}},
            {{{c3, base_a}, {c2, base_b}, {c1, base_c}}},
        }};
        const std::array<std::uint8_t, 4> colour{p.colour[0], p.colour[1], p.colour[2], alpha};
        for (const auto& tri : triangles) {
            const glm::vec3 a = m * tri[0].at + at, b = m * tri[1].at + at, c = m * tri[2].at + at;
            const glm::vec3 n = glm::cross(b - a, c - a);
            const float l = glm::length(n);
            const glm::vec3 normal = l > 1e-9f ? n / l : glm::vec3(0.0f, 1.0f, 0.0f);
            out.push_back({a, normal, colour, tri[0].edges});
            out.push_back({b, normal, colour, tri[1].edges});
            out.push_back({c, normal, colour, tri[2].edges});
        }
    }
}

}  // namespace client::life
