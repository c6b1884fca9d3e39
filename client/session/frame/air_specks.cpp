#include "client/session/frame/air_specks.hpp"

#include "client/session/frame/frame_materials.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#include <glm/geometric.hpp>

#include "client/session/frame/fast_sine.hpp"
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

// std::clamp as two comparisons that are both always made (std::clamp
// makes the second only when the first fails, which keeps a loop from
// becoming vector code); the same value, not-a-number passing through.
float clamped(float x, float low, float high) {
    return std::min(std::max(x, low), high);
}

float smoothstep(float x) {
    return x * x * (3.0f - 2.0f * x);
}

// A unit value as a colour byte, rounded half away from zero; nothing (and
// not-a-number) below 0 gives 0, anything past 1 gives 255. Below 255 the
// sum with the largest float under a half is truncated: it reaches the next
// whole number exactly when the value is a half or more past one (the sum
// is rounded once, and no float lies between a half and that largest float
// under it). A conversion, so that the vector loops (which it must be
// inlined into) make it in one step.
[[gnu::always_inline]] inline std::uint32_t byte_value(float unit) {
    const float x = unit * 255.0f;
    const float positive = x > 0.0f ? x : 0.0f;  // not-a-number gives 0
    const float capped = std::min(positive, 255.0f);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(capped + 0.49999997f));
}

std::uint8_t byte_of(float unit) {
    return static_cast<std::uint8_t>(byte_value(unit));
}

// The specks are laid a block at a time, every step a loop over the
// block's lanes.
constexpr std::size_t lanes = 64;

// A block of specks' fixed random shares, already turned into what the
// laying multiplies by: the same for every air and every frame. The swirls
// and the twinkle are counted in turns, so that reducing them to one turn
// is a rounding; the sines among them start a quarter turn early, since
// the laying takes every wave as a cosine.
struct SpeckShares {
    std::array<float, lanes> home_x, home_y, home_z;                                    // of the cube's side
    std::array<float, lanes> fall;                                                      // of the drift's fall
    std::array<float, lanes> swirl_phase_1, swirl_rate_1, swirl_phase_2, swirl_rate_2;  // turns, turns/s
    std::array<float, lanes> twinkle_phase, twinkle_rate;                               // turns, turns/s
    std::array<float, lanes> opacity, size, shade;  // of the air's opacity, size and colour
};

// Worked out once for the most specks any air has.
const std::vector<SpeckShares>& speck_shares() {
    static const std::vector<SpeckShares> table = [] {
        // A rate in radians a second as turns a second.
        const auto turns = [](float rate) {
            return static_cast<float>(static_cast<double>(rate) / (2.0 * std::numbers::pi));
        };
        std::vector<SpeckShares> blocks((most_air_specks + lanes - 1) / lanes);
        for (std::uint64_t k = 0; k < blocks.size() * lanes; ++k) {
            SpeckShares& b = blocks[k / lanes];
            const std::size_t i = k % lanes;
            const auto u = [k](Use use) { return speck_random(k, use); };
            b.home_x[i] = u(home_x);
            b.home_y[i] = u(home_y);
            b.home_z[i] = u(home_z);
            b.fall[i] = 0.7f + 0.6f * u(fall_share);
            // A share of 2^-24 steps less a quarter is exact.
            b.swirl_phase_1[i] = u(swirl_phase_1) - 0.25f;
            b.swirl_rate_1[i] = turns(1.1f * (0.7f + 0.6f * u(swirl_rate_1)));
            b.swirl_phase_2[i] = u(swirl_phase_2);
            b.swirl_rate_2[i] = turns(1.1f * (0.7f + 0.6f * u(swirl_rate_2)));
            b.twinkle_phase[i] = u(twinkle_phase) - 0.25f;
            b.twinkle_rate[i] = turns(1.3f * (0.6f + 0.8f * u(twinkle_rate)));
            b.opacity[i] = 0.75f + 0.35f * u(opacity_share);
            b.size[i] = 0.55f + 0.9f * u(size_share);
            b.shade[i] = 0.88f + 0.24f * u(brightness);
        }
        return blocks;
    }();
    return table;
}

