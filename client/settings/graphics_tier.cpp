#include "client/settings/graphics_tier.hpp"

#include <array>
#include <string>
#include <utility>

namespace client::settings {

namespace graphics_tier_detail {

struct Preset {
    bool pretty_mode;
    bool shadows;
    Resolution resolution;
    std::uint32_t fps_cap;
};

constexpr std::array<Preset, 3> PRESETS{{
    {false, false, {1280, 720}, 60},
    {true, true, {1600, 900}, 144},
    {true, true, {1600, 900}, 240},
}};

const Preset& preset(Tier tier) {
    return PRESETS[static_cast<std::size_t>(tier)];
}

bool matches(const GameSettings& s, const Preset& p) {
    return s.pretty_mode == p.pretty_mode && s.shadows == p.shadows && s.resolution == p.resolution &&
           s.fps_cap == p.fps_cap;
}

}  // namespace graphics_tier_detail

std::string_view tier_name(Tier tier) {
    switch (tier) {
        case Tier::low:
            return "low";
        case Tier::medium:
            return "medium";
        case Tier::high:
            return "high";
    }
    return "high";
}

std::string_view tier_name(TierMatch match) {
    return match == TierMatch::custom ? std::string_view("custom") : tier_name(static_cast<Tier>(match));
}

std::optional<Tier> machine_tier(std::string_view graphics_tier) {
    for (const Tier tier : {Tier::low, Tier::medium, Tier::high})
        if (graphics_tier == tier_name(tier)) return tier;
    return std::nullopt;
}

TierMatch matching_tier(const GameSettings& settings) {
    for (const Tier tier : {Tier::low, Tier::medium, Tier::high})
        if (graphics_tier_detail::matches(settings, graphics_tier_detail::preset(tier)))
            return static_cast<TierMatch>(tier);
    return TierMatch::custom;
}

void apply_tier_preset(GameSettings& settings, Tier tier) {
    const graphics_tier_detail::Preset& p = graphics_tier_detail::preset(tier);
    settings.pretty_mode = p.pretty_mode;
    settings.shadows = p.shadows;
    settings.resolution = p.resolution;
    settings.fps_cap = p.fps_cap;
}

void follow_computer(GameSettings& settings) {
    settings.graphics_auto = true;
    apply_tier_preset(settings, machine_tier(settings.graphics_tier).value_or(Tier::high));
}

bool set_machine_tier(GameSettings& settings, Tier tier, std::string_view gpu) {
    settings.graphics_tier = std::string(tier_name(tier));
    settings.graphics_gpu = std::string(gpu);
    if (!settings.graphics_auto) return false;
    const bool before_pretty = settings.pretty_mode;
    const bool before_shadows = settings.shadows;
    const Resolution before_resolution = settings.resolution;
    const std::uint32_t before_cap = settings.fps_cap;
    apply_tier_preset(settings, tier);
    return settings.pretty_mode != before_pretty || settings.shadows != before_shadows ||
           settings.resolution != before_resolution || settings.fps_cap != before_cap;
}

void reset_all(GameSettings& settings) {
    GameSettings fresh;
    fresh.player_name = std::move(settings.player_name);
    fresh.updated_at = settings.updated_at;
    fresh.graphics_tier = std::move(settings.graphics_tier);
    fresh.graphics_gpu = std::move(settings.graphics_gpu);
    settings = std::move(fresh);
    follow_computer(settings);
}

}  // namespace client::settings
