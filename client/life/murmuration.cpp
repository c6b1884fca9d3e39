// Murmurations: starlings as boids, each steering by its seven nearest
// neighbours found through a 4096-bucket spatial hash, startle waves passed
// on from neighbour to neighbour, and a hawk diving through the cloud for
// 3.5 s of every 17. Drawn as three particles a bird (the bird and two
// companions flying round it), their colour carrying the bird's up vector.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/life/hash_unit.hpp"
#include "client/life/life_math.hpp"
#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace client::life {

namespace ks = kelvane_impl::scene;

namespace {

constexpr float hawk_every = 17.0f;  // s
constexpr float hawk_pass = 3.5f;    // s
constexpr float hawk_reach = 20.0f;  // m

std::uint32_t bucket_of(glm::vec3 p, float cell) {
    const auto ix = static_cast<std::uint32_t>(common::saturating_cast<std::int32_t>(std::floor(p.x / cell)));
    const auto iy = static_cast<std::uint32_t>(common::saturating_cast<std::int32_t>(std::floor(p.y / cell)));
    const auto iz = static_cast<std::uint32_t>(common::saturating_cast<std::int32_t>(std::floor(p.z / cell)));
    return ((ix * 1117u) ^ (iy * 159u) ^ (iz * 4023u)) & (Grid::buckets - 1);
}

std::int32_t cell_of(float x, float cell) {
    return common::saturating_cast<std::int32_t>(std::floor(x / cell));
}

// The birds' positions go to `scratch` in bucket order, beside `order`, so
// that a bucket's birds are read from one run of memory.
void build_grid(Murmuration& flock, float cell) {
    Grid& g = flock.grid;
    const std::size_t n = flock.birds.size();
    g.cell = cell;
    flock.scratch.resize(n);
    g.keys.resize(n);
    g.order.resize(n);
    g.starts.assign(Grid::buckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        g.keys[i] = bucket_of(flock.birds[i].position, cell);
        ++g.starts[g.keys[i] + 1];
    }
    for (std::uint32_t k = 0; k < Grid::buckets; ++k) g.starts[k + 1] += g.starts[k];
    std::array<std::uint32_t, Grid::buckets> next{};
    std::copy(g.starts.begin(), g.starts.end() - 1, next.begin());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t at = next[g.keys[i]]++;
        g.order[at] = static_cast<std::uint32_t>(i);
        flock.scratch[at] = flock.birds[i].position;
    }
}

// The seven nearest birds within the neighbour radius, nearest first.
struct Nearest {
    std::array<std::uint32_t, 7> bird{};
    std::array<float, 7> d2{};
    std::size_t count = 0;

    void offer(std::uint32_t j, float distance2) {
        if (count == 7 && !(distance2 < d2[6])) return;
        std::size_t at = count < 7 ? count : 6;
        for (; at > 0 && d2[at - 1] > distance2; --at) {
            bird[at] = bird[at - 1];
            d2[at] = d2[at - 1];
        }
        bird[at] = j;
        d2[at] = distance2;
        if (count < 7) ++count;
    }
};

// The bird's own cell first, then the 26 round it; a cell wholly farther
// than the seventh nearest found so far (or than the reach) holds none of
// the seven and is passed over, so most of the block is never read. A
// bucket is read once however many cells share its key.
Nearest neighbours_of(const Murmuration& flock, std::uint32_t i, float reach2) {
    const Grid& g = flock.grid;
    const glm::vec3 p = flock.birds[i].position;
    const std::int32_t cx = cell_of(p.x, g.cell), cy = cell_of(p.y, g.cell), cz = cell_of(p.z, g.cell);
    // How far the point lies into its cell from each side, per axis.
    const glm::vec3 low =
        p - glm::vec3(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)) * g.cell;
    const glm::vec3 high = glm::vec3(g.cell) - low;
    const auto gap = [&](std::int32_t d, int axis) {
        const float to = d < 0 ? low[axis] : d > 0 ? high[axis] : 0.0f;
        return to * to;
    };
    std::array<std::uint32_t, 27> seen{};
    std::size_t seen_count = 0;
    Nearest near;
    const auto visit = [&](std::int32_t dx, std::int32_t dy, std::int32_t dz) {
        const float limit = near.count == 7 ? std::min(near.d2[6], reach2) : reach2;
        if (gap(dx, 0) + gap(dy, 1) + gap(dz, 2) > limit) return;
        const auto ix = static_cast<std::uint32_t>(cx) + static_cast<std::uint32_t>(dx);
        const auto iy = static_cast<std::uint32_t>(cy) + static_cast<std::uint32_t>(dy);
        const auto iz = static_cast<std::uint32_t>(cz) + static_cast<std::uint32_t>(dz);
        const std::uint32_t key = ((ix * 1117u) ^ (iy * 159u) ^ (iz * 4023u)) & (Grid::buckets - 1);
        const auto seen_end = seen.begin() + static_cast<std::ptrdiff_t>(seen_count);
        if (std::find(seen.begin(), seen_end, key) != seen_end) return;
        seen[seen_count++] = key;
        for (std::uint32_t at = g.starts[key]; at < g.starts[key + 1]; ++at) {
            const glm::vec3 d = flock.scratch[at] - p;
            const float d2 = glm::dot(d, d);
            if (d2 <= reach2 && g.order[at] != i) near.offer(g.order[at], d2);
        }
    };
    visit(0, 0, 0);
    for (std::int32_t dx = -1; dx <= 1; ++dx)
        for (std::int32_t dy = -1; dy <= 1; ++dy)
            for (std::int32_t dz = -1; dz <= 1; ++dz)
                if (dx != 0 || dy != 0 || dz != 0) visit(dx, dy, dz);
    return near;
}