// What a block of specks keeps for one air: everything of a speck that
// neither the clock nor the eye moves, worked out once for the air rather
// than every frame.
struct SpeckLooks {
    std::array<float, lanes> home_x, home_y, home_z;  // m in the cube
    std::array<float, lanes> fall;                    // m/s, its share of the drift's fall
    std::array<float, lanes> swirl_phase_1, swirl_rate_1, swirl_phase_2, swirl_rate_2;  // turns, turns/s
    std::array<float, lanes> twinkle_phase, twinkle_rate;                               // turns, turns/s
    std::array<float, lanes> opacity;      // the air's, times the speck's share
    std::array<float, lanes> size;         // m
    std::array<std::uint32_t, lanes> rgb;  // the colour bytes, red lowest, a zero byte on top
};

// The settings the looks are made of.
struct LooksOf {
    float side = 0.0f, size = 0.0f, fall = 0.0f, opacity = 0.0f;
    std::array<float, 3> color{};
    bool operator==(const LooksOf&) const = default;
};

std::vector<SpeckLooks> make_looks(const LooksOf& of) {
    std::vector<SpeckLooks> blocks(speck_shares().size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const SpeckShares& s = speck_shares()[b];
        SpeckLooks& k = blocks[b];
        k.swirl_phase_1 = s.swirl_phase_1;
        k.swirl_rate_1 = s.swirl_rate_1;
        k.swirl_phase_2 = s.swirl_phase_2;
        k.swirl_rate_2 = s.swirl_rate_2;
        k.twinkle_phase = s.twinkle_phase;
        k.twinkle_rate = s.twinkle_rate;
        for (std::size_t i = 0; i < lanes; ++i) {
            k.home_x[i] = s.home_x[i] * of.side;
            k.home_y[i] = s.home_y[i] * of.side;
            k.home_z[i] = s.home_z[i] * of.side;
            k.fall[i] = s.fall[i] * of.fall;
            k.opacity[i] = of.opacity * s.opacity[i];
            k.size[i] = of.size * s.size[i];
            const auto channel = [&](std::size_t c) {
                return byte_value(clamped(s.shade[i] * of.color[c], 0.0f, 1.0f)) << (8 * c);
            };
            k.rgb[i] = channel(0) | channel(1) | channel(2);
        }
    }
    return blocks;
}

// The looks of the air laid last on this thread, made again only when the
// air changes: at most once a track.
const std::vector<SpeckLooks>& speck_looks(const AirRecord& air) {
    struct Kept {
        LooksOf of;
        std::vector<SpeckLooks> blocks;
    };
    thread_local Kept kept;
    const LooksOf of{
        .side = 2.0f * air.radius,
        .size = air.settings.size,
        .fall = air.drift.y,
        .opacity = air.settings.opacity,
        .color = {air.settings.color[0], air.settings.color[1], air.settings.color[2]},
    };
    if (kept.blocks.empty() || !(kept.of == of)) kept = {of, make_looks(of)};
    return kept.blocks;
}

// A block of specks laid for one eye and clock.
struct LaidBlock {
    std::array<float, lanes> x, y, z;  // m from the eye
    std::array<float, lanes> alpha;
    std::array<std::uint32_t, lanes> rgba;  // the colour bytes with the opacity byte on top
};

// What the specks of a frame share: the air's settings and the frame's
// eye and clock, and what every speck adds of them.
struct Laying {
    float h;           // the cube's half side, m
    float side;        // m
    float per_side;    // 1/m: one over the side
    float per_edge;    // 1/m: one over the width of the faded edge
    float wander;      // m
    glm::vec3 offset;  // m: the wind's drift less the eye, wrapped into the cube
    glm::vec3 eye;
    float t;  // s
};

// The frame's part of every speck's offset from the eye: the wind's drift
// by the clock, less the eye, taken into [-h, h] in double, so that a far
// eye and a late clock cancel there rather than in each speck's float sum.
glm::vec3 shared_offset(const AirRecord& air, glm::vec3 eye, float t) {
    const double side = 2.0 * static_cast<double>(air.radius);
    const auto wrap = [side](double c) { return static_cast<float>(c - side * std::nearbyint(c / side)); };
    const double clock = t;
    return {wrap(static_cast<double>(air.drift.x) * clock - static_cast<double>(eye.x)),
            wrap(-static_cast<double>(eye.y)),
            wrap(static_cast<double>(air.drift.z) * clock - static_cast<double>(eye.z))};
}

