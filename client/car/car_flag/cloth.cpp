#include "client/car/car_flag/cloth.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "common/numeric.hpp"

namespace client::car::car_flag {

namespace {

constexpr float step_seconds = 0.008333334f;  // 1/120 as f32
constexpr std::size_t solver_passes = 6;

std::uint64_t salted(std::uint32_t salt) {
    return static_cast<std::uint64_t>(salt) << 32;
}

float smooth(float f) {
    return f * f * (3.0f - 2.0f * f);
}

// Moves p straight towards `reference` until it lies no farther than `limit`.
void keep_within(glm::vec3& p, glm::vec3 reference, float limit) {
    const glm::vec3 d = p - reference;
    const float length = glm::length(d);
    if (length > limit) p = reference + d * (limit / length);
}

glm::vec3 capped(glm::vec3 v, float most) {
    const float length = glm::length(v);
    return length > most ? v * (most / length) : v;
}

}  // namespace

float noise_hash(std::uint64_t key) {
    std::uint64_t z = key + 0x9E3779B97F4A7C15ull;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    return static_cast<float>(z >> 40) * 5.9604645e-08f;  // 2^-24
}

float noise1(double t, std::uint32_t salt) {
    const double floor_t = std::floor(t);
    const auto i = static_cast<std::uint64_t>(common::saturating_cast<std::int64_t>(floor_t));
    const float f = static_cast<float>(t - floor_t);
    const std::uint64_t s = salted(salt);
    const float here = noise_hash(i ^ s);
    const float next = noise_hash((i + 1) ^ s);
    return here + (next - here) * smooth(f);
}

float noise2(double cx, double cy, std::uint32_t salt) {
    const double floor_x = std::floor(cx), floor_y = std::floor(cy);
    const auto i = static_cast<std::uint64_t>(common::saturating_cast<std::int64_t>(floor_x));
    const auto j = static_cast<std::uint64_t>(common::saturating_cast<std::int64_t>(floor_y));
    const float sx = smooth(static_cast<float>(cx - floor_x));
    const float sy = smooth(static_cast<float>(cy - floor_y));
    const std::uint64_t s = salted(salt);
    const auto at = [s](std::uint64_t a, std::uint64_t b) {
        return noise_hash((a * 0x2545F491ull) ^ (b * 0x9E3779B1ull) ^ s);
    };
    const float h00 = at(i, j), h10 = at(i + 1, j), h01 = at(i, j + 1), h11 = at(i + 1, j + 1);
    const float low = h00 + (h10 - h00) * sx;
    const float high = h01 + (h11 - h01) * sx;
    return low + (high - low) * sy;
}

glm::vec3 mast_line(const FlagFrame& frame, glm::vec2 bend, float g) {
    const glm::vec3 n = glm::cross(frame.a, frame.b);
    const glm::vec3 deflection = bend.x * n + bend.y * frame.b;
    return g * g * deflection + (g - 1.0f) * frame.length * frame.a;
}

Cloth Cloth::make(float w, float h, std::uint32_t seed) {
    Cloth cloth;
    cloth.width = w;
    cloth.height = h;
    cloth.seed = seed;
    const float dx = w / 15.0f, dy = h / 10.0f;
    const float diag = std::sqrt(dx * dx + dy * dy);
    cloth.constraints.reserve(cloth_links);
    const auto link = [&](std::size_t i, std::size_t j, float rest, float stiffness) {
        cloth.constraints.push_back(
            {rest, stiffness, static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j)});
    };
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 0; c < cloth_columns; ++c) {
            const std::size_t i = cloth_columns * r + c;
            if (c <= 14) link(i, i + 1, dx, 1.0f);
            if (r <= 9) link(i, i + 16, dy, 1.0f);
            if (r <= 9 && c <= 14) link(i, i + 17, diag, 0.6f);
            if (r <= 9 && c >= 1) link(i, i + 15, diag, 0.6f);
            if (c <= 13) link(i, i + 2, 2.0f * dx, 0.2f);
            if (r <= 8) link(i, i + 32, 2.0f * dy, 0.2f);
        }
    return cloth;
}