Nearest all_pairs_of(const Murmuration& flock, std::uint32_t i, float reach2) {
    Nearest near;
    const glm::vec3 p = flock.birds[i].position;
    for (std::uint32_t j = 0; j < flock.birds.size(); ++j) {
        if (j == i) continue;
        const glm::vec3 d = flock.birds[j].position - p;
        const float d2 = glm::dot(d, d);
        if (d2 <= reach2) near.offer(j, d2);
    }
    return near;
}

glm::vec3 along(glm::vec3 v, float length_wanted) {
    const float l = std::sqrt(glm::dot(v, v));
    return v * (length_wanted / l);
}

}  // namespace

namespace {

// 3: the flock's centre.
glm::vec3 centroid_of(const Murmuration& flock) {
    glm::vec3 centroid(0.0f);
    for (const Bird& bird : flock.birds) centroid += bird.position;
    return centroid / static_cast<float>(std::max<std::size_t>(flock.birds.size(), 1));
}

// 4: the wander target, drifting round the flock's air.
glm::vec3 wander_target(const Murmuration& flock, float t) {
    const float R = flock.radius;
    const auto u = [&](std::uint64_t k) { return hash_unit(flock.seed, k); };
    const float a = std::sin(two_pi * u(500) + 0.041f * t), b = std::sin(two_pi * u(501) + 0.103f * t);
    const float c = std::sin(two_pi * u(502) + 0.0481f * t), d = std::cos(two_pi * u(503) + 0.037f * t);
    const float e = std::sin(two_pi * u(504) + 0.089f * t);
    return {(0.65f * a + 0.35f * b) * 0.4f * R, c * 0.08f * R, (0.65f * d + 0.35f * e) * 0.4f * R};
}

// 5: the hawk's dive through the flock, one pass in each of its periods;
// where it is while it hunts.
std::optional<glm::vec3> hunt(Murmuration& flock, glm::vec3 centroid, float t) {
    const std::uint64_t k = common::saturating_cast<std::uint64_t>(std::floor(t / hawk_every));
    const float phase = t - hawk_every * static_cast<float>(k);
    HawkPass& hawk = flock.hawk;
    if (!(phase < hawk_pass)) {
        hawk.under_way = false;
        return std::nullopt;
    }
    if (!hawk.under_way || hawk.number != k) {
        const float theta = two_pi * hash_unit(flock.seed, 1000 + k);
        hawk.direction = glm::vec3(std::cos(theta), -0.35f, std::sin(theta)) / std::sqrt(1.1225f);
        hawk.start = centroid - 110.0f * hawk.direction;
        hawk.number = k;
        hawk.under_way = true;
    }
    return hawk.start + hawk.direction * (phase * 220.0f / hawk_pass);
}

// 7: the bird that starts a startle wave, once a wave period.
std::optional<std::size_t> startle_wave(Murmuration& flock, float t, float W) {
    const std::size_t N = flock.birds.size();
    const std::uint64_t w = common::saturating_cast<std::uint64_t>(std::floor(t / W));
    if (w <= flock.last_wave) return std::nullopt;
    flock.last_wave = w;
    return std::min(static_cast<std::size_t>(hash_unit(flock.seed, 3000 + w) * static_cast<float>(N)), N - 1);
}

// What every bird's steering reads this step.
struct Steering {
    float S, C, reaction, t, reach2;
    glm::vec3 centroid, target;
    std::optional<glm::vec3> hawk;
    float floor_height, home, R_c, R_t;  // 6: this step's radii
    std::optional<std::size_t> chosen;
    NeighbourSearch search;
};

// The pull of a bird's neighbours: apart from the nearest, to their pace
// and towards their middle.
glm::vec3 neighbours_pull(const Murmuration& flock, const Bird& bird, const Nearest& near, float S) {
    if (near.count == 0) return glm::vec3(0.0f);
    const glm::vec3 P = bird.position, V = bird.velocity;
    glm::vec3 separation(0.0f), velocity(0.0f), position(0.0f);
    for (std::size_t n = 0; n < near.count; ++n) {
        const Bird& q = flock.birds[near.bird[n]];
        const float dist = std::sqrt(near.d2[n]);
        if (dist > 0.0001f && dist < S) separation += (1.0f - dist / S) * 40.0f * (P - q.position) / dist;
        velocity += q.velocity;
        position += q.position;
    }
    const float count = static_cast<float>(near.count);
    return separation + 3.0f * (velocity / count - V) + 0.9f * (position / count - P);
}

// 8: one bird's steering and whether it startles.
void steer(Murmuration& flock, std::size_t i, const Steering& v) {
    const Bird& bird = flock.birds[i];
    const glm::vec3 P = bird.position, V = bird.velocity;
    const Nearest near = v.search == NeighbourSearch::Grid
                             ? neighbours_of(flock, static_cast<std::uint32_t>(i), v.reach2)
                             : all_pairs_of(flock, static_cast<std::uint32_t>(i), v.reach2);

    const bool fresh = v.t - bird.startled_at > 2.5f;
    bool startled = fresh && v.chosen == i;
    for (std::size_t n = 0; n < near.count && fresh && !startled; ++n) {
        const float since = v.t - flock.birds[near.bird[n]].startled_at;
        startled = v.reaction <= since && since < v.reaction + 0.05f;
    }

    glm::vec3 A = neighbours_pull(flock, bird, near, v.S);
    glm::vec3 q = v.centroid - P;
    q.y *= 2.5f;
    if (const float l = glm::length(q); l > v.R_c) A += (l - v.R_c) * 0.03f * q / l;
    q = v.target - P;
    if (const float l = glm::length(q); l > v.R_t) A += (l - v.R_t) * 0.03f * bird.pull * q / l;
    if (const float l = glm::length(P); l > v.home) A -= (l - v.home) * 0.4f * P / l;
    if (v.hawk) {
        q = P - *v.hawk;
        const float l = glm::length(q);
        if (l > 0.001f && l < hawk_reach) {
            A += (1.0f - l / hawk_reach) * 60.0f * q / l;
            startled = startled || fresh;
        }
    }
    const float s = std::max(glm::length(V), 0.001f);
    A += (v.C - s) * 0.8f * V / s;
    A.y += -0.5f * V.y;
    if (P.y < v.floor_height) A.y += (v.floor_height - P.y) * 0.4f;
    if (glm::length(A) > 25.0f) A = along(A, 25.0f);
    flock.accel[i] = A;
    flock.startled[i] = startled ? 1 : 0;
}

// 9: one bird moves, its speed kept about the cruise, inside the flock's air.
void fly_bird(Murmuration& flock, std::size_t i, float C, float t) {
    const float R = flock.radius;
    Bird& bird = flock.birds[i];
    const glm::vec3 A = flock.accel[i];
    const glm::vec3 V1 = bird.velocity + A / 30.0f;
    const float s = glm::length(V1);
    const float s2 = std::min(std::max(s, 0.6f * C), 1.45f * C);
    const glm::vec3 h = s <= 0.000001f ? glm::vec3(0.0f, 0.0f, 1.0f) : V1 / s;
    glm::vec3 V2 = h * s2;
    const glm::vec3 L = A - h * glm::dot(A, h);
    bird.lateral += (L - bird.lateral) * 0.13333334f;
    if (flock.startled[i] != 0) bird.startled_at = t;
    flock.previous[i] = bird.position;
    glm::vec3 P1 = bird.position + V2 / 30.0f;
    if (const float l = glm::length(P1); l > R) {
        const glm::vec3 n = P1 / l;
        V2 -= n * std::max(glm::dot(V2, n), 0.0f);
        P1 = n * R;
    }
    bird.velocity = V2;
    bird.position = P1;
}

}  // namespace