// Into the cube of side `side` centred on 0: c less the whole sides
// nearest to it. Where c lies a hair from a face the two ways of rounding
// pick different faces; the speck there is faded out either way. Past 2^22
// sides (a fall of many hours) the rounding misses and the offset leaves
// the cube, where the edge fade leaves the speck out.
[[gnu::always_inline]] inline float wrapped(float c, float side, float per_side) {
    const float magic = 12582912.0f;  // 1.5 · 2^23: the sum keeps no fraction
    const float sides = (c * per_side + magic) - magic;
    return c - side * sides;
}

// Built twice, for the x86-64 baseline and for processors with 256-bit
// vectors, and picked by the processor at load. Both forms make the same
// operations on every lane in the same order (nothing is fused or
// regrouped), so they give the same bits.
[[gnu::target_clones("avx2", "default")]] void lay_block(const Laying& l, const SpeckLooks& k,
                                                         LaidBlock& __restrict out) {
    // Closer to the eye than this (squared, m²) the near fade takes a
    // share; the root is only taken there.
    constexpr float fading_near = 1.3f;
    const float h = l.h, side = l.side, per_side = l.per_side, per_edge = l.per_edge, wander = l.wander,
                t = l.t;
    const glm::vec3 offset = l.offset;
    // The block is laid in short loops, one step of every lane at a time:
    // a lane's steps wait on each other, and a short loop lets the
    // processor work on many lanes' steps at once.
    std::array<float, lanes> swirls_x, swirls_z, twinkles, edges;
    for (std::size_t i = 0; i < lanes; ++i) {
        swirls_x[i] = wander * fast_sine::cos_turns(k.swirl_phase_1[i] + k.swirl_rate_1[i] * t);
        swirls_z[i] = wander * fast_sine::cos_turns(k.swirl_phase_2[i] + k.swirl_rate_2[i] * t);
        // 0.65 + 0.35·(0.5 + 0.5·sine)
        twinkles[i] = 0.825f + 0.175f * fast_sine::cos_turns(k.twinkle_phase[i] + k.twinkle_rate[i] * t);
    }
    for (std::size_t i = 0; i < lanes; ++i) {
        out.x[i] = wrapped((k.home_x[i] + offset.x) + swirls_x[i], side, per_side);
        out.y[i] = wrapped((k.home_y[i] + offset.y) + k.fall[i] * t, side, per_side);
        out.z[i] = wrapped((k.home_z[i] + offset.z) + swirls_z[i], side, per_side);
    }
    int near_lanes = 0;
    for (std::size_t i = 0; i < lanes; ++i) {
        const float ox = out.x[i], oy = out.y[i], oz = out.z[i];
        const float farthest = std::max(std::max(std::abs(ox), std::abs(oy)), std::abs(oz));
        edges[i] = smoothstep(clamped((h - farthest) * per_edge, 0.0f, 1.0f));
        // Past the near fade its share is exactly 1.
        out.alpha[i] = k.opacity[i] * edges[i] * twinkles[i];
        near_lanes |= ox * ox + oy * oy + oz * oz < fading_near ? 1 : 0;
    }
    if (near_lanes != 0) {
        for (std::size_t i = 0; i < lanes; ++i) {
            const float length_squared = out.x[i] * out.x[i] + out.y[i] * out.y[i] + out.z[i] * out.z[i];
            if (!(length_squared < fading_near)) continue;
            const float near = smoothstep(clamped((std::sqrt(length_squared) - 0.3f) / 0.8f, 0.0f, 1.0f));
            out.alpha[i] = k.opacity[i] * edges[i] * near * twinkles[i];
        }
    }
    for (std::size_t i = 0; i < lanes; ++i) out.rgba[i] = k.rgb[i] | byte_value(out.alpha[i]) << 24;
}

// The byte layout the kept specks and their particles are stored in, four
// lanes at a time: a speck or particle written field by field costs a
// store a field, which is most of the pass, where whole rows of four
// fields cost a quarter of that.
static_assert(sizeof(Speck) == 24 && offsetof(Speck, size) == 12 && offsetof(Speck, alpha) == 16 &&
              offsetof(Speck, color) == 20);
using EngineParticle = ks::particle_system::Particle;
static_assert(sizeof(EngineParticle) == 64 && offsetof(EngineParticle, velocity) == 12 &&
              offsetof(EngineParticle, size) == 24 && offsetof(EngineParticle, initial_lifetime) == 32 &&
              offsetof(EngineParticle, rotation) == 40 && offsetof(EngineParticle, color) == 44 &&
              offsetof(EngineParticle, alive) == 48 && offsetof(EngineParticle, emitter_index) == 52 &&
              offsetof(EngineParticle, lifetime) == 56 &&
              offsetof(EngineParticle, sqr_distance_to_camera) == 60);

