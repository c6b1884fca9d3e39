// The car look of the settings and the shared car style: the same fields
// under the same keys, but for the paint angle, spacing and blend (floats
// here, whole numbers there) and the race number (wider here).

#include <algorithm>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "client/paint/flags/flags.hpp"
#include "client/settings/game_settings.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace client::settings {
namespace {

// Calls both(record field, style field) for every look field the two keep
// alike.
template <class Record, class Style, class Both>
void alike_look_fields(Record& r, Style& s, Both&& both) {
    both(r.body_color, s.body_color);
    both(r.body_color_2, s.body_color_2);
    both(r.body_color_3, s.body_color_3);
    both(r.body_color_4, s.body_color_4);
    both(r.paint_finish, s.paint_finish);
    both(r.shift_color, s.shift_color);
    both(r.pattern, s.pattern);
    both(r.pattern_color, s.pattern_color);
    both(r.pattern_scale_percent, s.pattern_scale_percent);
    both(r.lower_band_percent, s.lower_band_percent);
    both(r.lower_band_color, s.lower_band_color);
    both(r.spoiler_color, s.spoiler_color);
    both(r.spoiler_mount_color, s.spoiler_mount_color);
    both(r.intake_ring_color, s.intake_ring_color);
    both(r.intake_inner_color, s.intake_inner_color);
    both(r.fender_color, s.fender_color);
    both(r.steering_wheel_color, s.steering_wheel_color);
    both(r.front_fender_reach_cm, s.front_fender_reach_cm);
    both(r.rear_fender_reach_cm, s.rear_fender_reach_cm);
    both(r.fender_fade_percent, s.fender_fade_percent);
    both(r.fender_finish, s.fender_finish);
    both(r.spoiler_finish, s.spoiler_finish);
    both(r.tach_colors, s.tach_colors);
    both(r.upper_band_percent, s.upper_band_percent);
    both(r.upper_band_color, s.upper_band_color);
    both(r.pinstripe_color, s.pinstripe_color);
    both(r.pinstripe_mm, s.pinstripe_mm);
    both(r.decals, s.decals);
    both(r.underglow_color, s.underglow_color);
    both(r.underglow_style, s.underglow_style);
    both(r.underglow_tubes, s.underglow_tubes);
    both(r.car_flag, s.car_flag);
    both(r.flag_side, s.flag_side);
    both(r.flag_right, s.flag_right);
    both(r.flag_left, s.flag_left);
    both(r.flag_mast_color, s.flag_mast_color);
    both(r.helmet_color, s.helmet_color);
    both(r.visor_color, s.visor_color);
    both(r.spring_color, s.spring_color);
    both(r.spring_gradient, s.spring_gradient);
    both(r.strut_color, s.strut_color);
    both(r.link_color, s.link_color);
    both(r.rim_color, s.rim_color);
    both(r.rim_finish, s.rim_finish);
    both(r.rim_style, s.rim_style);
    both(r.nut_color, s.nut_color);
    both(r.tyre_color, s.tyre_color);
    both(r.tyre_tread, s.tyre_tread);
    both(r.tyre_wall, s.tyre_wall);
    both(r.tyre_wall_color, s.tyre_wall_color);
    both(r.tyre_brand, s.tyre_brand);
    both(r.digit_color, s.digit_color);
}

// A share (1.0 = 100 percent) as whole percent, rounded half away from zero.
std::uint8_t whole_percent(float share) {
    const std::int64_t percent =
        common::saturating_cast<std::int64_t>(std::round(static_cast<double>(share) * 100.0));
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(percent, 0, 255));
}

// Whole degrees, rounded half away from zero, then into 0..359.
std::uint16_t whole_degrees(float angle) {
    const std::int64_t degrees =
        common::saturating_cast<std::int64_t>(std::round(static_cast<double>(angle)));
    return static_cast<std::uint16_t>(((degrees % 360) + 360) % 360);
}

