// The settings lists: the settings root, the rows of every settings group,
// the value text of a preference row, typing a colour code or a number into
// a row, and the decal list's edits.
#include <algorithm>
#include <array>
#include <span>

#include <fmt/format.h>

#include "client/menu/menu.hpp"
#include "client/menu/text.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/decal_tables.hpp"
#include "game/wire/style/logos.hpp"

namespace client::menu {

namespace settings_rows_detail {

using settings::DecalRow;
using settings::Pref;
using T = settings::PrefTag;

constexpr std::array<common::OwnText, CAR_SECTION_COUNT> SECTION_NAMES = {
    "Paint",     "Pattern", "Stripes", "Spoiler", "Fenders", "Intakes",   "Rear lights and display",
    "Underglow", "Flag",    "Helmet",  "Wheels",  "Tires",   "Suspension"};

constexpr std::array PICTURE = {T::Graphics,    T::PrettyMode,   T::Shadows,    T::ShowGhost,  T::RaceAgainst,
                                T::CameraShake, T::AntiAliasing, T::Fov,        T::HudScale,   T::SpeedUnit,
                                T::Camera,      T::IdleCamera,   T::Resolution, T::Borderless, T::Vsync,
                                T::FpsCap,      T::GraphicsCard, T::CarsShown};
constexpr std::array RETRO_TV = {T::RetroTv,        T::TvCurve, T::TvScanlines, T::TvLines,
                                 T::TvGrille,       T::TvGlow,  T::TvFringe,    T::TvVignette,
                                 T::TvVignetteSize, T::TvBlack, T::TvRoll};
constexpr std::array SOUND = {T::MasterVolume,   T::EngineVolume, T::MusicVolume,     T::MusicFx,
                              T::AmbienceVolume, T::VoiceVolume,  T::MuteInBackground};
constexpr std::array DRIVING = {T::AutoClutch, T::HandbrakeStrength, T::HalfHandbrake};
constexpr std::array KEYBOARD = {T::SteerWindUp, T::SteerReturn,    T::PedalRamp,
                                 T::SpeedSteer,  T::HalfSteerSpeed, T::TopSpeedSteer};
constexpr std::array GAMEPAD = {T::StickSteer, T::StickLinear, T::Deadzone, T::Vibration};
constexpr std::array WHEEL = {T::WheelLock, T::WheelSpeedSteer, T::WheelDeadzone, T::PedalDeadzone};
constexpr std::array MULTIPLAYER = {T::Flag, T::Chat};

constexpr std::array PAINT = {T::CarBodyColor,  T::CarBodyColor2,  T::CarBodyColor3,
                              T::CarBodyColor4, T::CarPaintAngle,  T::CarPaintSpacing,
                              T::CarPaintBlend, T::CarPaintFinish, T::CarShiftColor};
constexpr std::array PATTERN = {T::CarPattern, T::CarPatternColor, T::CarPatternScale};
constexpr std::array STRIPES = {T::CarLowerBand,      T::CarLowerBandColor, T::CarUpperBand,
                                T::CarUpperBandColor, T::CarPinstripe,      T::CarPinstripeWidth};
constexpr std::array SPOILER = {T::CarSpoilerColor, T::CarSpoilerFinish, T::CarSpoilerMountColor};
constexpr std::array FENDERS = {T::CarFenderColor, T::CarFenderFinish, T::CarFrontFenderReach,
                                T::CarRearFenderReach, T::CarFenderFade};
constexpr std::array INTAKES = {T::CarIntakeRingColor, T::CarIntakeInnerColor};
constexpr std::array REAR_DISPLAY = {T::CarDigits, T::CarTachLow, T::CarTachMid, T::CarTachRedline};
constexpr std::array UNDERGLOW = {T::CarUnderglow, T::CarUnderglowStyle, T::CarUnderglowTubes};
constexpr std::array FLAG = {T::CarFlag, T::CarFlagSide, T::CarFlagRight, T::CarFlagLeft, T::CarFlagMast};
constexpr std::array DRIVER = {T::CarHelmet, T::CarVisor};
constexpr std::array WHEELS = {T::CarRims, T::CarRimFinish, T::CarRimStyle, T::CarNuts};
constexpr std::array TIRES = {T::CarTyres, T::CarTread, T::CarTyreWall, T::CarTyreWallColor, T::CarTyreBrand};
constexpr std::array SUSPENSION = {T::CarSpring, T::CarSpringGradient, T::CarStruts, T::CarLinks};

std::span<const T> section_prefs(CarSection section) {
    switch (section) {
        case CarSection::Paint:
            return PAINT;
        case CarSection::Pattern:
            return PATTERN;
        case CarSection::Stripes:
            return STRIPES;
        case CarSection::Spoiler:
            return SPOILER;
        case CarSection::Fenders:
            return FENDERS;
        case CarSection::Intakes:
            return INTAKES;
        case CarSection::RearDisplay:
            return REAR_DISPLAY;
        case CarSection::Underglow:
            return UNDERGLOW;
        case CarSection::Flag:
            return FLAG;
        case CarSection::Driver:
            return DRIVER;
        case CarSection::Wheels:
            return WHEELS;
        case CarSection::Tires:
            return TIRES;
        case CarSection::Suspension:
            return SUSPENSION;
    }
    return {};
}

// A decal's field rows in the order the page lists them; the race number
// follows the shape on a number decal.
constexpr std::array DECAL_FIELDS = {
    DecalRow::Shape,     DecalRow::Font,          DecalRow::Color,     DecalRow::Frame, DecalRow::Accent,
    DecalRow::FrameSize, DecalRow::Projection,    DecalRow::Along,     DecalRow::Up,    DecalRow::Across,
    DecalRow::Size,      DecalRow::StretchAcross, DecalRow::StretchUp, DecalRow::Angle};
constexpr std::uint8_t NUMBER_SHAPE = 2;

std::string_view shape_name(const settings::CarDecal& decal) {
    namespace style = game::wire::style;
    if (decal.shape == style::LOGO_SHAPE)
        return decal.logo < style::LOGOS.size() ? style::LOGOS[decal.logo].name : "unknown logo";
    return decal.shape < style::DECAL_SHAPES.size() ? style::DECAL_SHAPES[decal.shape] : "unknown";
}

std::string_view projection_name(const settings::CarDecal& decal) {
    namespace style = game::wire::style;
    return decal.projection < style::DECAL_PROJECTIONS.size() ? style::DECAL_PROJECTIONS[decal.projection]
                                                              : "unknown";
}

}  // namespace settings_rows_detail

bool colour_pref(settings::Pref pref) {
    using settings::DecalRow;
    using T = settings::PrefTag;
    switch (pref.tag) {
        case T::CarBodyColor:
        case T::CarBodyColor2:
        case T::CarBodyColor3:
        case T::CarBodyColor4:
        case T::CarShiftColor:
        case T::CarPatternColor:
        case T::CarLowerBandColor:
        case T::CarSpoilerColor:
        case T::CarSpoilerMountColor:
        case T::CarIntakeRingColor:
        case T::CarIntakeInnerColor:
        case T::CarFenderColor:
        case T::CarTachLow:
        case T::CarTachMid:
        case T::CarTachRedline:
        case T::CarUpperBandColor:
        case T::CarPinstripe:
        case T::CarUnderglow:
        case T::CarFlagMast:
        case T::CarHelmet:
        case T::CarVisor:
        case T::CarSpring:
        case T::CarSpringGradient:
        case T::CarStruts:
        case T::CarLinks:
        case T::CarRims:
        case T::CarNuts:
        case T::CarTyres:
        case T::CarTyreWallColor:
        case T::CarDigits:
            return true;
        case T::CarDecal:
            return pref.decal_row == DecalRow::Color || pref.decal_row == DecalRow::Accent;
        default:
            return false;
    }
}

namespace settings_rows_detail {

int hex_digit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a') + 10;
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A') + 10;
    return -1;
}

std::uint8_t hex_byte(char high, char low) {
    return static_cast<std::uint8_t>(hex_digit(static_cast<unsigned char>(high)) * 16 +
                                     hex_digit(static_cast<unsigned char>(low)));
}

struct Rows {
    const MenuEnv& env;
    std::vector<SettingRow> out;