void step_murmuration(Murmuration& flock, const settings::look_tune::LookTune& look, NeighbourSearch search) {
    const float S = std::max(look.starling_spacing, 0.5f);
    const float C = std::max(look.starling_cruise, 1.0f);
    const float reaction = std::max(look.starling_reaction, 1.0f / 30.0f);
    const float W = std::max(look.starling_wave_every, 0.5f);
    const float R = flock.radius;
    const std::size_t N = flock.birds.size();

    // 1, 2: the clock and the grid.
    flock.time += life_step;
    const float t = flock.time;
    const float reach = 2.6f * S;
    build_grid(flock, reach);

    // 3–5: the centroid, the wander target and the hawk.
    const glm::vec3 centroid = centroid_of(flock);
    const glm::vec3 target = wander_target(flock, t);
    const std::optional<glm::vec3> hawk = hunt(flock, centroid, t);

    // 6: this step's radii.
    const float R_c = std::cbrt(static_cast<float>(N)) * 0.9f * S;
    Steering view{S,    C,          reaction, t,   reach * reach, centroid,     target,
                  hawk, -0.25f * R, 0.8f * R, R_c, 0.6f * R_c,    std::nullopt, search};

    // 7: a startle wave.
    view.chosen = startle_wave(flock, t, W);

    // 8: every bird's steering.
    for (std::size_t i = 0; i < N; ++i) steer(flock, i, view);

    // 9: every bird moves.
    flock.previous.resize(N);
    for (std::size_t i = 0; i < N; ++i) fly_bird(flock, i, C, t);
}

