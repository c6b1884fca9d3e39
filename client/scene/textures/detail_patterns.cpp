// The eight patterns built from noise and scattered features.
#include <cmath>

#include "client/scene/textures/detail_patterns.hpp"

namespace client::scene::detail_textures {
namespace noise_patterns {

constexpr float two_pi = 6.2831855f;

float sn(std::uint32_t n, std::uint32_t seed, float u, float v) {
    return stretched_noise(n, n, seed, u, v);
}

template <class F>
PatternPlanes pair_of(F&& f) {
    auto [shade, height] = Plane::pair(detail_side, [&](std::uint32_t x, std::uint32_t y) {
        const Pixel p = f(texel_centre(x), texel_centre(y));
        return std::pair{p.shade, p.height};
    });
    return {std::move(shade), std::move(height), std::nullopt};
}

float grain_tone(float t) {
    const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    return 0.34f + 0.22f * t + 0.25f * (t8 * t2);
}

float chip_tone(float t) {
    const float t2 = t * t, t4 = t2 * t2;
    return 0.06f * (t4 * t4) + 0.15f * t - 0.12f;
}

}  // namespace noise_patterns

Pixel asphalt_at(float u, float v) {
    using noise_patterns::sn;
    const float b = fbm(256, 12, 2, 0.6f, u, v);
    const Feature s1 = stone(300, 13, u, v, 0.8f, 0.3f, 0.48f, 0.8f);
    const Feature s2 = stone(128, 14, u, v, 0.75f, 0.26f, 0.44f, 0.8f);
    const float shade = lerp(
        lerp(0.15f + 0.04f * b, noise_patterns::grain_tone(s1.tint) + 0.03f * sn(512, 14, u, v), s1.cover),
        noise_patterns::grain_tone(s2.tint) + 0.03f * sn(512, 15, u, v), s2.cover);
    const float height = std::max(std::max(0.6f * s1.cover * s1.profile, 0.1f * b), s2.cover * s2.profile);
    return {shade, height};
}

Pixel dirt_at(float u, float v) {
    const float a = 0.5f + 0.035f * fbm(24, 41, 4, 0.5f, u, v);
    const Feature p1 = stone(420, 44, u, v, 0.12f, 0.3f, 0.5f, 0.0f);
    const Feature p2 = stone(380, 45, u, v, 0.1f, 0.3f, 0.5f, 0.0f);
    const Feature p3 = stone(28, 43, u, v, 0.18f, 0.12f, 0.26f, 1.0f);
    const Feature p4 = stone(28, 43, u, v, 0.18f, 0.18f, 0.36f, 1.0f);
    const float b = lerp(a, 0.6f, 0.6f * p1.cover);
    const float c = lerp(b, 0.4f, 0.6f * p2.cover);
    const float d = c * (1.0f - 0.06f * p4.profile * (1.0f - p3.cover));
    const float shade = lerp(d, 0.42f + 0.2f * p3.tint + 0.02f * noise_patterns::sn(512, 46, u, v), p3.cover);
    return {shade, p3.cover * p3.profile};
}

Pixel cast_at(float u, float v) {
    const float n = fbm(256, 111, 2, 0.6f, u, v);
    const Feature s1 = stone(360, 113, u, v, 0.08f, 0.25f, 0.45f, 0.0f);
    const Feature s2 = stone(260, 112, u, v, 0.04f, 0.2f, 0.4f, 0.0f);
    const float shade = lerp(lerp(0.5f + 0.08f * n, 0.6f, 0.5f * s1.cover), 0.4f, 0.7f * s2.cover);
    return {shade, 0.2f * n - s2.cover * s2.profile};
}

ArcTable poured_arcs() {
    ArcTable arcs{};
    for (std::uint32_t i = 0; i < arcs.size(); ++i) {
        const auto r = [i](std::uint32_t k) { return random_of(i, k, 161); };
        arcs[i] = {r(0),
                   r(1),
                   (0.45f + 0.15f * r(2)) / 3.0f,
                   noise_patterns::two_pi * r(3),
                   1.5f + 3.0f * r(4),
                   (0.15f + 0.15f * r(5)) / 3.0f};
    }
    return arcs;
}

float poured_arc_field(const ArcTable& arcs, float u, float v) {
    float sum = 0.0f;
    for (const Arc& arc : arcs) {
        float ox = u - arc.centre_x, oy = v - arc.centre_y;
        ox -= std::round(ox);  // the nearest periodic copy of the arc
        oy -= std::round(oy);
        const float w = (std::sqrt(ox * ox + oy * oy) - arc.radius) / (0.35f * arc.width);
        if (std::fabs(w) > 3.0f) continue;
        float a = std::fmod(std::atan2(oy, ox) - arc.start, noise_patterns::two_pi);
        if (a < 0.0f) a += noise_patterns::two_pi;
        sum += std::exp(-(w * w)) * smooth(clamp01(a / 0.8f)) * smooth(clamp01((arc.span - a) / 0.8f));
    }
    return sum;
}

Pixel poured_at(const ArcTable& arcs, float u, float v) {
    const float t = poured_arc_field(arcs, u, v);
    const float n = noise_patterns::sn(512, 162, u, v);
    const float a = 0.01f * n - 0.01f * (1.0f - std::exp(-0.8f * t));
    const Feature s1 = stone(330, 163, u, v, 0.4f, 0.2f, 0.42f, 0.5f);
    const Feature c1 = chip(150, 164, u, v, 0.3f, 0.08f, 0.2f, 0.03f);
    const Feature c2 = chip(64, 166, u, v, 0.13f, 0.12f, 0.25f, 0.03f);
    const Feature s2 = stone(140, 165, u, v, 0.025f, 0.15f, 0.3f, 1.0f);
    const float shade = 0.5f + lerp(lerp(lerp(lerp(a, 0.11f * s1.tint - 0.07f, 0.5f * s1.cover),
                                              noise_patterns::chip_tone(c1.tint), 0.5f * c1.cover),
                                         noise_patterns::chip_tone(c2.tint), 0.5f * c2.cover),
                                    -0.13f, s2.cover);
    const float height =
        lerp(lerp(lerp(0.05f * n, 0.15f, 0.5f * c1.cover * c1.profile), 0.15f, 0.5f * c2.cover * c2.profile),
             -1.0f, s2.cover * s2.profile);
    return {shade, height};
}

float poured_alpha(const ArcTable& arcs, float u, float v) {
    return 0.55f - 0.45f * (1.0f - std::exp(-0.8f * poured_arc_field(arcs, u, v)));
}

Pixel pebbles_at(float u, float v) {
    struct Layer {
        std::uint32_t n, seed;
        float density, width_min, width_max, top_min, top_max;
    };
    static constexpr Layer layers[] = {{120, 152, 1.0f, 0.05f, 0.12f, 0.3f, 0.6f},
                                       {72, 153, 0.55f, 0.06f, 0.14f, 0.5f, 0.85f},
                                       {40, 154, 0.2f, 0.1f, 0.2f, 0.7f, 1.0f}};
    const float n = fbm(512, 151, 2, 0.5f, u, v);
    float shade = 0.36f + 0.025f * n;
    float top_height = 0.1f;
    for (const Layer& l : layers) {
        const FacetSample f = facet(l.n, l.seed, u, v);
        const auto r = [&](std::uint32_t k) { return random_of(f.id, k, l.seed); };
        if (r(0) >= l.density) continue;  // no pebble of this layer here
        const float x = 0.03f * stretched_noise(4 * l.n, 4 * l.n, l.seed ^ 0x3c6eu, u, v) + f.border -
                        (l.width_min + (l.width_max - l.width_min) * r(1));
        const float s = static_cast<float>(l.n) / 1024.0f;
        const float cover = smooth(clamp01((x + 0.6f * s) / (1.2f * s)));
        const float tilt = 0.65f * ((r(2) - 0.5f) * f.offset_x + (r(3) - 0.5f) * f.offset_y);
        const float top = std::min(1.0f, std::max(0.1f, l.top_min + (l.top_max - l.top_min) * r(4) + tilt));
        const float open = 1.0f - smooth(clamp01(x / 0.1f));
        const float dome = top * (1.0f - open * open);
        const float r5 = r(5);
        const float tone = r5 < 0.04f ? 0.62f : (r5 < 0.08f ? 0.38f : 0.46f + 0.08f * r(6));
        const float visible = cover * smooth(clamp01((dome - top_height + 0.04f) / 0.08f));
        shade = lerp(shade, tone + 0.03f * n, visible);
        top_height = std::max(top_height, dome);
    }
    return {shade, top_height};
}

float ripples_phase(float u, float v) {
    return 1.2f * fbm(2, 161, 3, 0.5f, u, v) + 0.3f * noise_patterns::sn(16, 162, u, v) + 28.0f * v;
}

Pixel ripples_at(float u, float v) {
    const float p = frac(ripples_phase(u, v));
    const float r = p < 0.75f ? smooth(clamp01(p / 0.75f)) : 1.0f - smooth(clamp01(4.0f * (p - 0.75f)));
    const float n = noise_patterns::sn(384, 163, u, v);
    const float low = 1.0f - r;
    return {0.5f + 0.08f * (r - 0.5f) + 0.04f * n - 0.1f * (low * low * low), r + 0.05f * n};
}

Pixel snow_at(float u, float v) {
    const float value = fbm(300, 133, 2, 0.7f, u, v) + 0.35f * fbm(36, 131, 2, 0.5f, u, v);
    return {value, value};
}

MudLevel mud_level_at(float u, float v) {
    const float wu = u + 0.02f * noise_patterns::sn(5, 161, u, v);
    const float wv = v + 0.02f * noise_patterns::sn(5, 162, u, v);
    const float fa = fbm(8, 163, 2, 0.5f, wu, wv);
    const float fb = fbm(30, 164, 2, 0.5f, wu, wv);
    const float fc = fbm(60, 170, 2, 0.5f, wu, wv);
    const float ridge = std::sqrt(fb * fb + 0.0036f) - 0.06f;
    const float pool = smooth(clamp01((clamp01(0.5f * fa + 0.5f) - 0.45f) / (0.85f - 0.45f)));
    const float lumps = smooth(clamp01(0.5f * fc + 0.5f));
    const float level = clamp01(0.25f * ridge + 0.6f * pool + 0.15f * lumps);
    const Feature stone_chip = chip(40, 167, u, v, 0.06f, 0.1f, 0.2f, 0.25f);
    const float top = 0.35f + 0.35f * stone_chip.profile;
    const float k = stone_chip.cover * smooth(clamp01((top - level) / 0.05f));
    return {lerp(level, top, k), k};
}

float mud_shade(MudLevel m, float u, float v) {
    return lerp(0.38f + 0.16f * m.level + 0.02f * fbm(400, 166, 2, 0.5f, u, v), 0.4f, m.stone);
}

float mud_alpha(MudLevel m) {
    return lerp(0.1f + 0.4f * smooth(clamp01(2.0f * (m.level - 0.3f))), 0.9f, m.stone);
}

PatternPlanes asphalt() {
    return noise_patterns::pair_of(asphalt_at);
}
PatternPlanes dirt() {
    return noise_patterns::pair_of(dirt_at);
}
PatternPlanes cast() {
    return noise_patterns::pair_of(cast_at);
}
PatternPlanes pebbles() {
    return noise_patterns::pair_of(pebbles_at);
}
PatternPlanes ripples() {
    return noise_patterns::pair_of(ripples_at);
}
PatternPlanes snow() {
    return noise_patterns::pair_of(snow_at);
}

PatternPlanes poured() {
    const ArcTable arcs = poured_arcs();
    PatternPlanes out = noise_patterns::pair_of([&](float u, float v) { return poured_at(arcs, u, v); });
    out.alpha = Plane::make(detail_side, [&](std::uint32_t x, std::uint32_t y) {
        return poured_alpha(arcs, texel_centre(x), texel_centre(y));
    });
    return out;
}

PatternPlanes mud() {
    // The level and stone cover are made once and shared by the three planes.
    auto [level, stone_cover] = Plane::pair(detail_side, [](std::uint32_t x, std::uint32_t y) {
        const MudLevel m = mud_level_at(texel_centre(x), texel_centre(y));
        return std::pair{m.level, m.stone};
    });
    auto shade = Plane::make(detail_side, [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = std::size_t{y} * detail_side + x;
        return mud_shade({level.values[i], stone_cover.values[i]}, texel_centre(x), texel_centre(y));
    });
    auto alpha = Plane::make(detail_side, [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = std::size_t{y} * detail_side + x;
        return mud_alpha({level.values[i], stone_cover.values[i]});
    });
    return {std::move(shade), std::move(level), std::move(alpha)};
}

}  // namespace client::scene::detail_textures