namespace {

// 1: the flag's own wind, gusting and slowly turning.
glm::vec3 own_wind(const Cloth& cloth, double t) {
    if (cloth.wind == 0.0f) return glm::vec3(0.0f);
    const std::uint32_t seed = cloth.seed;
    const float speed = cloth.wind * (0.6f * noise1(0.12 * t, seed ^ 0x2C1Bu) + 0.6f +
                                      3.0f * std::max(noise1(0.3 * t, seed ^ 0x5BD1u) - 0.55f, 0.0f));
    const float phi = (noise1(0.02 * t, seed) - 0.5f) * 9.0f + static_cast<float>(seed % 628u) * 0.01f;
    return {speed * std::cos(phi), 0.0f, speed * std::sin(phi)};
}

// 2: the mast's tip, a damped spring towards where the air pushes it;
// at 70 m/s across the mast the tip rests 0.5 L tan 3.5 degrees aside.
void bend_mast(Cloth& cloth, const FlagFrame& frame, glm::vec3 rel) {
    const float L = frame.length;
    const glm::vec3 n = glm::cross(frame.a, frame.b);
    const glm::vec2 across(glm::dot(rel, n), glm::dot(rel, frame.b));
    const glm::vec2 target = across * glm::length(across) * (0.5f * L * 0.06116262f) / 4900.0f;
    cloth.bend_velocity += (1264.7147f * (target - cloth.bend) - 14.225131f * cloth.bend_velocity) / 120.0f;
    cloth.bend += cloth.bend_velocity / 120.0f;
    const float most = 0.5f * L * 0.17632699f;  // tan 10 degrees
    const float bent = glm::length(cloth.bend);
    if (bent > most) {
        const glm::vec2 out = cloth.bend / bent;
        cloth.bend = most * out;
        const float outwards = glm::dot(cloth.bend_velocity, out);
        if (outwards > 0.0f) cloth.bend_velocity -= outwards * out;
    }
}

// 3: each particle's velocity from its last step; no air on it yet.
void take_velocities(Cloth& cloth) {
    for (std::size_t i = 0; i < cloth_particles; ++i) {
        cloth.velocities[i] = (cloth.positions[i] - cloth.previous[i]) / step_seconds;
        cloth.impulses[i] = glm::vec3(0.0f);
        cloth.weights[i] = 0.0f;
    }
}

// The air on one triangle of the cloth, shared among its corners by area.
void push_triangle(Cloth& cloth, std::size_t u, std::size_t right, std::size_t v, glm::vec3 local_air,
                   float sigma) {
    const auto& positions = cloth.positions;
    const auto& velocities = cloth.velocities;
    const glm::vec3 normal = glm::cross(positions[right] - positions[u], positions[v] - positions[u]);
    const float doubled = glm::length(normal);
    if (doubled < 1e-9f) return;
    const glm::vec3 unit = normal / doubled;
    const float area = doubled / 2.0f;
    const glm::vec3 air = local_air - (velocities[u] + velocities[right] + velocities[v]) / 3.0f;
    const float un = glm::dot(unit, air);
    const glm::vec3 ut = air - un * unit;
    const float ut_length = glm::length(ut);
    const float un_length = std::abs(un);
    const float e = std::min(40.0f * sigma / 120.0f / std::max(ut_length, 1e-6f),
                             std::min(0.12f * sigma * ut_length / 120.0f, 1.0f));
    const float f = std::min(150.0f * sigma / 120.0f / std::max(un_length, 1e-6f),
                             std::min(3.6f * sigma * un_length / 120.0f, 1.0f));
    const glm::vec3 push = area * (e * ut + f * un * unit);
    for (const std::size_t k : {u, right, v}) {
        cloth.impulses[k] += push;
        cloth.weights[k] += area;
    }
}

// 4: air on the cloth, with a flutter that travels along it.
void blow_on(Cloth& cloth, const FlagFrame& frame, glm::vec3 rel, double t, float dx, float dy) {
    const std::uint32_t seed = cloth.seed;
    const glm::vec3 a = frame.a;
    const glm::vec3 n = glm::cross(frame.a, frame.b);
    const float air_speed = glm::length(rel);
    const double phase = t * static_cast<double>(std::min(air_speed, 25.0f));
    const float va = noise1(0.8 * t, seed ^ 0x71A3u) + 0.5f;
    const float amplitude = air_speed * cloth.turbulence * 2.0f * va;
    const float spread = cloth.turbulence / 0.15f * va * 2.0f;
    for (std::size_t r = 0; r + 1 < cloth_rows; ++r)
        for (std::size_t c = 0; c + 1 < cloth_columns; ++c) {
            const double cx = static_cast<double>(static_cast<float>(c) * dx) / 0.18 - phase / 0.18;
            const double cy = static_cast<double>(static_cast<float>(r) * dy) / 0.18 + phase * 0.3 / 0.18;
            const float e_n = noise2(cx, cy, seed ^ 0x3C6Eu) - 0.5f;
            const float e_a = noise2(cx, cy + 17.3, seed ^ 0x9E1Fu) - 0.5f;
            const float sigma =
                std::max(0.1f, (noise2(cx, cy + 41.9, seed ^ 0x5F27u) - 0.5f) * spread + 1.0f);
            const glm::vec3 local_air = rel + amplitude * (e_a * a + e_n * n);
            const std::size_t i = cloth_columns * r + c;
            push_triangle(cloth, i, i + 1, i + 16, local_air, sigma);
            push_triangle(cloth, i + 1, i + 17, i + 16, local_air, sigma);
        }
}

// 5: integrate every column but the mast's.
void integrate(Cloth& cloth, glm::vec3 acceleration) {
    const glm::vec3 pull = (glm::vec3(0.0f, -9.81f, 0.0f) - acceleration) / 14400.0f;
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 1; c < cloth_columns; ++c) {
            const std::size_t i = cloth_columns * r + c;
            const glm::vec3 drag =
                cloth.weights[i] > 0.0f ? cloth.impulses[i] / cloth.weights[i] / 120.0f : glm::vec3(0.0f);
            glm::vec3 step = drag + (1.0f - cloth.damping) * (cloth.positions[i] - cloth.previous[i]) + pull;
            cloth.previous[i] = cloth.positions[i];
            step = capped(step, 0.33333334f);
            cloth.positions[i] += step;
        }
}