    void pref(Pref p) {
        // A value can be the settings file's words (the player's name, a flag): its cut.
        out.push_back({common::OwnText::format("{:<24} {}", Pref::name(p),
                                               common::ShownText::cut(Menu::pref_value(env, p))),
                       item::Value{p}});
    }
    void prefs(std::span<const T> tags) {
        for (const T tag : tags) pref(tag);
    }
    void open(common::OwnText text, Screen screen, CarSection section = CarSection::Paint,
              std::uint16_t decal = 0) {
        out.push_back({std::move(text), item::Open{screen, section, decal}});
    }
    void decal(common::OwnText text, neighbours::DecalEdit::Kind kind, std::uint16_t index = 0) {
        out.push_back({std::move(text), item::Decal{{kind, index}}});
    }
};

void decal_rows(Rows& rows, std::uint16_t index) {
    using Kind = neighbours::DecalEdit::Kind;
    const auto& decals = rows.env.settings.decals;
    for (const DecalRow field : DECAL_FIELDS) {
        rows.pref(Pref::car_decal(index, field));
        if (field == DecalRow::Shape && index < decals.size() && decals[index].shape == NUMBER_SHAPE)
            rows.pref(T::CarRaceNumber);
    }
    if (decals.size() < MAX_DECALS) rows.decal("Copy this decal", Kind::Copy, index);
    rows.decal("Paint it under the one before", Kind::Earlier, index);
    rows.decal("Paint it over the one after", Kind::Later, index);
    rows.decal("Delete this decal", Kind::Delete, index);
}

}  // namespace settings_rows_detail

