#include "client/input/menu/car_look_actions.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "client/menu/menu.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "game/wire/style/countries.hpp"

namespace client::input::menu {
namespace {

using game::wire::style::Rgb;
using settings::DecalRow;
using settings::PrefTag;

// Into 0 to 359 whatever the sign: -30 is 330.
std::int32_t whole_turn(std::int32_t value) {
    return ((value % 360) + 360) % 360;
}

template <class Field>
Field limited(std::int32_t value, std::int32_t low, std::int32_t high) {
    return static_cast<Field>(std::clamp(value, low, high));
}

bool store_decal_number(CarDecal& d, DecalRow row, std::int32_t v) {
    switch (row) {
        case DecalRow::Along:
            d.along_permille = limited<std::int16_t>(v, -500, 500);
            return true;
        case DecalRow::Up:
            d.up_permille = limited<std::int16_t>(v, -500, 500);
            return true;
        case DecalRow::Across:
            d.across_permille = limited<std::int16_t>(v, -500, 500);
            return true;
        case DecalRow::Size:
            d.size_permille = limited<std::uint16_t>(v, 20, 1000);
            return true;
        case DecalRow::StretchAcross:
            d.stretch_across_percent = limited<std::uint8_t>(v, 10, 250);
            return true;
        case DecalRow::StretchUp:
            d.stretch_up_percent = limited<std::uint8_t>(v, 10, 250);
            return true;
        case DecalRow::Angle:
            d.angle_degrees = static_cast<std::uint16_t>(whole_turn(v));
            return true;
        case DecalRow::FrameSize:
            d.frame_size_percent = limited<std::uint8_t>(v, 25, 250);
            return true;
        default:
            return false;
    }
}

// The colour rows whose colour the random look fixes, and which one of the
// palette (0 main ... 5 near black) each gets.
std::optional<std::size_t> fixed_colour(PrefTag tag) {
    switch (tag) {
        case PrefTag::CarBodyColor:
            return 0;
        case PrefTag::CarShiftColor:
        case PrefTag::CarTachLow:
        case PrefTag::CarTachMid:
        case PrefTag::CarTachRedline:
        case PrefTag::CarUnderglow:
        case PrefTag::CarDigits:
            return 4;
        case PrefTag::CarTyres:
        case PrefTag::CarTyreWallColor:
            return 5;
        default:
            return std::nullopt;
    }
}

// A decal's rows in the order the random look draws them.
constexpr std::array<DecalRow, 14> DRAWN_DECAL_ROWS{
    DecalRow::Shape,     DecalRow::Font,          DecalRow::Color,     DecalRow::Frame, DecalRow::Accent,
    DecalRow::FrameSize, DecalRow::Projection,    DecalRow::Along,     DecalRow::Up,    DecalRow::Across,
    DecalRow::Size,      DecalRow::StretchAcross, DecalRow::StretchUp, DecalRow::Angle};

// The fractional part of a share; shares here are never negative.
float fraction(float value) {
    return value - std::floor(value);
}

}  // namespace

const std::vector<Pref>& car_look_prefs() {
    static const std::vector<Pref> rows = [] {
        std::vector<Pref> out;
        for (auto tag = static_cast<std::uint8_t>(PrefTag::CarBodyColor);
             tag <= static_cast<std::uint8_t>(PrefTag::CarDigits); ++tag)
            if (static_cast<PrefTag>(tag) != PrefTag::CarDecal) out.emplace_back(static_cast<PrefTag>(tag));
        return out;
    }();
    return rows;
}

bool car_look_pref(Pref pref) {
    const auto tag = static_cast<std::uint8_t>(pref.tag);
    return tag >= static_cast<std::uint8_t>(PrefTag::CarBodyColor) &&
           tag <= static_cast<std::uint8_t>(PrefTag::CarDigits);
}

bool store_typed_number(GameSettings& s, Pref pref, std::int32_t v) {
    switch (pref.tag) {
        case PrefTag::CarPaintAngle:
            s.paint_angle = static_cast<float>(whole_turn(v));
            return true;
        case PrefTag::CarPaintSpacing:
            s.paint_spacing = static_cast<float>(std::clamp(v, 5, 100)) / 100.0f;
            return true;
        case PrefTag::CarPaintBlend:
            s.paint_blend = static_cast<float>(std::clamp(v, 0, 100)) / 100.0f;
            return true;
        case PrefTag::CarPatternScale:
            s.pattern_scale_percent = limited<std::uint8_t>(v, 20, 250);
            return true;
        case PrefTag::CarLowerBand:
            s.lower_band_percent = limited<std::uint8_t>(v, 0, 60);
            return true;
        case PrefTag::CarFrontFenderReach:
            s.front_fender_reach_cm = limited<std::uint8_t>(v, 20, 120);
            return true;
        case PrefTag::CarRearFenderReach:
            s.rear_fender_reach_cm = limited<std::uint8_t>(v, 20, 120);
            return true;
        case PrefTag::CarFenderFade:
            s.fender_fade_percent = limited<std::uint8_t>(v, 0, 100);
            return true;
        case PrefTag::CarUpperBand:
            s.upper_band_percent = limited<std::uint8_t>(v, 0, 60);
            return true;
        case PrefTag::CarPinstripeWidth:
            s.pinstripe_mm = limited<std::uint8_t>(v, 1, 40);
            return true;
        case PrefTag::CarRaceNumber:
            s.race_number = limited<std::uint32_t>(v, 0, 99);
            return true;
        case PrefTag::CarDecal:
            if (pref.decal_index >= s.decals.size()) return false;
            return store_decal_number(s.decals[pref.decal_index], pref.decal_row, v);
        default:
            return false;
    }
}

CarDecal new_decal() {
    CarDecal d;
    d.size_permille = 300;
    d.stretch_across_percent = 100;
    d.stretch_up_percent = 100;
    d.frame_size_percent = 100;
    return d;
}

bool edit_decals(std::vector<CarDecal>& decals, ::client::menu::neighbours::DecalEdit edit) {
    using Kind = ::client::menu::neighbours::DecalEdit::Kind;
    const std::size_t i = edit.decal;
    const bool valid = i < decals.size();
    switch (edit.kind) {
        case Kind::Add:
            if (decals.size() >= ::client::menu::MAX_DECALS) return false;
            decals.push_back(new_decal());
            return true;
        case Kind::Copy: {
            if (!valid || decals.size() >= ::client::menu::MAX_DECALS) return false;
            CarDecal copy = decals[i];
            copy.along_permille = static_cast<std::int16_t>(
                std::min<std::int32_t>(copy.along_permille + COPY_NUDGE_PERMILLE, 500));
            decals.insert(decals.begin() + static_cast<std::ptrdiff_t>(i) + 1, copy);
            return true;
        }
        case Kind::Delete:
            if (!valid) return false;
            decals.erase(decals.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        case Kind::Earlier:
            if (!valid || i == 0) return false;
            std::swap(decals[i - 1], decals[i]);
            return true;
        case Kind::Later:
            if (i + 1 >= decals.size()) return false;
            std::swap(decals[i], decals[i + 1]);
            return true;
    }
    return false;
}

std::uint64_t LookRandom::step() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ull;
}

float LookRandom::draw() {
    return static_cast<float>(step() >> 11) * 0x1p-53f;
}

std::uint64_t random_look_seed(double clock_s, std::uint64_t unix_seconds) {
    const auto clock_bits = std::bit_cast<std::uint32_t>(static_cast<float>(clock_s));
    return (static_cast<std::uint64_t>(clock_bits) << 17) ^ unix_seconds;
}

Rgb hsv_colour(float h, float s, float v) {
    const float c = s * v;
    const float h6 = 6.0f * fraction(h);
    const int sector = static_cast<int>(std::floor(h6));
    const float x = c * (1.0f - std::fabs(std::fmod(h6, 2.0f) - 1.0f));
    const float m = v - c;
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    switch (sector) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    const auto byte = [m](float channel) {
        const float scaled = std::round((channel + m) * 255.0f);
        return static_cast<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
    };
    return Rgb{byte(r), byte(g), byte(b)};
}

std::array<Rgb, 6> random_palette(LookRandom& draws) {
    std::array<float, 12> u{};
    for (float& d : u) d = draws.draw();
    const float h1 = u[0];
    const float h2 = fraction(u[0] + 0.33f + 0.34f * u[1]);
    return {
        hsv_colour(h1, 0.55f + 0.45f * u[2], 0.55f + 0.45f * u[3]),
        hsv_colour(h2, 0.6f + 0.4f * u[4], 0.7f + 0.3f * u[5]),
        hsv_colour(h1, 0.2f * u[6], 0.08f + 0.1f * u[7]),
        hsv_colour(h1, 0.1f * u[8], 0.85f + 0.15f * u[9]),
        hsv_colour(h2, 0.8f, 1.0f),
        hsv_colour(h1, 0.1f * u[10], 0.06f + 0.08f * u[11]),
    };
}

std::uint32_t random_decal_count(float draw) {
    return std::min(static_cast<std::uint32_t>(std::floor(5.0f * draw)), MOST_RANDOM_DECALS);
}

void randomize_look(GameSettings& s, LookRandom& draws) {
    const std::array<Rgb, 6> palette = random_palette(draws);
    const std::uint32_t count = random_decal_count(draws.draw());
    s.decals.assign(count, new_decal());

    std::vector<Pref> items = car_look_prefs();
    for (std::uint16_t d = 0; d < count; ++d)
        for (const DecalRow row : DRAWN_DECAL_ROWS) items.push_back(Pref::car_decal(d, row));

    for (const Pref& item : items) {
        const float u = draws.draw();
        if (!::client::menu::colour_pref(item)) {
            (void)settings::prefs::step_pref(s, item, static_cast<std::int32_t>(std::floor(64.0f * u)), true);
            continue;
        }
        std::size_t pick = 3;
        if (const auto fixed = fixed_colour(item.tag))
            pick = *fixed;
        else if (u < 0.4f)
            pick = 0;
        else if (u < 0.75f)
            pick = 1;
        else if (u < 0.9f)
            pick = 2;
        s.set_colour(item, palette[pick]);
    }

    if (s.flag == "none") {
        const auto& countries = game::wire::style::COUNTRIES;
        const auto index = std::min<std::size_t>(static_cast<std::size_t>(std::floor(143.0f * draws.draw())),
                                                 countries.size() - 1);
        s.flag = std::string(countries[index].code);
    }
}

}  // namespace client::input::menu