// 6: the mast's column just off the mast's centre line.
void pin_to_mast(Cloth& cloth, const FlagFrame& frame, float dy) {
    for (std::size_t r = 0; r < cloth_rows; ++r) {
        const std::size_t i = cloth_columns * r;
        const glm::vec3 at = mast_line(frame, cloth.bend, 1.0f - static_cast<float>(r) * dy / frame.length);
        const glm::vec3 off = cloth.positions[i] - at;
        const float distance = glm::length(off);
        const glm::vec3 d = distance > 1e-9f ? off / distance : frame.b;
        cloth.positions[i] = cloth.previous[i] = at + mast_clearance * d;
    }
}

// One link drawn towards its rest length; the mast's column does not move.
void solve(Cloth& cloth, const ClothLink& link) {
    const float mi = link.first % cloth_columns == 0 ? 0.0f : 1.0f;
    const float mj = link.second % cloth_columns == 0 ? 0.0f : 1.0f;
    const float w = mi + mj;
    if (w == 0.0f) return;
    const glm::vec3 d = cloth.positions[link.second] - cloth.positions[link.first];
    const float length = glm::length(d);
    if (length < 1e-9f) return;
    const float k = (length - link.rest) / length * link.stiffness / w;
    cloth.positions[link.first] += mi * k * d;
    cloth.positions[link.second] -= mj * k * d;
}

// 7: six Gauss-Seidel passes, forwards then alternately backwards, each
// followed by the cloth's reach from its own row's and the top's corner.
void solve_links(Cloth& cloth, float dx, float dy) {
    for (std::size_t pass = 0; pass < solver_passes; ++pass) {
        if (pass % 2 == 0) {
            for (const ClothLink& link : cloth.constraints) solve(cloth, link);
        } else {
            for (auto it = cloth.constraints.rbegin(); it != cloth.constraints.rend(); ++it)
                solve(cloth, *it);
        }
        for (std::size_t r = 0; r < cloth_rows; ++r)
            for (std::size_t c = 1; c < cloth_columns; ++c) {
                glm::vec3& p = cloth.positions[cloth_columns * r + c];
                const float across_c = static_cast<float>(c) * dx;
                const float down_r = static_cast<float>(r) * dy;
                keep_within(p, cloth.positions[cloth_columns * r], across_c);
                keep_within(p, cloth.positions[0], std::sqrt(down_r * down_r + across_c * across_c));
            }
    }
}

