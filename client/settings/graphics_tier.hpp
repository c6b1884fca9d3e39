#pragma once
// Graphics tiers: named presets of the four settings that decide most of the
// drawing cost (pretty mode, shadows, window size, frame cap). The machine's
// tier is measured by the client and kept as text in the settings; while
// `graphics_auto` is set the four settings follow it.
//
//   if (set_machine_tier(settings, Tier::low, renderer)) re-apply the graphics;
//   follow_computer(settings);   // back to "picked for you"

#include <cstdint>
#include <optional>
#include <string_view>

#include "client/settings/game_settings.hpp"

namespace client::settings {

enum class Tier : std::uint8_t { low = 0, medium = 1, high = 2 };

// A combination of the four settings: one of the tiers, or none of them.
enum class TierMatch : std::uint8_t { low = 0, medium = 1, high = 2, custom = 3 };

// "low", "medium", "high".
std::string_view tier_name(Tier tier);
// "low", "medium", "high", "custom".
std::string_view tier_name(TierMatch match);

// The tier a `graphics_tier` text names: exact lower-case names only; any
// other text, the empty one among them, names none.
std::optional<Tier> machine_tier(std::string_view graphics_tier);

// The tier whose preset the four settings equal exactly, else custom.
TierMatch matching_tier(const GameSettings& settings);

// Puts the tier's preset into the four settings.
void apply_tier_preset(GameSettings& settings, Tier tier);

// Sets `graphics_auto` and the preset of the machine tier; high's when no
// tier was measured.
void follow_computer(GameSettings& settings);

// Records a measured tier and the graphics card it was measured on. While
// `graphics_auto` is set the four settings move to the tier's preset; true
// when any of them changed (false whenever `graphics_auto` is clear).
bool set_machine_tier(GameSettings& settings, Tier tier, std::string_view gpu);

// Every setting back to its default but the driver name, the time of the
// last change and the measured tier with its card; then "picked for you".
void reset_all(GameSettings& settings);

}  // namespace client::settings