common::OwnText section_name(CarSection section) {
    const auto i = static_cast<std::size_t>(section);
    return i < CAR_SECTION_COUNT ? settings_rows_detail::SECTION_NAMES[i] : common::OwnText("unknown");
}

std::string debug_text(const SettingItem& item) {
    return std::visit(
        [](const auto& i) -> std::string {
            using I = std::decay_t<decltype(i)>;
            if constexpr (std::is_same_v<I, item::Open>) {
                return fmt::format("Open({})", screen_name(i.screen));
            } else if constexpr (std::is_same_v<I, item::Value>) {
                return fmt::format("Value({})", settings::debug_text(i.pref));
            } else if constexpr (std::is_same_v<I, item::Decal>) {
                return fmt::format("Decal({}, {})", static_cast<int>(i.edit.kind), i.edit.decal);
            } else if constexpr (std::is_same_v<I, item::Bind>) {
                return fmt::format("Bind({})", settings::action_name(i.action));
            } else if constexpr (std::is_same_v<I, item::RandomizeCar>) {
                return "RandomizeCar";
            } else if constexpr (std::is_same_v<I, item::ResetBinds>) {
                return "ResetBinds";
            } else if constexpr (std::is_same_v<I, item::ResetAll>) {
                return "ResetAll";
            } else if constexpr (std::is_same_v<I, item::SignOut>) {
                return "SignOut";
            } else {
                return "Back";
            }
        },
        item);
}