// Writes four lanes of a laid block (`first` a multiple of four) as specks
// at `kept` and, when `particle` is given, particles there too, each list
// moving on only past the lanes kept. The slots written past the last kept
// lane are within the lists' room and are cut off at the end.
void keep_four(const LaidBlock& laid, const SpeckLooks& k, std::size_t first, std::size_t in_block,
               const Laying& l, glm::vec3 node_position, Speck*& kept, EngineParticle*& particle) {
    const __m128 ox = _mm_loadu_ps(&laid.x[first]), oy = _mm_loadu_ps(&laid.y[first]),
                 oz = _mm_loadu_ps(&laid.z[first]);
    __m128 x = _mm_add_ps(_mm_set1_ps(l.eye.x), ox);
    __m128 y = _mm_add_ps(_mm_set1_ps(l.eye.y), oy);
    __m128 z = _mm_add_ps(_mm_set1_ps(l.eye.z), oz);
    __m128 size = _mm_loadu_ps(&k.size[first]);
    const __m128 alpha = _mm_loadu_ps(&laid.alpha[first]);
    int keep = _mm_movemask_ps(_mm_cmpgt_ps(alpha, _mm_set1_ps(0.004f)));
    if (in_block - first < 4) keep &= (1 << (in_block - first)) - 1;
    // A speck row: position and size, then alpha and colour.
    __m128 px = x, py = y, pz = z, psize = size;
    _MM_TRANSPOSE4_PS(px, py, pz, psize);
    const __m128 tail_low = _mm_unpacklo_ps(
                     alpha,
                     _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&k.rgb[first])))),
                 tail_high = _mm_unpackhi_ps(
                     alpha,
                     _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&k.rgb[first]))));
    const __m128 heads[4]{px, py, pz, psize};
    const __m128 tails[4]{tail_low, _mm_movehl_ps(tail_low, tail_low), tail_high,
                          _mm_movehl_ps(tail_high, tail_high)};
    for (std::size_t j = 0; j < 4; ++j) {
        float* row = reinterpret_cast<float*>(kept);
        _mm_storeu_ps(row, heads[j]);
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 4), tails[j]);
        kept += (keep >> j) & 1;
    }
    if (particle == nullptr) return;
    // A particle's rows: position and velocity 0, 0, 0; size (half the
    // speck's) between zeros; a lifetime of 2 s, no turn and the colour;
    // alive, emitter 0, age 0 and no distance yet: every field but the
    // position, size and colour the engine's default particle.
    const __m128 zero = _mm_setzero_ps();
    x = _mm_sub_ps(x, _mm_set1_ps(node_position.x));
    y = _mm_sub_ps(y, _mm_set1_ps(node_position.y));
    z = _mm_sub_ps(z, _mm_set1_ps(node_position.z));
    __m128 w = zero;
    _MM_TRANSPOSE4_PS(x, y, z, w);
    __m128 z1 = zero, z2 = zero, z3 = zero;
    size = _mm_mul_ps(_mm_set1_ps(0.5f), size);
    _MM_TRANSPOSE4_PS(z1, z2, size, z3);
    __m128 lifetime = _mm_set1_ps(EngineParticle{}.initial_lifetime), z4 = zero, z5 = zero;
    __m128 colour = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&laid.rgba[first])));
    _MM_TRANSPOSE4_PS(lifetime, z4, z5, colour);
    const __m128i last = _mm_set_epi32(0, 0, 0, 1);  // alive, then zeros
    const __m128 positions[4]{x, y, z, w}, sizes[4]{z1, z2, size, z3}, colours[4]{lifetime, z4, z5, colour};
    for (std::size_t j = 0; j < 4; ++j) {
        auto* row = reinterpret_cast<float*>(particle);
        _mm_storeu_ps(row, positions[j]);
        _mm_storeu_ps(row + 4, sizes[j]);
        _mm_storeu_ps(row + 8, colours[j]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 12), last);
        particle += (keep >> j) & 1;
    }
}