void draw_murmuration(Murmuration& flock, float blend, const settings::look_tune::LookTune& look) {
    const float S = std::max(look.starling_spacing, 0.5f);
    const float size = std::max(look.starling_size, 0.01f) * 0.5f;
    const float roll = look.starling_roll;
    const float t = flock.time;
    flock.particles.clear();
    const std::size_t n = std::min(flock.birds.size(), flock.previous.size());
    const auto particle = [&](glm::vec3 at, kelvane_core::color::Color colour, float half) {
        Particle p;
        p.position = at;
        p.velocity = glm::vec3(0.0f);
        p.size = half;
        p.size_modifier = 0.0f;
        p.initial_lifetime = 2.0f;
        p.rotation_speed = 0.0f;
        p.rotation = 0.0f;
        p.color = colour;
        p.alive = true;
        p.emitter_index = 0;
        p.lifetime = 0.0f;
        p.sqr_distance_to_camera = 0.0f;
        flock.particles.push_back(p);
    };
    const auto byte = [](float c) {
        return static_cast<std::uint8_t>(std::clamp(std::round((c * 0.5f + 0.5f) * 255.0f), 0.0f, 255.0f));
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Bird& bird = flock.birds[i];
        const glm::vec3 at = flock.previous[i] + (bird.position - flock.previous[i]) * blend;
        glm::vec3 side = bird.lateral;
        if (const float l = glm::length(side); l > 19.62f) side *= 19.62f / l;
        glm::vec3 up = glm::normalize(side + glm::vec3(0.0f, 9.81f, 0.0f));
        const float x = (t - bird.startled_at) / 0.6f;
        if (x >= 0.0f && x < 1.0f) {
            const float speed = glm::length(bird.velocity);
            const glm::vec3 heading =
                speed <= 0.000001f ? glm::vec3(0.0f, 0.0f, 1.0f) : bird.velocity / speed;
            const float angle = roll * std::numbers::pi_v<float> / 180.0f * std::sin(two_pi * x);
            up = glm::angleAxis(angle, heading) * up;
        }
        const kelvane_core::color::Color colour{byte(up.x), byte(up.y), byte(up.z), 255};
        particle(at, colour, size);
        const std::uint64_t seed = flock.seed ^ (static_cast<std::uint64_t>(i) * 0x9e3779b9ull);
        for (std::uint64_t j = 1; j <= 2; ++j) {
            const auto c = [&](std::uint64_t m) { return hash_unit(seed, 10 * j + m); };
            const auto period = [&](std::uint64_t m) { return 9.0f * (0.7f + 0.6f * c(m)); };
            const glm::vec3 offset((2.0f * c(0) - 1.0f) + 0.3f * std::sin(two_pi * (c(7) + t / period(4))),
                                   (c(1) - 0.5f) + 0.2f * std::sin(two_pi * (c(8) + t / period(5))),
                                   (2.0f * c(2) - 1.0f) + 0.3f * std::sin(two_pi * (c(9) + t / period(6))));
            particle(at + 0.45f * S * offset, colour, size);
        }
    }
    if (flock.hawk.under_way) {
        const float flown = (t - hawk_every * static_cast<float>(flock.hawk.number)) * 220.0f / hawk_pass;
        particle(flock.hawk.start + flock.hawk.direction * flown, {128, 255, 128, 255}, 0.5f);
    }
}

void hand_over(ks::graph::Graph& graph, Murmuration& flock) {
    std::size_t from = 0;
    for (const NodeHandle handle : flock.nodes) {
        auto* node = graph.try_get_mut(handle);
        if (node == nullptr) common::panic("a murmuration's node lives as long as the track's scene");
        auto* system = node->cast_mut<ks::particle_system::ParticleSystem>();
        if (system == nullptr) common::panic("a murmuration node is a particle system");
        const std::size_t to = std::min(from + particles_per_node, flock.particles.size());
        // The node's own list takes the chunk, so a warm frame allocates nothing.
        std::vector<Particle> chunk = std::move(system->particles);
        chunk.assign(flock.particles.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                     flock.particles.begin() + static_cast<std::ptrdiff_t>(to));
        system->replace_particles(std::move(chunk));
        from = to;
    }
}

}  // namespace client::life