std::vector<SettingRow> Menu::setting_items(const neighbours::AccountStatus& account) const {
    std::vector<SettingRow> rows;
    for (const auto& [text, target] :
         {std::pair{common::OwnText("Picture"), Screen::Picture}, std::pair{common::OwnText("Sound"), Screen::Sound},
          std::pair{common::OwnText("Driving"), Screen::Driving}, std::pair{common::OwnText("Car"), Screen::Car},
          std::pair{common::OwnText("Multiplayer"), Screen::Multiplayer},
          std::pair{common::OwnText("Retro TV"), Screen::RetroTv},
          std::pair{common::OwnText("Controls"), Screen::Controls}})
        rows.push_back({text, item::Open{target}});
    if (std::holds_alternative<neighbours::SignedIn>(account))
        rows.push_back({"Sign out of this computer", item::SignOut{}});
    rows.push_back({reset_armed ? common::OwnText("Reset all settings   press again to confirm")
                                : common::OwnText("Reset all settings"),
                    item::ResetAll{}});
    rows.push_back({"Back", item::Back{}});
    return rows;
}

std::vector<SettingRow> Menu::group_items(Screen group, const MenuEnv& env) const {
    using namespace settings_rows_detail;
    Rows rows{env, {}};
    switch (group) {
        case Screen::Picture:
            for (const T tag : PICTURE)
                if (tag != T::GraphicsCard || env.card_count() > 1) rows.pref(tag);
            break;
        case Screen::RetroTv:
            rows.prefs(RETRO_TV);
            break;
        case Screen::Sound:
            rows.prefs(SOUND);
            break;
        case Screen::Driving:
            rows.open("Keyboard                 steering and pedal keys", Screen::Keyboard);
            rows.open("Gamepad                  stick, deadzone and vibration", Screen::Gamepad);
            rows.open("Racing wheel             setup, steering range and pedals", Screen::Wheel);
            rows.prefs(DRIVING);
            break;
        case Screen::Keyboard:
            rows.prefs(KEYBOARD);
            break;
        case Screen::Gamepad:
            rows.prefs(GAMEPAD);
            break;
        case Screen::Wheel:
            rows.open("Set up your wheel", Screen::WheelSetup);
            rows.prefs(WHEEL);
            break;
        case Screen::Car:
            for (std::size_t s = 0; s < CAR_SECTION_COUNT; ++s) {
                const auto section = static_cast<CarSection>(s);
                rows.open(section_name(section), Screen::CarSection, section);
            }
            rows.open(common::OwnText::format("{:<24} {} of {}", common::OwnText("Decals"), env.settings.decals.size(),
                                              MAX_DECALS),
                      Screen::Decals);
            rows.out.push_back({"Randomize car", item::RandomizeCar{}});
            break;
        case Screen::CarSection:
            rows.prefs(section_prefs(car_section));
            break;
        case Screen::Decals: {
            const auto& decals = env.settings.decals;
            for (std::size_t i = 0; i < decals.size(); ++i) {
                // The shape's and the projection's names are the decal tables' own.
                rows.open(common::OwnText::format("Decal {:<18} {}, {}", i + 1,
                                                  common::ShownText::cut(shape_name(decals[i])),
                                                  common::ShownText::cut(projection_name(decals[i]))),
                          Screen::Decal, CarSection::Paint, static_cast<std::uint16_t>(i));
            }
            if (decals.size() < MAX_DECALS) rows.decal("Add a decal", neighbours::DecalEdit::Kind::Add);
            break;
        }
        case Screen::Decal:
            decal_rows(rows, decal);
            break;
        case Screen::Multiplayer:
            rows.prefs(MULTIPLAYER);
            break;
        default:
            break;
    }
    rows.out.push_back({"Back", item::Back{}});
    return std::move(rows.out);
}

std::string Menu::pref_value(const MenuEnv& env, settings::Pref pref) {
    using settings_rows_detail::T;
    if (pref.tag == T::PrettyMode) return env.pretty_mode ? "on" : "off";
    if (pref.tag == T::CameraShake) return env.camera_shake ? "on" : "off";
    if (pref.tag == T::Flag && env.settings.flag.empty() && !env.own_flag.empty()) {
        const auto& countries = game::wire::style::COUNTRIES;
        const auto it = std::find_if(countries.begin(), countries.end(),
                                     [&](const auto& country) { return country.code == env.own_flag; });
        return fmt::format("auto ({})", it == countries.end() ? std::string_view("unknown") : it->name);
    }
    return settings::prefs::pref_value(env.settings, pref, env.card_choices());
}