// Four rows of eight lanes as eight rows of four, two to a row: row j
// holds lane j of a, b, c and d in its low half and lane j + 4 in its high
// half.
[[gnu::target("avx2"), gnu::always_inline]] inline void transposed(__m256 a, __m256 b, __m256 c, __m256 d,
                                                                   __m256 (&rows)[4]) {
    const __m256 ab_low = _mm256_unpacklo_ps(a, b), ab_high = _mm256_unpackhi_ps(a, b);
    const __m256 cd_low = _mm256_unpacklo_ps(c, d), cd_high = _mm256_unpackhi_ps(c, d);
    rows[0] = _mm256_shuffle_ps(ab_low, cd_low, 0x44);
    rows[1] = _mm256_shuffle_ps(ab_low, cd_low, 0xEE);
    rows[2] = _mm256_shuffle_ps(ab_high, cd_high, 0x44);
    rows[3] = _mm256_shuffle_ps(ab_high, cd_high, 0xEE);
}

// The same for eight lanes (`first` a multiple of eight) in 256-bit rows,
// for processors that have them: the same bytes as two calls of
// `keep_four`, made of the same sums. A speck's row is written 32 bytes
// wide, its last 8 bytes landing on the next slot, which the next speck
// (or the cut at the end) writes over: the speck list keeps a slot of room
// past the last lane for it.
[[gnu::target("avx2")]] void keep_eight(const LaidBlock& laid, const SpeckLooks& k, std::size_t first,
                                        std::size_t in_block, const Laying& l, glm::vec3 node_position,
                                        Speck*& kept, EngineParticle*& particle) {
    const __m256 ox = _mm256_loadu_ps(&laid.x[first]), oy = _mm256_loadu_ps(&laid.y[first]),
                 oz = _mm256_loadu_ps(&laid.z[first]);
    const __m256 x = _mm256_add_ps(_mm256_set1_ps(l.eye.x), ox);
    const __m256 y = _mm256_add_ps(_mm256_set1_ps(l.eye.y), oy);
    const __m256 z = _mm256_add_ps(_mm256_set1_ps(l.eye.z), oz);
    const __m256 size = _mm256_loadu_ps(&k.size[first]);
    const __m256 alpha = _mm256_loadu_ps(&laid.alpha[first]);
    unsigned keep =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(alpha, _mm256_set1_ps(0.004f), _CMP_GT_OQ)));
    if (in_block - first < 8) keep &= (1u << (in_block - first)) - 1u;
    __m256 heads[4];
    transposed(x, y, z, size, heads);
    const __m256 rgb =
        _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(&k.rgb[first])));
    // (alpha, colour) of lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, and the same
    // with the pairs swapped, so that every lane's pair can lead a half.
    const __m256 tails_low = _mm256_unpacklo_ps(alpha, rgb), tails_high = _mm256_unpackhi_ps(alpha, rgb);
    const __m256 tails[4]{tails_low, _mm256_shuffle_ps(tails_low, tails_low, 0x4E), tails_high,
                          _mm256_shuffle_ps(tails_high, tails_high, 0x4E)};
    Speck* slot = kept;
#pragma GCC unroll 8
    for (std::size_t j = 0; j < 8; ++j) {
        const __m256 row = j < 4 ? _mm256_permute2f128_ps(heads[j % 4], tails[j % 4], 0x20)
                                 : _mm256_permute2f128_ps(heads[j % 4], tails[j % 4], 0x31);
        _mm256_storeu_ps(reinterpret_cast<float*>(slot), row);
        slot += (keep >> j) & 1u;
    }
    kept = slot;
    if (particle == nullptr) return;
    // A particle's two rows: position, velocity 0, 0, 0, size (half the
    // speck's) between zeros; a lifetime of 2 s, no turn, the colour, alive,
    // emitter 0, age 0 and no distance yet: every field but the position,
    // size and colour the engine's default particle.
    __m256 places[4];
    transposed(
        _mm256_sub_ps(x, _mm256_set1_ps(node_position.x)), _mm256_sub_ps(y, _mm256_set1_ps(node_position.y)),
        _mm256_sub_ps(z, _mm256_set1_ps(node_position.z)), _mm256_mul_ps(_mm256_set1_ps(0.5f), size), places);
    const __m256i low_half = _mm256_set_epi32(3, 3, 3, 3, 3, 2, 1, 0),
                  high_half = _mm256_set_epi32(7, 7, 7, 7, 7, 6, 5, 4);
    const __m256 zero = _mm256_setzero_ps();
    const __m256i second = _mm256_castps_si256(
        _mm256_set_ps(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, EngineParticle{}.initial_lifetime));
    const __m256i alive = _mm256_set_epi32(0, 0, 0, 1, 0, 0, 0, 0);
    const __m256i second_row = _mm256_or_si256(second, alive);
    EngineParticle* at = particle;