// The cloth's reach from every point of the mast.
void keep_reach(Cloth& cloth, float dx, float dy) {
    for (std::size_t g = 0; g < cloth_rows; ++g) {
        const glm::vec3 anchor = cloth.positions[cloth_columns * g];
        for (std::size_t r = 0; r < cloth_rows; ++r) {
            const float down = (static_cast<float>(r) - static_cast<float>(g)) * dy;
            for (std::size_t c = 1; c < cloth_columns; ++c) {
                const float across_c = static_cast<float>(c) * dx;
                keep_within(cloth.positions[cloth_columns * r + c], anchor,
                            std::sqrt(down * down + across_c * across_c));
            }
        }
    }
}

// Every particle kept its clearance off the mast.
void clear_mast(Cloth& cloth, const FlagFrame& frame) {
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 1; c < cloth_columns; ++c) {
            glm::vec3& p = cloth.positions[cloth_columns * r + c];
            const float s = std::clamp(glm::dot(p, frame.a) / frame.length + 1.0f, 0.0f, 1.0f);
            const glm::vec3 q = mast_line(frame, cloth.bend, s);
            const glm::vec3 off = p - q;
            const float distance = glm::length(off);
            if (distance > 1e-9f && distance < mast_clearance) p = q + off * (mast_clearance / distance);
        }
}

}  // namespace

void Cloth::substep(const FlagFrame& frame, glm::vec3 car_velocity, glm::vec3 acceleration,
                    const ClothBody& body) {
    const double t = time;
    const float dx = width / 15.0f, dy = height / 10.0f;

    // 1, 2: the air the flag meets, and the mast bent by it.
    const glm::vec3 rel = own_wind(*this, t) - car_velocity;
    bend_mast(*this, frame, rel);

    // 3–5: the cloth blown and stepped.
    take_velocities(*this);
    blow_on(*this, frame, rel, t, dx, dy);
    integrate(*this, acceleration);

    // 6, 7: the mast's column pinned, then the links solved.
    pin_to_mast(*this, frame, dy);
    solve_links(*this, dx, dy);

    // 8: the reach from every point of the mast, the body and the mast itself, twice.
    for (int round = 0; round < 2; ++round) {
        keep_reach(*this, dx, dy);
        lie_on(frame, body, 0.06f);
        clear_mast(*this, frame);
    }

    // 9.
    time += cloth_step;
}

void Cloth::lie_on(const FlagFrame& frame, const ClothBody& body, float reach) {
    if (body.top == nullptr) return;
    const glm::vec3 centre = body.position - frame.origin;  // the body node, as an offset
    for (std::size_t r = 0; r < cloth_rows; ++r)
        for (std::size_t c = 1; c < cloth_columns; ++c) {
            const std::size_t i = cloth_columns * r + c;
            const glm::vec3 p = positions[i];
            const glm::vec3 q = p - centre;
            const float bx = glm::dot(body.x, q), by = glm::dot(body.y, q), bz = glm::dot(body.z, q);
            const std::span<const float> heights = body.top->heights(bx, bz);
            const float* found = nullptr;
            for (auto it = heights.rbegin(); it != heights.rend(); ++it)
                if (*it - reach < by && by < *it + 0.008f) {
                    found = &*it;
                    break;
                }
            if (found == nullptr) continue;
            const float lifted = *found + 0.008f;
            const glm::vec3 moved = p - previous[i];
            const float px = bx - 0.2f * glm::dot(body.x, moved);
            const float pz = bz - 0.2f * glm::dot(body.z, moved);
            positions[i] = centre + body.x * bx + body.y * lifted + body.z * bz;
            previous[i] = centre + body.x * px + body.y * lifted + body.z * pz;
        }
}

}  // namespace client::car::car_flag