void Menu::settings_note(Page& page, const common::OwnText& text) {
    if (text.empty()) return;
    if (!page.text.empty() && !page.text.ends_with("\n\n")) page.text += "\n";
    for (const common::OwnText& line : common::own_wrap(text, 64)) page.note(line);
}

MenuAction Menu::type_char(char32_t c) {
    using namespace settings_rows_detail;
    if (!typing) return act::Nothing{};
    std::string& text = *typing;
    if (std::holds_alternative<settings::Color>(typing_number)) {
        const int digit = hex_digit(c);
        if (digit < 0 || text.size() >= 6) return act::Nothing{};
        text += "0123456789abcdef"[digit];
        if (text.size() == 3)
            return act::SetColour{typing_pref,
                                  settings::Color{{hex_byte(text[0], text[0]), hex_byte(text[1], text[1]),
                                                   hex_byte(text[2], text[2])}}};
        if (text.size() == 6)
            return act::SetColour{typing_pref,
                                  settings::Color{{hex_byte(text[0], text[1]), hex_byte(text[2], text[3]),
                                                   hex_byte(text[4], text[5])}}};
        return act::Nothing{};
    }

    const auto& number = std::get<settings::prefs::TypedNumber>(typing_number);
    const std::size_t point = text.find('.');
    if (c == '-') {
        if (!text.empty()) return act::Nothing{};
    } else if (c == '.') {
        if (!number.permille || point != std::string::npos) return act::Nothing{};
    } else if (c >= '0' && c <= '9') {
        const bool room_after_point = point == std::string::npos || point + 1 == text.size();
        if (text.size() > 5 || !room_after_point) return act::Nothing{};
    } else {
        return act::Nothing{};
    }
    text += static_cast<char>(c);

    // The text as it stands: a sign, whole digits, and in tenths the digit
    // after the point.
    const bool negative = text.front() == '-';
    const std::size_t start = negative ? 1 : 0;
    const std::size_t whole_end = std::min(text.find('.'), text.size());
    if (whole_end == start) return act::Nothing{};
    std::int64_t value = 0;
    for (std::size_t i = start; i < whole_end; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return act::Nothing{};
    }
    if (number.permille) {
        if (text.back() == '.') return act::Nothing{};
        value = value * 10 + (whole_end < text.size() ? text[whole_end + 1] - '0' : 0);
    }
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return act::Nothing{};
    return act::SetNumber{typing_pref, static_cast<std::int32_t>(value)};
}

MenuAction Menu::type_backspace() {
    if (typing) pop_char(*typing);
    return act::Nothing{};
}

MenuAction Menu::take_decal_edit(neighbours::DecalEdit edit, std::size_t decals) {
    using Kind = neighbours::DecalEdit::Kind;
    const std::size_t n = decals;
    const std::size_t i = edit.decal;
    switch (edit.kind) {
        case Kind::Add:
            if (n >= MAX_DECALS) return act::Nothing{};
            decals_cursor = group_cursor;
            screen = Screen::Decal;
            decal = static_cast<std::uint16_t>(n);
            group_cursor = 0;
            break;
        case Kind::Copy:
            if (n >= MAX_DECALS) return act::Nothing{};
            screen = Screen::Decal;
            decal = static_cast<std::uint16_t>(i + 1);
            break;
        case Kind::Delete:
            screen = Screen::Decals;
            group_cursor = n < 2 ? 0 : std::min(i, n - 2);
            break;
        case Kind::Earlier:
            if (i == 0) return act::Nothing{};
            screen = Screen::Decal;
            decal = static_cast<std::uint16_t>(i - 1);
            break;
        case Kind::Later:
            if (i + 1 >= n) return act::Nothing{};
            screen = Screen::Decal;
            decal = static_cast<std::uint16_t>(i + 1);
            break;
    }
    return act::EditDecal{edit};
}

}  // namespace client::menu