#pragma GCC unroll 8
    for (std::size_t j = 0; j < 8; ++j) {
        const __m256 spread = _mm256_permutevar8x32_ps(places[j % 4], j < 4 ? low_half : high_half);
        auto* row = reinterpret_cast<float*>(at);
        // Lanes 0, 1, 2 and 6: x, y, z and the size.
        _mm256_storeu_ps(row, _mm256_blend_ps(zero, spread, 0x47));
        const __m256i colour = _mm256_set1_epi32(static_cast<int>(laid.rgba[first + j]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 8),
                            _mm256_blend_epi32(second_row, colour, 0x08));
        at += (keep >> j) & 1u;
    }
    particle = at;
}

// Lays the specks seen from `eye` at clock `t` into `specks` and, when
// `particles` is given, their particles around `node_position` with them.
// Both lists are resized to fit, so that they keep their room from frame to
// frame and keeping a speck is only writing it.
void lay(const AirRecord& air, glm::vec3 eye, float t, std::vector<Speck>& specks,
         std::vector<EngineParticle>* particles, glm::vec3 node_position) {
    if (air.count > most_air_specks) common::panic("an air has at most 2600 specks");
    // Room for the whole eights written, and a speck slot past them that the
    // wide speck rows reach into; cut to the kept specks at the end.
    const std::size_t room = (air.count + 7) / 8 * 8;
    specks.resize(room + 1);
    if (particles != nullptr) particles->resize(room);
    Speck* kept = specks.data();
    EngineParticle* particle = particles != nullptr ? particles->data() : nullptr;
    const Laying laying{
        .h = air.radius,
        .side = 2.0f * air.radius,
        .per_side = 1.0f / (2.0f * air.radius),
        .per_edge = 1.0f / (0.18f * air.radius),
        .wander = air.settings.swirl / 1.1f,
        .offset = shared_offset(air, eye, t),
        .eye = eye,
        .t = t,
    };
    const std::vector<SpeckLooks>& looks = speck_looks(air);
    static const bool wide_rows = __builtin_cpu_supports("avx2");
    LaidBlock laid;
    for (std::size_t first = 0; first < air.count; first += lanes) {
        const SpeckLooks& k = looks[first / lanes];
        lay_block(laying, k, laid);
        const std::size_t in_block = std::min<std::size_t>(lanes, air.count - first);
        if (wide_rows) {
            for (std::size_t i = 0; i < in_block; i += 8)
                keep_eight(laid, k, i, in_block, laying, node_position, kept, particle);
        } else {
            for (std::size_t i = 0; i < in_block; i += 4)
                keep_four(laid, k, i, in_block, laying, node_position, kept, particle);
        }
    }
    const auto count = static_cast<std::size_t>(kept - specks.data());
    specks.resize(count);
    if (particles != nullptr) particles->resize(count);
}

// A speck's particle around the node at `node_position`, written over the
// slot `p` in place.
void write_particle(EngineParticle& p, const EngineParticle& blank, glm::vec3 position, float size,
                    std::array<std::uint8_t, 4> color, glm::vec3 node_position) {
    p = blank;
    p.position = position - node_position;
    p.velocity = glm::vec3(0.0f);
    p.size = 0.5f * size;
    p.color = {color[0], color[1], color[2], color[3]};
    p.alive = true;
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
    lay(air, eye, t, out, nullptr, glm::vec3(0.0f));
}

std::vector<ks::particle_system::Particle> air_particles(std::span<const Speck> specks,
                                                         glm::vec3 node_position) {
    std::vector<ks::particle_system::Particle> particles(specks.size());
    const ks::particle_system::Particle blank;
    for (std::size_t i = 0; i < specks.size(); ++i) {
        const Speck& speck = specks[i];
        write_particle(particles[i], blank, speck.position, speck.size,
                       {speck.color[0], speck.color[1], speck.color[2], byte_of(speck.alpha)}, node_position);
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
    system->free_particles.clear();
    lay(air, view.eye, t, air.specks, &system->particles, position);
}

}  // namespace client::session::frame
