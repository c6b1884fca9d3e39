#include "client/effects/wheel_effects/profile.hpp"

#include <algorithm>
#include <cmath>

#include "client/audio/ski_class.hpp"

namespace client::effects::wheel_effects {

namespace profile_tables {

using K = game::track::SurfaceKind;

constexpr PuffSpec puff(float s0, float s1, float l0, float l1, float opacity, float grow, float grow_secs,
                        float drag, float rise, Rgb color) {
    return {s0, s1, l0, l1, opacity, grow, grow_secs, drag, rise, color};
}

constexpr BitSpec bit(float s0, float s1, float opacity, float drag, float bounce, float skid, float spin,
                      std::array<Rgb, 3> colors) {
    return {s0, s1, opacity, drag, bounce, skid, spin, colors};
}

std::optional<PuffSpec> dust(K kind, const client::audio::SoundTune& t) {
    switch (kind) {
        case K::Dirt:
            return puff(0.3f, 0.5f, 2.5f, 4.0f, 0.32f, 1.9f, 1.6f, 2.0f, -0.04f, {133, 83, 59});
        case K::Gravel:
            return puff(0.3f, 0.45f, 2.2f, 3.5f, 0.24f, 1.7f, 1.5f, 2.0f, -0.05f, {172, 164, 150});
        case K::Grass:
        case K::Turf:
            return puff(0.25f, 0.4f, 1.5f, 2.5f, 0.18f, 1.2f, 1.2f, 2.4f, -0.05f, {128, 118, 88});
        case K::Sand:
            return puff(0.3f, 0.5f, 2.0f, 3.4f, 0.28f, 1.8f, 1.4f, 2.2f, -0.08f, {208, 186, 142});
        case K::Snow: {
            const float S = t.snow_puff_size, L = t.snow_puff_life;
            return puff(0.3f * S, 0.55f * S, 1.3f * L, 2.3f * L, t.snow_puff_opacity, 1.7f * S, 0.9f, 2.8f,
                        -0.25f, {255, 255, 255});
        }
        default:
            return std::nullopt;
    }
}

constexpr BitSpec clod_spec =
    bit(0.018f, 0.045f, 1.0f, 0.25f, 0.08f, 0.2f, 12, {{{92, 70, 50}, {118, 92, 66}, {74, 58, 44}}});

std::optional<BitSpec> bits(K kind) {
    switch (kind) {
        case K::Dirt:
            return bit(0.018f, 0.045f, 1.0f, 0.25f, 0.08f, 0.2f, 12,
                       {{{82, 48, 33}, {105, 63, 43}, {66, 40, 29}}});
        case K::Gravel:
            return bit(0.012f, 0.028f, 1.0f, 0.05f, 0.35f, 0.55f, 25,
                       {{{128, 124, 118}, {160, 152, 140}, {98, 96, 94}}});
        case K::Grass:
        case K::Turf:
            return bit(0.02f, 0.035f, 1.0f, 1.6f, 0, 0, 18, {{{70, 120, 44}, {92, 140, 52}, {58, 98, 38}}});
        case K::Sand:
            return bit(0.008f, 0.016f, 0.9f, 0.5f, 0, 0, 0,
                       {{{210, 186, 140}, {192, 168, 124}, {224, 204, 160}}});
        case K::Mud:
            return bit(0.02f, 0.05f, 1.0f, 0.2f, 0, 0, 8, {{{58, 42, 30}, {72, 53, 37}, {46, 34, 26}}});
        default:
            return std::nullopt;
    }
}

ski::Shavings shavings(std::array<Rgb, 3> bit_colors, Rgb dust_color) {
    return {bit(0.004f, 0.009f, 0.95f, 1.4f, 0.1f, 0.3f, 22, bit_colors),
            puff(0.12f, 0.2f, 0.8f, 1.4f, 0.16f, 0.6f, 0.8f, 2.6f, 0, dust_color)};
}

SkiFx ski_of(K kind) {
    switch (client::audio::ski_class(kind)) {
        case client::audio::SkiClass::Sparks:
            return ski::Sparks{};
        case client::audio::SkiClass::DirtSparks:
            return ski::DirtSparks{};
        case client::audio::SkiClass::IceSpray:
            return ski::IceSpray{};
        case client::audio::SkiClass::Shavings:
            // The shavings take the colour of what the ski planes.
            if (kind == K::Wood)
                return shavings({{{222, 196, 150}, {206, 178, 132}, {236, 214, 172}}}, {196, 170, 132});
            return shavings({{{240, 240, 242}, {226, 228, 232}, {250, 250, 252}}}, {232, 232, 236});
        case client::audio::SkiClass::None:
            break;
    }
    return ski::None{};
}

// smoke per metre and the smoke's colour
std::pair<float, Rgb> smoke_of(K kind) {
    switch (kind) {
        case K::Asphalt:
            return {1.0f, {38, 38, 40}};
        case K::Concrete:
            return {1.0f, {120, 120, 116}};
        case K::Kerb:
            return {1.0f, {58, 56, 56}};
        case K::Metal:
            return {0.9f, {66, 66, 70}};
        case K::Wood:
            return {0.8f, {96, 78, 60}};
        case K::Wall:
            return {0.8f, {110, 110, 108}};
        case K::Plastic:
            return {0.7f, {80, 80, 84}};
        default:
            return {0.0f, {38, 38, 40}};
    }
}

struct Rates {
    float roll_dust, slide_dust, slide_bits, glide_bits, roost, roll_mark, skid_mark;
    std::array<float, 3> tint;
    bool hard;
};

Rates rates_of(K kind, const client::audio::SoundTune& t) {
    switch (kind) {
        case K::Asphalt:
        case K::Concrete:
            return {0, 0, 0, 0, 0, 0, 0.8f, {0.3f, 0.3f, 0.309f}, true};
        case K::Kerb:
            return {0, 0, 0, 0, 0, 0, 0.7f, {0.35f, 0.35f, 0.3605f}, true};
        case K::Dirt:
            return {0.55f, 0.6f, 2.5f, 0.12f, t.roost_dirt, 0.35f, 0.7f, {0.62f, 0.52f, 0.44f}, false};
        case K::Gravel:
            return {0.3f, 0.4f, 3.5f, 0.25f, t.roost_gravel, 0.25f, 0.5f, {0.72f, 0.7f, 0.68f}, false};
        case K::Grass:
            return {0, 0.15f, 3.0f, 0.04f, t.roost_grass, 0.12f, 0.7f, {0.55f, 0.6f, 0.42f}, false};
        case K::Turf:
            return {0, 0.1f, 2.0f, 0.03f, t.roost_turf, 0.08f, 0.6f, {0.6f, 0.66f, 0.48f}, false};
        case K::Sand:
            return {0.3f, 0.5f, 7.0f, 0.6f, t.roost_sand, 0.45f, 0.7f, {1.0f, 1.0f, 1.0f}, false};
        case K::Ice:
            return {0, 0, 0, 0, 0, 0, 0.35f, {1.25f, 1.28f, 1.3f}, false};
        case K::Snow:
            return {0.6f * t.snow_puffs,
                    0.9f * t.snow_puffs,
                    0,
                    0,
                    t.roost_snow,
                    0.5f,
                    0.7f,
                    {0.8f, 0.84f, 0.92f},
                    false};
        case K::Metal:
            return {0, 0, 0, 0, 0, 0, 0.6f, {0.4f, 0.4f, 0.412f}, true};
        case K::Wood:
            return {0, 0, 0, 0, 0, 0, 0.6f, {0.45f, 0.42f, 0.4f}, false};
        case K::Plastic:
            return {0, 0, 0, 0, 0, 0, 0.5f, {0.5f, 0.5f, 0.515f}, false};
        case K::Wall:
            return {0, 0, 0, 0, 0, 0, 0.5f, {0.4f, 0.4f, 0.412f}, true};
        case K::Mud:
            return {0, 0, 4.0f, 0.35f, t.roost_mud, 0.5f, 0.8f, {0.55f, 0.5f, 0.46f}, false};
        default:
            return {0, 0, 0, 0, 0, 0, 0, {0, 0, 0}, false};
    }
}

}  // namespace profile_tables

SurfaceFx profile(game::track::SurfaceKind kind, const client::audio::SoundTune& tune) {
    using namespace profile_tables;
    SurfaceFx fx;
    fx.dust = dust(kind, tune);
    fx.bits = bits(kind);
    if (kind == K::Grass) fx.clods = Clods{1.2f, clod_spec};
    if (kind == K::Turf) fx.clods = Clods{0.8f, clod_spec};
    if (kind == K::Mud)
        fx.splatter =
            Splatter{2.5f, 6.0f,
                     bit(0.005f, 0.012f, 0.9f, 0.9f, 0, 0, 0, {{{84, 63, 44}, {98, 75, 53}, {70, 52, 38}}})};
    fx.ski = ski_of(kind);
    const auto [smoke, smoke_color] = smoke_of(kind);
    fx.smoke = smoke;
    fx.smoke_spec = puff(0.3f, 0.45f, 2.4f, 3.8f, 0.3f, 1.6f, 1.4f, 1.6f, 0, smoke_color);
    const Rates r = rates_of(kind, tune);
    fx.roll_dust = r.roll_dust;
    fx.slide_dust = r.slide_dust;
    fx.slide_bits = r.slide_bits;
    fx.glide_bits = r.glide_bits;
    fx.roost = r.roost;
    fx.roll_mark = r.roll_mark;
    fx.skid_mark = r.skid_mark;
    fx.mark_tint = r.tint;
    fx.hard = r.hard;
    return fx;
}

SurfaceFx water_fx() {
    SurfaceFx fx;
    fx.spray = 1.2f;
    fx.mark_tint = {1, 1, 1};
    fx.water = true;
    return fx;
}

PuffSpec mist_spec(const client::audio::SoundTune& tune) {
    return profile_tables::puff(0.25f, 0.4f, 0.8f, 1.4f, 0.2f, 1.4f, 0.7f, 3.2f, -tune.mist_settle,
                                {214, 222, 232});
}
PuffSpec booster_spec() {
    return profile_tables::puff(0.12f, 0.18f, 1.4f, 2.4f, 0.55f, 1.4f, 0.9f, 2.2f, 0.9f, {150, 146, 142});
}
PuffSpec exhaust_spec_small() {
    return profile_tables::puff(0.45f, 0.75f, 1.6f, 2.8f, 0.6f, 2.4f, 1.4f, 1.8f, 0.7f, {168, 164, 158});
}
PuffSpec exhaust_spec_big() {
    return profile_tables::puff(1.0f, 1.6f, 2.6f, 4.2f, 0.7f, 3.5f, 2.2f, 1.6f, 0.4f, {196, 192, 184});
}
BitSpec ice_spray_spec() {
    return profile_tables::bit(0.004f, 0.009f, 0.85f, 1.5f, 0, 0, 0,
                               {{{236, 244, 252}, {216, 230, 244}, {250, 252, 255}}});
}

Rgb mark_colour(const std::array<float, 3>& tint) {
    Rgb out{};
    for (std::size_t c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>(std::clamp(std::round(tint[c] * 0.5f * 255.0f), 0.0f, 255.0f));
    return out;
}

}  // namespace client::effects::wheel_effects
