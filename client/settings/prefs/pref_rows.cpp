#include "client/settings/prefs/pref_rows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "client/settings/graphics_tier.hpp"
#include "client/settings/prefs/step_rules.hpp"
#include "client/settings/prefs/value_labels.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/wire/style/decal_tables.hpp"
#include "game/wire/style/logos.hpp"
#include "game/wire/style/percent_text.hpp"
#include "game/wire/style/style_tables.hpp"
#include "game/wire/style/tire_makers.hpp"

namespace client::settings::prefs {
namespace {

namespace style = game::wire::style;
using T = PrefTag;

// ---- the rows by kind ----

struct NumberRow {
    float GameSettings::*field;
    double step;
    double min;
    double max;
    bool always_wraps = false;
};

std::optional<NumberRow> number_row(PrefTag tag) {
    using S = GameSettings;
    switch (tag) {
        case T::RetroTv:
            return NumberRow{&S::retro_tv, 0.05, 0, 1};
        case T::TvCurve:
            return NumberRow{&S::tv_curve, 0.05, 0, 1};
        case T::TvScanlines:
            return NumberRow{&S::tv_scanlines, 0.05, 0, 1};
        case T::TvGrille:
            return NumberRow{&S::tv_grille, 0.05, 0, 1};
        case T::TvGlow:
            return NumberRow{&S::tv_glow, 0.05, 0, 1};
        case T::TvFringe:
            return NumberRow{&S::tv_fringe, 0.05, 0, 1};
        case T::TvVignette:
            return NumberRow{&S::tv_vignette, 0.05, 0, 1};
        case T::TvVignetteSize:
            return NumberRow{&S::tv_vignette_size, 0.05, 0, 1};
        case T::TvBlack:
            return NumberRow{&S::tv_black, 0.05, 0, 1};
        case T::TvRoll:
            return NumberRow{&S::tv_roll, 0.05, 0, 1};
        case T::TvLines:
            return NumberRow{&S::tv_lines, 20, 200, 800};
        case T::Fov:
            return NumberRow{&S::fov_degrees, 1, 60, 110};
        case T::HudScale:
            return NumberRow{&S::hud_scale, 0.05, 0.6, 2.0};
        case T::MasterVolume:
            return NumberRow{&S::master_volume, 0.05, 0, 2};
        case T::EngineVolume:
            return NumberRow{&S::engine_volume, 0.05, 0, 1};
        case T::MusicVolume:
            return NumberRow{&S::music_volume, 0.05, 0, 1};
        case T::AmbienceVolume:
            return NumberRow{&S::ambience_volume, 0.05, 0, 1};
        case T::VoiceVolume:
            return NumberRow{&S::voice_volume, 0.05, 0, 1};
        case T::SteerWindUp:
            return NumberRow{&S::steer_wind_up_secs, 0.01, 0.1, 0.6};
        case T::SteerReturn:
            return NumberRow{&S::steer_return_secs, 0.01, 0.02, 1};
        case T::StickSteer:
            return NumberRow{&S::stick_steer_secs, 0.01, 0, 0.5};
        case T::SpeedSteer:
            return NumberRow{&S::speed_steer, 0.05, 0, 1};
        case T::WheelSpeedSteer:
            return NumberRow{&S::wheel_speed_steer, 0.05, 0, 1};
        case T::StickLinear:
            return NumberRow{&S::stick_linear, 0.05, 0, 1};
        case T::HandbrakeStrength:
            return NumberRow{&S::handbrake_strength, 0.05, 0, 1};
        case T::Vibration:
            return NumberRow{&S::vibration, 0.05, 0, 1};
        case T::HalfSteerSpeed:
            return NumberRow{&S::half_steer_speed, 2.5, 5, 100};
        case T::TopSpeedSteer:
            return NumberRow{&S::top_speed_steer, 0.05, 0.05, 1};
        case T::PedalRamp:
            return NumberRow{&S::pedal_ramp, 0.01, 0, 1};
        case T::HalfHandbrake:
            return NumberRow{&S::half_handbrake, 0.05, 0, 1};
        case T::Deadzone:
            return NumberRow{&S::gamepad_deadzone, 0.01, 0, 0.4};
        case T::WheelLock:
            return NumberRow{&S::wheel_lock, 0.05, 0.1, 1};
        case T::WheelDeadzone:
            return NumberRow{&S::wheel_deadzone, 0.01, 0, 0.1};
        case T::PedalDeadzone:
            return NumberRow{&S::pedal_deadzone, 0.01, 0, 0.3};
        // The angle goes round a circle whatever the key.
        case T::CarPaintAngle:
            return NumberRow{&S::paint_angle, 15, 0, 345, true};
        case T::CarPaintSpacing:
            return NumberRow{&S::paint_spacing, 0.05, 0.05, 1};
        case T::CarPaintBlend:
            return NumberRow{&S::paint_blend, 0.1, 0, 1};
        default:
            return std::nullopt;
    }
}

bool GameSettings::*bool_row(PrefTag tag) {
    using S = GameSettings;
    switch (tag) {
        case T::PrettyMode:
            return &S::pretty_mode;
        case T::Shadows:
            return &S::shadows;
        case T::ShowGhost:
            return &S::show_ghost;
        case T::CameraShake:
            return &S::camera_shake;
        case T::IdleCamera:
            return &S::idle_camera;
        case T::Borderless:
            return &S::borderless;
        case T::MusicFx:
            return &S::music_fx;
        case T::MuteInBackground:
            return &S::mute_in_background;
        case T::AutoClutch:
            return &S::auto_clutch;
        case T::CarUnderglowTubes:
            return &S::underglow_tubes;
        default:
            return nullptr;
    }
}

constexpr std::array<std::string_view, 6> RACE_AGAINST = {"own",    "author", "gold",
                                                          "silver", "bronze", "record"};
constexpr std::array<std::string_view, 3> ANTI_ALIASING = {"off", "fxaa", "fxaa_high"};
constexpr std::array<std::string_view, 2> SPEED_UNITS = {"kmh", "mph"};
constexpr std::array<std::string_view, 4> CAMERAS = {"chase", "hood", "far", "top"};
constexpr std::array<std::string_view, 3> VSYNC = {"off", "on", "adaptive"};
constexpr std::array<std::string_view, 3> CHAT = {"always", "when not racing", "off"};

struct ListRow {
    std::string GameSettings::*field;
    std::span<const std::string_view> list;
    std::int32_t unknown = 0;  // the position of a text not in the list
};

std::optional<ListRow> list_row(PrefTag tag) {
    using S = GameSettings;
    switch (tag) {
        case T::RaceAgainst:
            return ListRow{&S::race_against, RACE_AGAINST};
        case T::AntiAliasing:
            return ListRow{&S::fxaa, ANTI_ALIASING};
        case T::SpeedUnit:
            return ListRow{&S::speed_unit, SPEED_UNITS};
        case T::Camera:
            return ListRow{&S::camera, CAMERAS};
        case T::Vsync:
            return ListRow{&S::vsync, VSYNC};
        case T::CarPaintFinish:
            return ListRow{&S::paint_finish, style::PAINT_FINISHES};
        case T::CarPattern:
            return ListRow{&S::pattern, style::PAINT_PATTERNS};
        case T::CarFenderFinish:
            return ListRow{&S::fender_finish, style::TRIM_FINISHES};
        case T::CarSpoilerFinish:
            return ListRow{&S::spoiler_finish, style::TRIM_FINISHES};
        case T::CarUnderglowStyle:
            return ListRow{&S::underglow_style, style::UNDERGLOW_STYLES};
        case T::CarFlag:
            return ListRow{&S::car_flag, style::CAR_FLAG_SIZES};
        case T::CarFlagSide:
            return ListRow{&S::flag_side, style::FLAG_SIDES};
        case T::CarRimFinish:
            return ListRow{&S::rim_finish, style::RIM_FINISHES};
        case T::CarRimStyle:
            return ListRow{&S::rim_style, style::RIM_STYLES};
        case T::CarTread:
            return ListRow{&S::tyre_tread, style::TIRE_TREADS};
        case T::CarTyreWall:
            return ListRow{&S::tyre_wall, style::TIRE_SIDEWALLS};
        // An unknown chat choice reads as the middle one.
        case T::Chat:
            return ListRow{&S::chat_shown, CHAT, 1};
        default:
            return std::nullopt;
    }
}

struct ByteRow {
    std::uint8_t GameSettings::*field;
    std::uint8_t step;
    std::uint8_t min;
    std::uint8_t max;
};

std::optional<ByteRow> byte_row(PrefTag tag) {
    using S = GameSettings;
    switch (tag) {
        case T::CarPatternScale:
            return ByteRow{&S::pattern_scale_percent, 10, 20, 250};
        case T::CarLowerBand:
            return ByteRow{&S::lower_band_percent, 5, 0, 60};
        case T::CarUpperBand:
            return ByteRow{&S::upper_band_percent, 5, 0, 60};
        case T::CarFrontFenderReach:
            return ByteRow{&S::front_fender_reach_cm, 5, 20, 120};
        case T::CarRearFenderReach:
            return ByteRow{&S::rear_fender_reach_cm, 5, 20, 120};
        case T::CarFenderFade:
            return ByteRow{&S::fender_fade_percent, 5, 0, 100};
        case T::CarPinstripeWidth:
            return ByteRow{&S::pinstripe_mm, 1, 1, 40};
        default:
            return std::nullopt;
    }
}

// The word a colour row shows for the absent colour; none for a row that
// holds no colour.
std::optional<std::string_view> absent_colour_word(Pref pref) {
    switch (pref.tag) {
        case T::CarBodyColor:
        case T::CarShiftColor:
            return "auto";
        case T::CarBodyColor2:
        case T::CarBodyColor3:
        case T::CarBodyColor4:
        case T::CarPinstripe:
        case T::CarUnderglow:
        case T::CarSpringGradient:
            return "off";
        case T::CarPatternColor:
            return "black";
        case T::CarLowerBandColor:
        case T::CarUpperBandColor:
            return "carbon";
        case T::CarSpoilerColor:
        case T::CarIntakeRingColor:
        case T::CarIntakeInnerColor:
        case T::CarFenderColor:
        case T::CarSpring:
            return "body";
        case T::CarSpoilerMountColor:
            return "spoiler";
        case T::CarFlagMast:
            return "steel";
        case T::CarNuts:
            return "rim";
        case T::CarTachLow:
        case T::CarTachMid:
        case T::CarTachRedline:
        case T::CarHelmet:
        case T::CarVisor:
        case T::CarStruts:
        case T::CarLinks:
        case T::CarRims:
        case T::CarTyres:
        case T::CarTyreWallColor:
        case T::CarDigits:
            return "stock";
        case T::CarDecal:
            if (pref.decal_row == DecalRow::Color || pref.decal_row == DecalRow::Accent) return "stock";
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// ---- the lists of the special rules ----

constexpr std::array<Resolution, 11> RESOLUTIONS = {{
    {1280, 720},
    {1366, 768},
    {1600, 900},
    {1920, 1080},
    {1920, 1200},
    {2560, 1080},
    {2560, 1440},
    {3440, 1440},
    {3840, 1600},
    {3840, 2160},
    {5120, 1440},
}};
constexpr std::array<std::uint32_t, 13> FRAME_CAPS = {0,   30,  60,  72,  90,  100, 120,
                                                      144, 165, 180, 240, 300, 360};
constexpr std::array<std::uint32_t, 8> CARS_SHOWN = {2, 3, 4, 5, 6, 8, 10, 12};

constexpr std::int32_t SHAPE_COUNT = style::LOGO_SHAPE;  // the named shapes before "logo"
constexpr std::int32_t LOGO_COUNT = static_cast<std::int32_t>(style::LOGOS.size());

// The start of a sorted list's step: the first entry not smaller than the
// stored value (the last when every one is smaller); from there when it is
// the value itself or the step goes left, else from the entry before it, so
// that a value between two entries steps to its neighbours on both sides.
template <class List, class V, class Less>
std::int32_t sorted_list_start(const List& list, const V& value, std::int32_t steps, Less less) {
    std::int32_t found = static_cast<std::int32_t>(list.size()) - 1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!less(list[i], value)) {
            found = static_cast<std::int32_t>(i);
            break;
        }
    if (list[static_cast<std::size_t>(found)] == value || steps < 0) return found;
    return std::max(found - 1, 0);
}

bool smaller_resolution(const Resolution& a, const Resolution& b) {
    return a.width != b.width ? a.width < b.width : a.height < b.height;
}

std::int32_t tyre_brand_position(const std::optional<std::uint16_t>& brand) {
    if (!brand) return 0;
    for (std::size_t i = 0; i < style::TIRE_MAKERS.size(); ++i)
        if (style::tyre_brand_logo(style::TIRE_MAKERS[i]) == brand) return static_cast<std::int32_t>(i) + 1;
    return 0;
}

std::uint16_t maker_logo(std::size_t maker) {
    const auto logo = style::tyre_brand_logo(style::TIRE_MAKERS[maker]);
    if (!logo) common::panic("every tyre maker is in the logo library");
    return *logo;
}

std::string card_label(const CardChoices& cards, std::string_view stored) {
    // The caller's labels name a card that has gone by the card the
    // automatic choice picks, without the "auto" wording.
    if (cards.label) return cards.label(stored);
    const bool offered = std::find(cards.choices.begin(), cards.choices.end(), stored) != cards.choices.end();
    return std::string(offered ? stored : std::string_view("auto"));
}

// ---- the graphics row ----

std::string graphics_value(const GameSettings& s) {
    if (s.graphics_auto) {
        const auto tier = machine_tier(s.graphics_tier);
        if (!tier) return "picked for you";
        return fmt::format("{} (picked for you)", tier_name(*tier));
    }
    return std::string(tier_name(matching_tier(s)));
}

void step_graphics(GameSettings& s, std::int32_t steps, bool wrap) {
    std::int32_t position = 0;
    if (!s.graphics_auto) {
        const TierMatch match = matching_tier(s);
        // A combination of the player's own goes back to the computer's pick.
        if (match == TierMatch::custom) {
            follow_computer(s);
            return;
        }
        position = static_cast<std::int32_t>(match) + 1;
    }
    const std::int32_t next = step_index(position, 4, steps, wrap);
    if (next == 0) {
        follow_computer(s);
        return;
    }
    s.graphics_auto = false;
    apply_tier_preset(s, static_cast<Tier>(next - 1));
}

// ---- decal rows ----

std::string decal_value(const CarDecal& d, DecalRow row) {
    switch (row) {
        case DecalRow::Shape:
            if (d.shape == style::LOGO_SHAPE)
                return fmt::format("logo {}", d.logo < LOGO_COUNT ? style::LOGOS[d.logo].name
                                                                  : std::string_view("unknown logo"));
            if (d.shape < SHAPE_COUNT) return std::string(style::DECAL_SHAPES[d.shape]);
            return "unknown";
        case DecalRow::Projection:
            return std::string(d.projection < style::DECAL_PROJECTIONS.size()
                                   ? style::DECAL_PROJECTIONS[d.projection]
                                   : std::string_view("unknown"));
        case DecalRow::Along:
            return style::percent_text(d.along_permille) + " percent";
        case DecalRow::Up:
            return style::percent_text(d.up_permille) + " percent";
        case DecalRow::Across:
            return style::percent_text(d.across_permille) + " percent";
        case DecalRow::Size:
            return style::percent_text(d.size_permille) + " percent";
        case DecalRow::StretchAcross:
            return fmt::format("{} percent", d.stretch_across_percent);
        case DecalRow::StretchUp:
            return fmt::format("{} percent", d.stretch_up_percent);
        case DecalRow::Angle:
            return fmt::format("{} degrees", d.angle_degrees);
        case DecalRow::Color:
            return colour_label(d.color, "stock");
        case DecalRow::Font:
            return std::string(d.font < style::DECAL_FONTS.size() ? style::DECAL_FONTS[d.font].label
                                                                  : std::string_view("unknown font"));
        case DecalRow::Frame:
            return std::string(d.frame < style::DECAL_FRAMES.size() ? style::DECAL_FRAMES[d.frame]
                                                                    : std::string_view("unknown"));
        case DecalRow::Accent:
            return colour_label(d.accent, "stock");
        case DecalRow::FrameSize:
            return fmt::format("{} percent", d.frame_size_percent);
    }
    return "unknown";
}

template <class N>
void step_permille_field(N& field, std::int32_t min, std::int32_t max, std::int32_t steps, bool wrap) {
    field = static_cast<N>(step_permille(field, min, max, steps, wrap));
}

void step_decal(CarDecal& d, DecalRow row, std::int32_t steps, bool wrap) {
    switch (row) {
        case DecalRow::Shape: {
            const std::int32_t position = d.shape < SHAPE_COUNT          ? d.shape
                                          : d.shape == style::LOGO_SHAPE ? SHAPE_COUNT + d.logo
                                                                         : 0;
            const std::int32_t next = step_index(position, SHAPE_COUNT + LOGO_COUNT, steps, wrap);
            if (next < SHAPE_COUNT) {
                d.shape = static_cast<std::uint8_t>(next);
                d.logo = 0;
            } else {
                d.shape = style::LOGO_SHAPE;
                d.logo = static_cast<std::uint16_t>(next - SHAPE_COUNT);
            }
            return;
        }
        case DecalRow::Projection:
            d.projection = static_cast<std::uint8_t>(step_index(d.projection, 6, steps, wrap));
            return;
        case DecalRow::Along:
            return step_permille_field(d.along_permille, -500, 500, steps, wrap);
        case DecalRow::Up:
            return step_permille_field(d.up_permille, -500, 500, steps, wrap);
        case DecalRow::Across:
            return step_permille_field(d.across_permille, -500, 500, steps, wrap);
        case DecalRow::Size:
            return step_permille_field(d.size_permille, 20, 1000, steps, wrap);
        case DecalRow::StretchAcross:
            d.stretch_across_percent = step_u8(d.stretch_across_percent, 5, 10, 250, steps, wrap);
            return;
        case DecalRow::StretchUp:
            d.stretch_up_percent = step_u8(d.stretch_up_percent, 5, 10, 250, steps, wrap);
            return;
        case DecalRow::Angle: {
            const float angle = step_number(static_cast<float>(d.angle_degrees), 5, 0, 355, steps, true);
            d.angle_degrees = static_cast<std::uint16_t>(std::clamp<std::int64_t>(
                common::saturating_cast<std::int64_t>(std::round(static_cast<double>(angle))), 0, 65535));
            return;
        }
        case DecalRow::Color:
            d.color = step_colour(d.color, steps, wrap);
            return;
        case DecalRow::Font:
            d.font = static_cast<std::uint8_t>(step_index(d.font, 17, steps, wrap));
            return;
        case DecalRow::Frame:
            d.frame = static_cast<std::uint8_t>(step_index(d.frame, 5, steps, wrap));
            return;
        case DecalRow::Accent:
            d.accent = step_colour(d.accent, steps, wrap);
            return;
        case DecalRow::FrameSize:
            d.frame_size_percent = step_u8(d.frame_size_percent, 5, 25, 250, steps, wrap);
            return;
    }
}

// ---- every other row ----

std::string number_value(PrefTag tag, float v, const GameSettings& s) {
    switch (tag) {
        case T::RetroTv:
            return v <= 0.0f ? "off" : percent(v);
        case T::TvLines:
            return fmt::format("{}", common::saturating_cast<std::int64_t>(std::round(v)));
        case T::Fov:
        case T::CarPaintAngle:
            return degrees_label(v);
        case T::SteerWindUp:
            return steer_feel_label(v);
        case T::SteerReturn:
            return seconds_label(v);
        case T::StickSteer:
            return v <= 0.0f ? "follows the stick" : seconds_label(v);
        case T::PedalRamp:
            return v <= 0.0f ? "straight down" : seconds_label(v);
        case T::HalfSteerSpeed: {
            const bool mph = s.speed_unit == "mph";
            const double shown = static_cast<double>(v) * (mph ? 3600.0 / 1609.344 : 3.6);
            return fmt::format("{} {}", common::saturating_cast<std::int64_t>(std::round(shown)),
                               mph ? "mph" : "km/h");
        }
        case T::TopSpeedSteer:
            return percent(v) + " of the lock";
        case T::HalfHandbrake:
            return percent(v) + " of the strength";
        case T::WheelLock:
            return percent(v) + " of the turn";
        case T::CarPaintBlend:
            return v <= 0.0f ? "hard edges" : percent(v);
        default:
            return percent(v);
    }
}

std::string byte_value(PrefTag tag, std::uint8_t v) {
    switch (tag) {
        case T::CarLowerBand:
        case T::CarUpperBand:
            return band_label(v);
        case T::CarFrontFenderReach:
        case T::CarRearFenderReach:
            return fmt::format("{} cm", v);
        case T::CarFenderFade:
            return v == 0 ? "hard edge" : fmt::format("{} percent", v);
        case T::CarPinstripeWidth:
            return fmt::format("{} mm", v);
        default:
            return fmt::format("{} percent", v);
    }
}

std::string list_value(PrefTag tag, const std::string& stored) {
    switch (tag) {
        case T::RaceAgainst:
            return std::string(race_against_label(stored));
        case T::AntiAliasing:
            if (stored == "off") return "off";
            return stored == "fxaa_high" ? "fxaa high" : "fxaa";
        case T::SpeedUnit:
            return stored == "mph" ? "mph" : "km/h";
        case T::Camera:
            return std::string(camera_label(stored));
        default:
            return stored;
    }
}

const CarDecal* decal_of(const GameSettings& s, Pref pref) {
    return pref.decal_index < s.decals.size() ? &s.decals[pref.decal_index] : nullptr;
}

// The row's field changed without looking at the text.
void step_field(GameSettings& s, Pref pref, std::int32_t steps, bool wrap, const CardChoices& cards) {
    const PrefTag tag = pref.tag;
    if (const auto row = number_row(tag)) {
        float& v = s.*(row->field);
        v = step_number(v, row->step, row->min, row->max, steps, wrap || row->always_wraps);
        return;
    }
    if (bool GameSettings::*field = bool_row(tag)) {
        if (steps % 2 != 0) s.*field = !(s.*field);
        return;
    }
    if (const auto row = list_row(tag)) {
        std::string& text = s.*(row->field);
        text = step_list(row->list, text, steps, wrap, row->unknown);
        return;
    }
    if (const auto row = byte_row(tag)) {
        std::uint8_t& v = s.*(row->field);
        v = step_u8(v, row->step, row->min, row->max, steps, wrap);
        return;
    }
    if (absent_colour_word(pref)) {
        s.set_colour(pref, step_colour(s.colour(pref), steps, wrap));
        return;
    }
    switch (tag) {
        case T::Graphics:
            return step_graphics(s, steps, wrap);
        case T::Resolution: {
            const std::int32_t start =
                sorted_list_start(RESOLUTIONS, s.resolution, steps, smaller_resolution);
            s.resolution = RESOLUTIONS[static_cast<std::size_t>(
                step_index(start, static_cast<std::int32_t>(RESOLUTIONS.size()), steps, wrap))];
            return;
        }
        case T::FpsCap: {
            const std::int32_t start = sorted_list_start(
                FRAME_CAPS, s.fps_cap, steps, [](std::uint32_t a, std::uint32_t b) { return a < b; });
            s.fps_cap = FRAME_CAPS[static_cast<std::size_t>(
                step_index(start, static_cast<std::int32_t>(FRAME_CAPS.size()), steps, wrap))];
            return;
        }
        case T::GraphicsCard: {
            std::vector<std::string_view> list(cards.choices.begin(), cards.choices.end());
            if (list.empty()) list.push_back("auto");
            const auto found = std::find(list.begin(), list.end(), s.graphics_card);
            // A card no longer offered counts as "auto", wherever that stands.
            const auto automatic = std::find(list.begin(), list.end(), std::string_view("auto"));
            const std::int32_t position =
                static_cast<std::int32_t>((found != list.end()       ? found
                                           : automatic != list.end() ? automatic
                                                                     : list.begin()) -
                                          list.begin());
            s.graphics_card = std::string(list[static_cast<std::size_t>(
                step_index(position, static_cast<std::int32_t>(list.size()), steps, wrap))]);
            return;
        }
        case T::CarsShown: {
            const auto found = std::find(CARS_SHOWN.begin(), CARS_SHOWN.end(), s.cars_shown);
            const std::int32_t position =
                found == CARS_SHOWN.end() ? 0 : static_cast<std::int32_t>(found - CARS_SHOWN.begin());
            s.cars_shown =
                CARS_SHOWN[static_cast<std::size_t>(step_index(position, CARS_SHOWN.size(), steps, wrap))];
            return;
        }
        case T::CarRaceNumber: {
            const std::int32_t position =
                s.race_number ? static_cast<std::int32_t>(std::min<std::uint32_t>(*s.race_number, 1000)) + 1
                              : 0;
            const std::int32_t next = step_index(position, 101, steps, wrap);
            if (next == 0) {
                s.race_number.reset();
            } else {
                s.race_number = static_cast<std::uint32_t>(next - 1);
            }
            return;
        }
        case T::CarFlagRight:
            s.flag_right = step_car_flag(s.flag_right, steps, wrap);
            return;
        case T::CarFlagLeft:
            s.flag_left = step_car_flag(s.flag_left, steps, wrap);
            return;
        case T::CarTyreBrand: {
            const std::int32_t next =
                step_index(tyre_brand_position(s.tyre_brand),
                           static_cast<std::int32_t>(style::TIRE_MAKERS.size()) + 1, steps, wrap);
            if (next == 0) {
                s.tyre_brand.reset();
            } else {
                s.tyre_brand = maker_logo(static_cast<std::size_t>(next - 1));
            }
            return;
        }
        case T::Flag:
            s.flag = step_flag(s.flag, steps, wrap);
            return;
        case T::CarDecal:
            if (pref.decal_index < s.decals.size())
                step_decal(s.decals[pref.decal_index], pref.decal_row, steps, wrap);
            return;
        default:
            break;
    }
    common::panic(fmt::format("{} has no stepping rule", debug_text(pref)));
}

}  // namespace

const CardChoices& only_auto() {
    static const CardChoices cards;
    return cards;
}

std::string TypedNumber::text(std::int32_t value, bool permille) {
    if (!permille) return fmt::format("{}", value);
    return style::percent_text(value);
}

std::string pref_value(const GameSettings& s, Pref pref, const CardChoices& cards) {
    const PrefTag tag = pref.tag;
    if (const auto row = number_row(tag)) return number_value(tag, s.*(row->field), s);
    if (bool GameSettings::*field = bool_row(tag)) {
        if (tag == T::CarUnderglowTubes) return s.*field ? "shown" : "hidden";
        return s.*field ? "on" : "off";
    }
    if (const auto row = list_row(tag)) return list_value(tag, s.*(row->field));
    if (const auto row = byte_row(tag)) return byte_value(tag, s.*(row->field));
    if (tag == T::CarDecal) {
        const CarDecal* decal = decal_of(s, pref);
        return decal ? decal_value(*decal, pref.decal_row) : "gone";
    }
    if (const auto absent = absent_colour_word(pref)) return colour_label(s.colour(pref), *absent);
    switch (tag) {
        case T::Graphics:
            return graphics_value(s);
        case T::Resolution:
            return fmt::format("{} x {}", s.resolution.width, s.resolution.height);
        case T::FpsCap:
            return s.fps_cap == 0 ? "none" : fmt::format("{} a second", s.fps_cap);
        case T::GraphicsCard:
            return card_label(cards, s.graphics_card);
        case T::CarsShown:
            return fmt::format("{}", s.cars_shown);
        case T::CarRaceNumber:
            return s.race_number ? fmt::format("{}", *s.race_number) : "off";
        case T::CarFlagRight:
            return std::string(car_flag_label(s.flag_right));
        case T::CarFlagLeft:
            return std::string(car_flag_label(s.flag_left));
        case T::CarTyreBrand:
            if (!s.tyre_brand || *s.tyre_brand >= LOGO_COUNT) return "stock";
            return std::string(style::LOGOS[*s.tyre_brand].name);
        case T::Flag:
            return std::string(flag_label(s.flag));
        default:
            break;
    }
    common::panic(fmt::format("{} has no value text", debug_text(pref)));
}

bool step_pref(GameSettings& s, Pref pref, std::int32_t steps, bool wrap, const CardChoices& cards) {
    if (pref.tag == T::CarDecal && pref.decal_index >= s.decals.size()) return false;
    const std::string before = pref_value(s, pref, cards);
    const std::string card_before = s.graphics_card;
    step_field(s, pref, steps, wrap, cards);
    // A card that has gone shows as the card picked instead, so stepping
    // onto that card changes what is stored without changing the text.
    const bool changed = pref_value(s, pref, cards) != before || s.graphics_card != card_before;
    const bool costly = pref.tag == T::PrettyMode || pref.tag == T::Shadows || pref.tag == T::Resolution ||
                        pref.tag == T::FpsCap;
    if (changed && costly) s.graphics_auto = false;
    return changed;
}

std::optional<TypedNumber> typed_number(const GameSettings& s, Pref pref) {
    const auto whole = [](double v) { return common::saturating_cast<std::int32_t>(std::round(v)); };
    switch (pref.tag) {
        case T::CarPaintAngle:
            return TypedNumber{"degrees", whole(s.paint_angle), false};
        case T::CarPaintSpacing:
            return TypedNumber{"percent", whole(static_cast<double>(s.paint_spacing) * 100.0), false};
        case T::CarPaintBlend:
            return TypedNumber{"percent", whole(static_cast<double>(s.paint_blend) * 100.0), false};
        case T::CarPatternScale:
            return TypedNumber{"percent", s.pattern_scale_percent, false};
        case T::CarLowerBand:
            return TypedNumber{"percent", s.lower_band_percent, false};
        case T::CarUpperBand:
            return TypedNumber{"percent", s.upper_band_percent, false};
        case T::CarFenderFade:
            return TypedNumber{"percent", s.fender_fade_percent, false};
        case T::CarFrontFenderReach:
            return TypedNumber{"cm", s.front_fender_reach_cm, false};
        case T::CarRearFenderReach:
            return TypedNumber{"cm", s.rear_fender_reach_cm, false};
        case T::CarPinstripeWidth:
            return TypedNumber{"mm", s.pinstripe_mm, false};
        case T::CarRaceNumber:
            return TypedNumber{
                "",
                s.race_number ? static_cast<std::int32_t>(std::min<std::uint32_t>(*s.race_number, INT32_MAX))
                              : 0,
                false};
        case T::CarDecal: {
            const CarDecal* d = decal_of(s, pref);
            if (d == nullptr) return std::nullopt;
            switch (pref.decal_row) {
                case DecalRow::Along:
                    return TypedNumber{"percent", d->along_permille, true};
                case DecalRow::Up:
                    return TypedNumber{"percent", d->up_permille, true};
                case DecalRow::Across:
                    return TypedNumber{"percent", d->across_permille, true};
                case DecalRow::Size:
                    return TypedNumber{"percent", d->size_permille, true};
                case DecalRow::StretchAcross:
                    return TypedNumber{"percent", d->stretch_across_percent, false};
                case DecalRow::StretchUp:
                    return TypedNumber{"percent", d->stretch_up_percent, false};
                case DecalRow::FrameSize:
                    return TypedNumber{"percent", d->frame_size_percent, false};
                case DecalRow::Angle:
                    return TypedNumber{"degrees", d->angle_degrees, false};
                default:
                    return std::nullopt;
            }
        }
        default:
            return std::nullopt;
    }
}

}  // namespace client::settings::prefs
