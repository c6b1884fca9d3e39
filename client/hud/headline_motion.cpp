#include "client/hud/headline_motion.hpp"

#include <algorithm>
#include <cmath>

namespace client::hud::headline_motion {

namespace {

constexpr float TWO_PI = 6.2831853f;

float cube(float v) {
    return v * v * v;
}

struct Rgb {
    float r, g, b;
};
constexpr Rgb GOLD{1.0f, 0.76f, 0.32f};
constexpr Rgb LIME{156.0f / 255.0f, 242.0f / 255.0f, 58.0f / 255.0f};

// A fully saturated colour of the hue h (turns, any value).
Rgb hue_colour(float h) {
    h -= std::floor(h);
    const float x = h * 6.0f;
    auto channel = [&](float offset) {
        return std::clamp(std::abs(std::fmod(x + offset, 6.0f) - 3.0f) - 1.0f, 0.0f, 1.0f);
    };
    return {channel(0.0f), channel(4.0f), channel(2.0f)};
}

struct Burst {
    float x = 0.0f;
    float height = 0.0f;
    std::uint32_t kind = 0;
    Rgb first = GOLD;
    Rgb second = GOLD;
};

Burst burst_of(std::uint32_t k, float span, float art_width) {
    const std::uint32_t seed = k * 0x9E3779B1u;
    const float left = (span - art_width) / 2.0f;
    Burst b;
    const float share = k < 7 ? (float(k) + 0.5f) / 7.0f : draw(seed, 0x85EBCA77u);
    b.x = -left + share * span;
    b.height = -3.4f + 4.2f * draw(seed, 0x0BD794EEu);
    b.kind = burst_kind(k);
    if (b.kind < 6 || b.kind > 8) {
        const float hue = draw(seed, 0x91C35F65u);
        b.first = k >= 2 && (k - 2) % 3 == 0 ? LIME : hue_colour(hue);
        b.second = k % 4 == 1 && b.kind <= 5 ? hue_colour(hue + 0.5f) : b.first;
    }
    return b;
}

}  // namespace

bool countdown_digit(std::string_view text, std::uint8_t tint) {
    return !text.empty() && tint != 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

Pieces arriving(std::string_view text, std::uint8_t tint, float t) {
    if (countdown_digit(text, tint)) {
        // The plate and the bar come at once, the number once the last one
        // has gone.
        const float a = std::max((t - DIGIT_HANDOFF_S) / 0.16f, 0.0f), b = std::max((t - 0.02f) / 0.14f, 0.0f),
                    c = std::max(t / 0.12f, 0.0f);
        return {{{0, 0, 1, 1, 1.0f - cube(1.0f - std::min(c, 1.0f))},
                 {b <= 1.0f ? -0.5f * cube(1.0f - b) : 0.0f, 0, 1, std::min(3.0f * b, 1.0f), 1},
                 {0, 0, a <= 1.0f ? 1.0f + 0.6f * cube(1.0f - a) : 1.0f, std::min(3.0f * a, 1.0f), 1}}};
    }
    const float base = tint == 5 ? 1.3f : 0.7f;
    const float p = std::max((t - 0.05f) / 0.18f, 0.0f), q = std::max(t / 0.16f, 0.0f);
    const float w = (t - 0.1f) / 0.24f;
    const float s = w < 0.0f ? -1.0f : (w <= 1.0f ? w - 1.0f : 0.0f);
    const float back = 1.0f + 2.70158f * cube(s) + 1.70158f * s * s;
    const float wobble =
        tint == 5 && w >= 1.0f ? (1.0f - std::cos((t - 0.34f) * TWO_PI / 0.75f)) * 0.0175f : 0.0f;
    return {{{0, 0, 1, 1, 1.0f - cube(1.0f - std::min(q, 1.0f))},
             {p <= 1.0f ? -0.6f * cube(1.0f - p) : 0.0f, 0, 1, std::clamp(3.0f * p, 0.0f, 1.0f), 1},
             {0, 0, 1.0f + base * (1.0f - back) + wobble, std::min(4.0f * std::max(w, 0.0f), 1.0f), 1}}};
}

std::optional<Pieces> leaving(std::string_view text, std::uint8_t tint, float e) {
    if (countdown_digit(text, tint)) {
        // Where it stood: its plate and bar fading under the next one's as
        // they come, its number swelling out of sight before the next
        // number shows, so that no frame holds two numbers side by side.
        if (e >= 0.12f) return std::nullopt;
        const float m = std::min(e / DIGIT_HANDOFF_S, 1.0f);
        const float f = 1.0f - std::min(e / 0.12f, 1.0f);
        return Pieces{{{0, 0, 1, f, 1}, {0, 0, 1, f, 1}, {0, 0, 1.0f + 0.25f * m, (1.0f - m) * (1.0f - m), 1}}};
    }
    if (e >= 0.22f) return std::nullopt;
    const float m = std::min(e / 0.22f, 1.0f), f = 1.0f - std::min(e / 0.1f, 1.0f);
    return Pieces{{{0, 0, 1, f, 1},
                   {0, 0, 1, f, 1},
                   {0, 0, 0.9f + 0.9f * (1.0f - cube(1.0f - m)), 0.75f * (1.0f - m * m), 1}}};
}

Sweep sweep_of(std::string_view text, std::uint8_t tint, float t) {
    if (countdown_digit(text, tint)) return {};
    float phase = t - 0.36f;
    if (tint == 5 && t >= 0.36f) phase = std::fmod(phase, 1.3f);
    const float share = phase / 0.38f;
    return {share >= 0.0f && share < 1.0f, phase};
}

float strip_brightness(const Sweep& sweep, std::size_t i) {
    if (!sweep.sweeping) return 0.0f;
    const float centre = 1.34f * (sweep.phase / 0.38f) - 0.17f;
    const float v = std::max(1.0f - std::abs((float(i) + 0.5f) / float(STRIPS) - centre) / 0.17f, 0.0f);
    return v * v * (3.0f - 2.0f * v);
}

float mixed(std::uint32_t x) {
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    return float((x & 0xFFFFFFu) ^ (x >> 15)) / 16777216.0f;
}

float draw(std::uint32_t seed, std::uint32_t constant) {
    return mixed(seed ^ constant);
}

float burst_start(std::uint32_t k) {
    return k < 7 ? 0.04f + 0.02f * float(k) : 0.6f + 0.2f * float(k - 7);
}

std::uint32_t bursts_started(float t) {
    if (t < 0.04f) return 0;
    std::uint32_t n = 0;
    while (n < 7 && burst_start(n) <= t) ++n;
    if (t < 0.6f) return n;
    // Later bursts one every 0.2 s; a guess from the division, then mended
    // by the same sum `burst_start` uses so the two always agree.
    std::uint32_t later = std::uint32_t(std::max((t - 0.6f) / 0.2f - 1.0f, 0.0f));
    while (later > 0 && burst_start(7 + later - 1) > t) --later;
    while (burst_start(7 + later) <= t) ++later;
    return 7 + later;
}

std::uint32_t burst_kind(std::uint32_t k) {
    return std::min(std::uint32_t(10.0f * draw(k * 0x9E3779B1u, 0x2F5E53B8u)), 9u);
}

void burst_sparks(std::uint32_t k, float age, float span, float art_width, std::vector<Spark>& out) {
    if (age < 0.0f) return;
    const Burst b = burst_of(k, span, art_width);
    const std::uint32_t seed = k * 0x9E3779B1u;
    if (age < 0.3f) {
        const float s = age / 0.3f;
        const float launch = std::clamp(b.x, -1.0f, std::max(art_width, -1.0f));
        const float dx = b.x - launch, dy = b.height - 2.2f;
        const float eased = 1.0f - cube(1.0f - s);
        const float along = 3.0f * (1.0f - s) * (1.0f - s) / 0.3f;
        const float vx = dx * along, vy = dy * along;
        const float angle = std::atan2(vy, vx);
        const float speed = std::hypot(vx, vy);
        const float half = std::max(0.054f, 0.35f * speed / std::max(speed, 1.0f));
        const float wobble = 0.08f * std::sin(TWO_PI * draw(seed, 0x17AF29DCu) + 40.0f * age);
        out.push_back({launch + eased * dx + wobble - half * std::cos(angle),
                       2.2f + eased * dy - half * std::sin(angle), 0.09f, half, angle, GOLD.r, GOLD.g, GOLD.b,
                       0.0f, 1.0f});
        return;
    }
    const float e = age - 0.3f;
    const bool glowing = b.kind >= 6 && b.kind <= 8;
    const float D = glowing ? 2.1f : 1.5f, V = glowing ? 5.0f : 6.4f, tau = glowing ? 0.45f : 0.55f,
                g = glowing ? 1.89f : 1.65f, c = glowing ? 0.15f : 0.55f;
    const float p = e / D;
    if (p >= 1.0f) return;
    const float K = std::exp(-e / tau), d = tau * (1.0f - K);
    const float flash = std::max(0.0f, 1.0f - e / 0.3f);
    const float ramp = std::clamp(4.0f * (p - 0.35f), 0.0f, 1.0f);
    const float fade = std::pow(1.0f - std::clamp((p - 0.55f) / 0.45f, 0.0f, 1.0f), 1.5f);
    const float w = 0.13f - 0.05f * p;
    const float r0 = draw(seed, 0x9D9AF453u);
    for (std::uint32_t i = 0; i < 48; ++i) {
        const std::uint32_t own = k * 0x8DDE6C40u + i * 0x9E3779B1u;
        const float theta = TWO_PI * (float(i) + r0 + 0.5f * (draw(own, 0xA9728941u) - 0.5f)) / 48.0f;
        float m = 0.0f;
        if (b.kind <= 8) {
            const float u = 2.0f * draw(own, 0x2386BECAu) - 1.0f;
            m = (0.94f + 0.06f * draw(own, 0x3B35E8A6u)) * std::sqrt(std::max(1.0f - u * u, 0.0f));
        } else {
            m = i % 3 == 0 ? 0.5f + 0.04f * draw(own, 0x2386BECAu) : 0.96f + 0.04f * draw(own, 0x2386BECAu);
        }
        const float vx = std::cos(theta) * m * V, vy = std::sin(theta) * m * V;
        const float px = vx * K, py = vy * K + g * (1.0f - K);
        const float angle = std::atan2(py, px);
        const float length = std::hypot(px, py);
        const float half = std::isnan(length) ? 0.6f * w : std::max(0.07f * length, 0.6f * w);
        const float twinkle =
            0.5f +
            0.5f * std::sin(TWO_PI * (draw(own, 0xB54A1E2Fu) + (9.0f + 7.0f * draw(own, 0xC121B31Du)) * e));
        const float brightness = glowing ? std::max(0.35f + 0.65f * ramp * std::pow(twinkle, 4.0f), flash)
                                         : std::max(flash, 0.25f);
        const float alpha = (1.0f - (1.0f - twinkle) * (1.0f - c) * ramp) * fade;
        const Rgb& colour = i % 2 == 0 ? b.first : b.second;
        out.push_back({b.x + vx * d - half * std::cos(angle),
                       b.height + vy * d + g * (e - d) - half * std::sin(angle), w, half, angle, colour.r,
                       colour.g, colour.b, brightness, alpha});
    }
}

std::vector<Spark> fireworks(float t, float span, float art_width) {
    std::vector<Spark> sparks;
    const std::uint32_t started = bursts_started(t);
    // A burst lives 2.4 s: the later ones start 0.2 s apart, so only the
    // last dozen or so can still be alive.
    std::uint32_t first = 0;
    if (t > 3.0f) first = 7 + std::uint32_t(std::max((t - 2.4f - 0.6f) / 0.2f - 1.0f, 0.0f));
    for (std::uint32_t k = std::min(first, started); k < started; ++k)
        burst_sparks(k, t - burst_start(k), span, art_width, sparks);
    return sparks;
}

}  // namespace client::hud::headline_motion
