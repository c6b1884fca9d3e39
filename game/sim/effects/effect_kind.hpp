#pragma once
// The effects a track pad can give the car, by the names map nodes use.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace game::sim {

enum class EffectKind : std::uint8_t {
    Turbo = 0,
    SuperTurbo = 1,
    RocketBooster = 2,
    Reset = 3,
    Spring = 4,
    Overdrive = 5,
    SkisFront = 6,
    SkisRear = 7,
    SkisAll = 8,
    Spring1 = 9,
    Spring2 = 10,
    Spring3 = 11,
    Spring4 = 12,
};

inline constexpr std::size_t effect_kind_count = 13;

// The names in value order, as map node names write them.
inline constexpr std::array<std::string_view, effect_kind_count> effect_kind_names = {
    "turbo",    "superturbo", "rocketbooster", "reset",   "spring",  "overdrive", "skisfront",
    "skisrear", "skisall",    "spring1",       "spring2", "spring3", "spring4",
};

constexpr std::string_view name_of(EffectKind kind) {
    return effect_kind_names[static_cast<std::size_t>(kind)];
}

// The kind named exactly so (case matters); "reactor" is the rocket booster's
// other name.
std::optional<EffectKind> effect_kind_from_name(std::string_view name);

}  // namespace game::sim
