#pragma once
// What the car-look editor's answers do to the settings: a typed number
// stored within its row's range, the decal list edited, and the random look.
// Each works on the settings record alone; the game applies the changed
// rows, repaints the car and marks the settings changed.
//
//   store_typed_number(settings, PrefTag::CarPaintAngle, -30);    // paint_angle 330
//   if (edit_decals(settings.decals, edit)) repaint and mark changed;
//   LookRandom draws(random_look_seed(now, unix_seconds));
//   randomize_look(settings, draws);                             // the same clock, the same look

#include <array>
#include <cstdint>
#include <vector>

#include "client/menu/neighbour_status.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/pref.hpp"

namespace client::input::menu {

using settings::CarDecal;
using settings::GameSettings;
using settings::Pref;

// How far toward the nose a copied decal sits from its original.
inline constexpr std::int16_t COPY_NUDGE_PERMILLE = 50;
// The most decals a random look draws.
inline constexpr std::uint32_t MOST_RANDOM_DECALS = 4;

// The car-look rows in tag order (the menu's order): every tag from
// `CarBodyColor` to `CarDigits` but the decal rows, 56 of them.
const std::vector<Pref>& car_look_prefs();
// Whether a row belongs to the car's look (a decal row among them).
bool car_look_pref(Pref pref);

// Stores a typed value in the row's field, limited to the row's range; a
// row that takes no typed number, or a decal past the end of the list,
// stores nothing. True when a field was written.
bool store_typed_number(GameSettings& settings, Pref pref, std::int32_t value);

// A decal as a new row of the list makes it: 300 permille of the car in
// size, both stretches and the frame at 100 percent, everything else zero
// or absent.
CarDecal new_decal();

// Adds, copies, deletes or moves a decal; true when the list changed. An
// edit whose decal does not exist, or that would pass the most decals, does
// nothing.
bool edit_decals(std::vector<CarDecal>& decals, ::client::menu::neighbours::DecalEdit edit);

// The random look's draws: the xorshift64* generator.
struct LookRandom {
    std::uint64_t state = 1;

    // Never zero: the generator's state stays off the one value it cannot leave.
    explicit LookRandom(std::uint64_t seed) : state(seed | 1u) {}
    // One step of the generator: its output.
    std::uint64_t step();
    // One step as a share: the top 53 bits as a 32-bit float times 2^-53.
    // The rounding to float can give exactly 1.0 for the top outputs.
    float draw();
};

// The seed of a random look: the bit pattern of the game clock (seconds, as
// a 32-bit float) moved up 17 bits, mixed with the whole seconds since 1970.
std::uint64_t random_look_seed(double clock_s, std::uint64_t unix_seconds);

// Hue, saturation and value (each 0 to 1) as colour bytes.
game::wire::style::Rgb hsv_colour(float hue, float saturation, float value);

// The six colours of a random look from twelve draws: main, second, dark,
// light, bright and near black.
std::array<game::wire::style::Rgb, 6> random_palette(LookRandom& draws);

// The number of decals a draw gives: the whole part of five times it, at
// most four (a draw of exactly 1.0 would give five).
std::uint32_t random_decal_count(float draw);

// A whole new look from the draws: the palette, a fresh list of up to four
// decals, every car-look row and decal row drawn, and a country flag when
// the driver shows none. Other settings stay.
void randomize_look(GameSettings& settings, LookRandom& draws);

}  // namespace client::input::menu
