#pragma once
// What a preference row shows and how it moves: the value text beside the
// row's name, a step left or right, and the number a row lets the player
// type. Each works on the settings record alone; the caller marks the
// settings changed and applies them.
//
//   const std::string shown = pref_value(settings, PrefTag::SteerWindUp);  // "0.20 seconds (balanced)"
//   if (step_pref(settings, PrefTag::FpsCap, +1, by_enter)) mark the settings changed;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/settings/game_settings.hpp"
#include "client/settings/pref.hpp"

namespace client::settings::prefs {

// The graphics cards the card row offers and how each is shown. The
// graphics set-up knows the cards; until a caller passes them, "auto" alone.
// A stored card that is not offered counts as "auto".
struct CardChoices {
    std::vector<std::string> choices{"auto"};
    // The text shown for an offered choice; none shows the choice itself.
    std::function<std::string(std::string_view)> label;
};

// The one "auto" choice.
const CardChoices& only_auto();

// The number a row offers for typing. With `permille` the value is in tenths
// of a percent and typed as a percent with one decimal.
struct TypedNumber {
    std::string_view unit;  // "degrees", "percent", "cm", "mm" or empty
    std::int32_t value = 0;
    bool permille = false;

    // The value as the player types it: 125 → "125", or "12.5" in tenths.
    static std::string text(std::int32_t value, bool permille);

    bool operator==(const TypedNumber&) const = default;
};

// The row's value text. Never fails; a decal row past the end of the list
// shows "gone".
std::string pref_value(const GameSettings& settings, Pref pref, const CardChoices& cards = only_auto());

// Moves the row by `steps`; true when its value text changed. A changed
// pretty mode, shadows, resolution or frame cap ends the automatic graphics
// tier. A decal row past the end of the list changes nothing.
bool step_pref(GameSettings& settings, Pref pref, std::int32_t steps, bool wrap,
               const CardChoices& cards = only_auto());

// The typed number of the rows that take one; none for every other row.
std::optional<TypedNumber> typed_number(const GameSettings& settings, Pref pref);

}  // namespace client::settings::prefs
