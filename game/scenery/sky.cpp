#include "game/scenery/sky.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/scenery/tables.hpp"

namespace game::scenery {

float srgb_to_linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float x) {
    return x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
}

namespace {

float narrowed(const SceneSettings& settings, std::string_view key) {
    return static_cast<float>(settings.number(key));
}

Rgb linear(const Rgb& c) {
    return {srgb_to_linear(c[0]), srgb_to_linear(c[1]), srgb_to_linear(c[2])};
}

float mix(float a, float b, float t) {
    return (b - a) * t + a;
}

Rgb mix(const Rgb& a, const Rgb& b, float t) {
    return {mix(a[0], b[0], t), mix(a[1], b[1], t), mix(a[2], b[2], t)};
}

float luminance(const Rgb& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

float single_f32_rule(std::string_view name) {
    return static_cast<float>(environment_rule(name));
}

// The effect amounts a sky may carry beside its settings, each 0 to 1.
common::Result<float> effect_amount(const nlohmann::json& extras, std::string_view key,
                                    std::string_view map) {
    if (!extras.is_object()) return 0.0f;
    auto member = extras.find(key);
    if (member == extras.end()) return 0.0f;
    if (!member->is_number())
        return common::fail(fmt::format("{}: `{}` must be a number, got {}", map, key, compact(*member)));
    const auto amount = static_cast<float>(member->get<double>());
    if (!(amount >= 0.0f && amount <= 1.0f))
        return common::fail(
            fmt::format("{}: `{}` runs from 0 to 1, got {}", map, key, common::display_f32(amount)));
    return amount;
}

std::string preset_name(const nlohmann::json& extras, std::string_view key) {
    if (!extras.is_object()) return {};
    auto member = extras.find(key);
    if (member == extras.end() || !member->is_string()) return {};
    return member->get<std::string>();
}

}  // namespace

Sky Sky::from_settings(const SceneSettings& settings, std::string_view preset) {
    Sky sky;
    sky.preset = std::string(preset);
    sky.zenith = settings.color("sky_zenith");
    sky.horizon = settings.color("sky_horizon");
    sky.haze = narrowed(settings, "sky_haze");
    sky.sun_disc = narrowed(settings, "sky_sun_disc");
    sky.sun_glow = narrowed(settings, "sky_sun_glow");
    sky.clouds = narrowed(settings, "sky_clouds");
    sky.cloud_color = settings.color("sky_cloud_color");
    sky.cloud_shade = narrowed(settings, "sky_cloud_shade");
    sky.cloud_speed = narrowed(settings, "sky_cloud_speed");
    sky.stars = narrowed(settings, "sky_stars");
    sky.light = narrowed(settings, "sky_light");
    return sky;
}

Sky Sky::default_sky() {
    return from_settings(SceneSettings::defaults("sky_"), "");
}

Air Air::from_settings(const SceneSettings& settings, std::string_view preset) {
    Air air;
    air.preset = std::string(preset);
    air.density = narrowed(settings, "air_density");
    air.size = narrowed(settings, "air_size");
    air.color = settings.color("air_color");
    air.opacity = narrowed(settings, "air_opacity");
    air.glow = narrowed(settings, "air_glow");
    air.fall = narrowed(settings, "air_fall");
    air.wind = narrowed(settings, "air_wind");
    air.wind_angle = narrowed(settings, "air_wind_angle");
    air.swirl = narrowed(settings, "air_swirl");
    air.streak = narrowed(settings, "air_streak");
    air.range = narrowed(settings, "air_range");
    return air;
}

Air Air::default_air() {
    return from_settings(SceneSettings::defaults("air_"), "");
}

common::Result<Sky> sky_from_gltf(gltf::Bytes bytes, std::string_view map) {
    auto extras = scene_extras(bytes, map);
    if (!extras) return std::unexpected(extras.error());
    if (!*extras) return Sky::default_sky();
    auto settings = SceneSettings::read(**extras, "sky_", "sky", "a sky preset", map);
    if (!settings) return std::unexpected(settings.error());
    if (!*settings) return Sky::default_sky();
    std::array<float, 4> amounts{};
    constexpr std::array<std::string_view, 4> effects{"sky_aurora", "sky_rainbow", "sky_lightning",
                                                      "sky_fireworks"};
    for (std::size_t i = 0; i < effects.size(); ++i) {
        auto amount = effect_amount(**extras, effects[i], map);
        if (!amount) return std::unexpected(amount.error());
        amounts[i] = *amount;
    }
    Sky sky = Sky::from_settings(**settings, preset_name(**extras, "sky_preset"));
    sky.aurora = amounts[0];
    sky.rainbow = amounts[1];
    sky.lightning = amounts[2];
    sky.fireworks = amounts[3];
    return sky;
}

common::Result<Air> air_from_gltf(gltf::Bytes bytes, std::string_view map) {
    auto extras = scene_extras(bytes, map);
    if (!extras) return std::unexpected(extras.error());
    if (!*extras) return Air::default_air();
    auto settings = SceneSettings::read(**extras, "air_", "air", "an air preset", map);
    if (!settings) return std::unexpected(settings.error());
    if (!*settings) return Air::default_air();
    return Air::from_settings(**settings, preset_name(**extras, "air_preset"));
}

common::Result<std::optional<MapFog>> fog_from_gltf(gltf::Bytes bytes, std::string_view map) {
    auto extras_of = scene_extras(bytes, map);
    if (!extras_of) return std::unexpected(extras_of.error());
    if (!*extras_of || !(*extras_of)->is_object()) return std::optional<MapFog>{};
    const nlohmann::json& extras = **extras_of;
    constexpr std::array<std::string_view, 4> keys{"fog_color", "fog_start", "fog_end", "fog_density"};
    std::vector<std::string_view> present;
    for (auto key : keys)
        if (extras.contains(key)) present.push_back(key);
    if (present.empty()) return std::optional<MapFog>{};
    auto join = [](auto list) {
        std::string out;
        for (std::size_t i = 0; i < list.size(); ++i) out += (i > 0 ? ", " : "") + std::string(list[i]);
        return out;
    };
    if (present.size() != keys.size())
        return common::fail(fmt::format("{}: fog needs all of {} but the scene has only {}", map,
                                        join(std::vector<std::string_view>(keys.begin(), keys.end())),
                                        join(present)));
    MapFog fog;
    const nlohmann::json& color = extras.at("fog_color");
    if (!color.is_array() || color.size() < 3)
        return common::fail(
            fmt::format("{}: `fog_color` must be three numbers, got {}", map, compact(color)));
    for (std::size_t i = 0; i < 3; ++i) {
        if (!color[i].is_number())
            return common::fail(
                fmt::format("{}: `fog_color` must be three numbers, got {}", map, compact(color)));
        fog.color[i] = static_cast<float>(color[i].get<double>());
        if (!(fog.color[i] >= 0.0f && fog.color[i] <= 1.0f))
            return common::fail(fmt::format("{}: `fog_color` channels run from 0 to 1, got {}", map,
                                            common::display_f32(fog.color[i])));
    }
    std::array<float, 3> numbers{};
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const nlohmann::json& member = extras.at(keys[i]);
        if (!member.is_number())
            return common::fail(
                fmt::format("{}: `{}` must be a number, got {}", map, keys[i], compact(member)));
        numbers[i - 1] = static_cast<float>(member.get<double>());
    }
    fog.start = numbers[0];
    fog.end = numbers[1];
    fog.density = numbers[2];
    if (!(fog.start >= 0.0f))
        return common::fail(
            fmt::format("{}: `fog_start` must not be negative, got {}", map, common::display_f32(fog.start)));
    if (!(fog.start < fog.end))
        return common::fail(fmt::format("{}: `fog_end` ({}) must be further than `fog_start` ({})", map,
                                        common::display_f32(fog.end), common::display_f32(fog.start)));
    if (!(fog.density > 0.0f && fog.density <= 1.0f))
        return common::fail(fmt::format("{}: `fog_density` runs above 0 up to 1, got {}", map,
                                        common::display_f32(fog.density)));
    return std::optional<MapFog>{fog};
}