// The colour field a colour preference names; null for a decal slot past
// the end of the list.
template <class Settings>
auto* colour_slot(Settings& s, Pref pref) {
    using Slot = std::conditional_t<std::is_const_v<Settings>, const Color, Color>;
    switch (pref.tag) {
        case PrefTag::CarBodyColor:
            return static_cast<Slot*>(&s.body_color);
        case PrefTag::CarBodyColor2:
            return static_cast<Slot*>(&s.body_color_2);
        case PrefTag::CarBodyColor3:
            return static_cast<Slot*>(&s.body_color_3);
        case PrefTag::CarBodyColor4:
            return static_cast<Slot*>(&s.body_color_4);
        case PrefTag::CarShiftColor:
            return static_cast<Slot*>(&s.shift_color);
        case PrefTag::CarPatternColor:
            return static_cast<Slot*>(&s.pattern_color);
        case PrefTag::CarLowerBandColor:
            return static_cast<Slot*>(&s.lower_band_color);
        case PrefTag::CarSpoilerColor:
            return static_cast<Slot*>(&s.spoiler_color);
        case PrefTag::CarSpoilerMountColor:
            return static_cast<Slot*>(&s.spoiler_mount_color);
        case PrefTag::CarIntakeRingColor:
            return static_cast<Slot*>(&s.intake_ring_color);
        case PrefTag::CarIntakeInnerColor:
            return static_cast<Slot*>(&s.intake_inner_color);
        case PrefTag::CarFenderColor:
            return static_cast<Slot*>(&s.fender_color);
        case PrefTag::CarTachLow:
            return static_cast<Slot*>(&s.tach_colors[0]);
        case PrefTag::CarTachMid:
            return static_cast<Slot*>(&s.tach_colors[1]);
        case PrefTag::CarTachRedline:
            return static_cast<Slot*>(&s.tach_colors[2]);
        case PrefTag::CarUpperBandColor:
            return static_cast<Slot*>(&s.upper_band_color);
        case PrefTag::CarPinstripe:
            return static_cast<Slot*>(&s.pinstripe_color);
        case PrefTag::CarUnderglow:
            return static_cast<Slot*>(&s.underglow_color);
        case PrefTag::CarFlagMast:
            return static_cast<Slot*>(&s.flag_mast_color);
        case PrefTag::CarHelmet:
            return static_cast<Slot*>(&s.helmet_color);
        case PrefTag::CarVisor:
            return static_cast<Slot*>(&s.visor_color);
        case PrefTag::CarSpring:
            return static_cast<Slot*>(&s.spring_color);
        case PrefTag::CarSpringGradient:
            return static_cast<Slot*>(&s.spring_gradient);
        case PrefTag::CarStruts:
            return static_cast<Slot*>(&s.strut_color);
        case PrefTag::CarLinks:
            return static_cast<Slot*>(&s.link_color);
        case PrefTag::CarRims:
            return static_cast<Slot*>(&s.rim_color);
        case PrefTag::CarNuts:
            return static_cast<Slot*>(&s.nut_color);
        case PrefTag::CarTyres:
            return static_cast<Slot*>(&s.tyre_color);
        case PrefTag::CarTyreWallColor:
            return static_cast<Slot*>(&s.tyre_wall_color);
        case PrefTag::CarDigits:
            return static_cast<Slot*>(&s.digit_color);
        case PrefTag::CarDecal:
            if (pref.decal_row == DecalRow::Color || pref.decal_row == DecalRow::Accent) {
                if (pref.decal_index >= s.decals.size()) return static_cast<Slot*>(nullptr);
                auto& decal = s.decals[pref.decal_index];
                return static_cast<Slot*>(pref.decal_row == DecalRow::Color ? &decal.color : &decal.accent);
            }
            break;
        default:
            break;
    }
    // Only program code picks the preference: a broken caller, not the player.
    common::panic(fmt::format("{} is not one of the driver's colours", debug_text(pref)));
}

}  // namespace

CarStyle GameSettings::car_style() const {
    CarStyle style;
    alike_look_fields(*this, style, [](const auto& from, auto& to) { to = from; });
    style.paint_angle_degrees = whole_degrees(paint_angle);
    style.paint_spacing_percent = whole_percent(paint_spacing);
    style.paint_blend_percent = whole_percent(paint_blend);
    if (race_number)
        style.race_number = static_cast<std::uint8_t>(std::min<std::uint32_t>(*race_number, 255));
    return style;
}

void GameSettings::set_car_style(const CarStyle& style) {
    alike_look_fields(*this, style, [](auto& to, const auto& from) { to = from; });
    paint_angle = static_cast<float>(style.paint_angle_degrees);
    paint_spacing = static_cast<float>(style.paint_spacing_percent) / 100.0f;
    paint_blend = static_cast<float>(style.paint_blend_percent) / 100.0f;
    race_number.reset();
    if (style.race_number) race_number = *style.race_number;
}

Color GameSettings::colour(Pref pref) const {
    const Color* slot = colour_slot(*this, pref);
    return slot == nullptr ? Color{} : *slot;
}

void GameSettings::set_colour(Pref pref, Color colour) {
    Color* slot = colour_slot(*this, pref);
    if (slot != nullptr) *slot = colour;
}

std::string badged(std::string_view flag, std::string_view name) {
    // A flag that is no country code ("fr", "none", a fun flag, a server's
    // odd text) has no emoji; the name stands alone.
    const std::optional<std::string> emoji = client::paint::flags::emoji(flag);
    if (!emoji) return std::string(name);
    return fmt::format("{} {}", *emoji, name);
}

common::OwnText shown_badge(std::string_view flag, const common::OwnText& name) {
    const std::optional<std::string> emoji = client::paint::flags::emoji(flag);
    if (!emoji) return name;
    // The emoji is made of the code's regional letters alone.
    return common::OwnText::format("{} {}", common::ShownText::cut(*emoji), name);
}

}  // namespace client::settings