SkyShading Sky::shading(const std::optional<MapFog>& fog, const Rgb& sun) const {
    const Rgb z = linear(zenith);
    const Rgb h = linear(horizon);
    Rgb f = h;
    if (fog) f = mix(h, linear(fog->color), std::min(1.5f * fog->density, 1.0f));

    float m = 0.0f;
    for (float c : sun)
        if (c > m) m = c;  // a channel that is no number is passed over
    Rgb s{1.0f, 1.0f, 1.0f};
    if (m > 0.0001f)
        for (std::size_t i = 0; i < 3; ++i) {
            const float hue = sun[i] / m;
            s[i] = hue >= 0.0f ? hue : 0.0f;  // negative or undefined: 0
        }

    const Rgb c = linear(cloud_color);
    const auto& daylight = environment_rule_list("DAYLIGHT_AMBIENT");
    if (daylight.size() != 3) {
        std::string list = "[";
        for (std::size_t i = 0; i < daylight.size(); ++i)
            list += (i > 0 ? ", " : "") + common::debug_f64(daylight[i]);
        common::panic(
            fmt::format("environment_rules.csv: DAYLIGHT_AMBIENT is {}], not three sRGB bytes", list));
    }
    const Rgb a =
        linear(Rgb{static_cast<float>(daylight[0]) / 255.0f, static_cast<float>(daylight[1]) / 255.0f,
                   static_cast<float>(daylight[2]) / 255.0f});

    const float q = clouds * clouds;
    const float shade = cloud_shade * q;
    const Rgb body = mix(f, z, 0.4f);
    const Rgb shaded{c[0] * (1.0f - shade), c[1] * (1.0f - shade), c[2] * (1.0f - shade)};
    const Rgb k = mix(body, shaded, q);

    const float l = luminance(k);
    const float p =
        std::pow(std::max(l, 0.0f) / single_f32_rule("DAYLIGHT_SKY"), single_f32_rule("AMBIENT_COMPRESS"));
    const float g = p * light;

    SkyShading out;
    const float l_safe = std::max(l, 0.0001f);
    const float la = luminance(a);
    for (std::size_t i = 0; i < 3; ++i)
        out.ambient[i] = linear_to_srgb(std::clamp(std::min(k[i] / l_safe, 4.0f) * la * g, 0.0f, 1.0f));

    const float lf = luminance(f);
    const Rgb d{mix(lf, f[0], 0.5f), mix(lf, f[1], 0.5f), mix(lf, f[2], 0.5f)};
    out.ground_color = {0.4f * d[0], 0.4f * 0.96f * d[1], 0.4f * 0.81f * d[2]};

    const Rgb mid_sky = mix(h, z, 0.55f);
    const float lm = luminance(mid_sky);
    for (std::size_t i = 0; i < 3; ++i) {
        const float raised = mix(lm, mid_sky[i], 1.3f);
        out.mid[i] = raised > 0.0f ? raised : 0.0f;  // undefined: 0
    }

    out.haze_power = std::pow(0.041666668f, haze) * 48.0f;
    for (std::size_t i = 0; i < 3; ++i) {
        const float s4 = s[i] * s[i] * s[i] * s[i];
        out.sun_halo[i] = mix(s4, s[i], 0.3f);
    }
    out.zenith = z;
    out.horizon = h;
    out.haze_color = f;
    out.sun_color = s;
    out.cloud_color = c;
    out.cloud_speed = cloud_speed * 0.005f;
    return out;
}

}  // namespace game::scenery
