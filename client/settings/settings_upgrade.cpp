// Reading a settings document: older layouts are rewritten in the parsed
// value first, the record is read, and then whatever it holds outside the
// game's rules is repaired, so a file of an older build or edited by hand
// still loads and the record that comes out always keeps the rules.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "client/settings/pad_bind.hpp"
#include "client/settings/settings_json.hpp"
#include "game/json/pull_parser.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/special_flags.hpp"
#include "game/wire/style/tire_makers.hpp"

namespace client::settings {
namespace {

using UpgradeJson = nlohmann::json;

// nlohmann's parser keeps its own stack, but a document nested deeper than
// any settings file could be is refused before it is built.
bool nests_too_deep(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > game::json::max_depth) return true;
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// nlohmann's messages open with "[json.exception.parse_error.101] ".
std::string parse_message(const char* what) {
    std::string_view text(what);
    if (text.starts_with("[json.exception.")) {
        const auto close = text.find("] ");
        if (close != std::string_view::npos) text.remove_prefix(close + 2);
    }
    return std::string(text);
}

// Decal positions were once kept in percent; the value times ten is the
// permille the decal holds now. A value that is no integer, or one whose
// tenfold does not fit, is dropped.
void upgrade_decal_percents(UpgradeJson& document) {
    if (!document.is_object()) return;
    const auto decals = document.find("decals");
    if (decals == document.end() || !decals->is_array()) return;
    constexpr std::pair<const char*, const char*> RENAMES[] = {{"along_percent", "along_permille"},
                                                               {"up_percent", "up_permille"},
                                                               {"across_percent", "across_permille"},
                                                               {"size_percent", "size_permille"}};
    for (UpgradeJson& decal : *decals) {
        if (!decal.is_object()) continue;
        for (const auto& [older, newer] : RENAMES) {
            const auto found = decal.find(older);
            if (found == decal.end()) continue;
            const UpgradeJson value = *found;
            decal.erase(found);
            std::optional<std::int64_t> whole;
            if (value.is_number_integer() && !value.is_number_unsigned()) whole = value.get<std::int64_t>();
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                whole = static_cast<std::int64_t>(value.get<std::uint64_t>());
            if (!whole) continue;
            constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 10;
            if (*whole > limit || *whole < -limit) continue;
            decal[newer] = *whole * 10;
        }
    }
}

// Bindings of actions this build does not have are dropped, so a file of a
// build with other actions keeps the bindings of the actions that remain.
void drop_unknown_actions(UpgradeJson& document) {
    if (!document.is_object()) return;
    for (const char* map : {"binds", "pad_binds", "wheel_binds"}) {
        const auto found = document.find(map);
        if (found == document.end() || !found->is_object()) continue;
        for (auto entry = found->begin(); entry != found->end();) {
            if (action_from_name(entry.key())) {
                ++entry;
            } else {
                entry = found->erase(entry);
            }
        }
    }
}

void complete_bindings(GameSettings& s) {
    for (Action action : all_actions()) {
        if (!s.binds.contains(action)) {
            const auto keys = default_keys(action);
            s.binds[action] = std::vector<std::string>(keys.begin(), keys.end());
        }
        if (!s.pad_binds.contains(action)) s.pad_binds[action] = std::string(default_pad_bind(action));
        if (!s.wheel_binds.contains(action)) s.wheel_binds[action] = std::string(default_wheel_bind(action));
    }
}

void keep_within(float& v, float low, float high) {
    v = std::clamp(v, low, high);
}

template <class N>
void keep_within(N& v, N low, N high) {
    v = std::clamp(v, low, high);
}

// A text outside its list becomes the replacement, the list's first unless given.
void keep_one_of(std::string& text, std::initializer_list<std::string_view> allowed,
                 std::optional<std::string_view> replacement = std::nullopt) {
    for (std::string_view a : allowed)
        if (text == a) return;
    text = std::string(replacement.value_or(*allowed.begin()));
}

bool is_flag_code(std::string_view code) {
    for (const auto& country : game::wire::style::COUNTRIES)
        if (country.code == code) return true;
    for (const auto& special : game::wire::style::SPECIAL_FLAGS)
        if (special.id == code) return true;
    return false;
}

void bring_into_domains(GameSettings& s) {
    keep_within(s.steer_wind_up_secs, 0.1f, 0.6f);
    keep_within(s.steer_return_secs, 0.02f, 1.0f);
    keep_within(s.stick_steer_secs, 0.0f, 0.5f);
    for (float* share : {&s.speed_steer, &s.wheel_speed_steer, &s.stick_linear, &s.pedal_ramp,
                         &s.handbrake_strength, &s.half_handbrake, &s.vibration})
        keep_within(*share, 0.0f, 1.0f);
    keep_within(s.half_steer_speed, 5.0f, 100.0f);
    keep_within(s.top_speed_steer, 0.05f, 1.0f);
    keep_within(s.gamepad_deadzone, 0.0f, 0.4f);
    keep_within(s.wheel_lock, 0.1f, 1.0f);
    keep_within(s.wheel_deadzone, 0.0f, 0.1f);
    keep_within(s.pedal_deadzone, 0.0f, 0.3f);
    keep_within(s.master_volume, 0.0f, 2.0f);
    for (float* level : {&s.engine_volume, &s.music_volume, &s.ambience_volume, &s.voice_volume})
        keep_within(*level, 0.0f, 1.0f);
    keep_within(s.resolution.width, 640u, 7680u);
    keep_within(s.resolution.height, 400u, 4320u);
    if (s.fps_cap != 0) keep_within(s.fps_cap, 20u, 1000u);
    constexpr std::uint32_t CARS_SHOWN[] = {2, 3, 4, 5, 6, 8, 10, 12};
    if (std::find(std::begin(CARS_SHOWN), std::end(CARS_SHOWN), s.cars_shown) == std::end(CARS_SHOWN))
        s.cars_shown = 12;
    keep_one_of(s.fxaa, {"off", "fxaa", "fxaa_high"});
    keep_one_of(s.vsync, {"off", "on", "adaptive"});
    keep_within(s.hud_scale, 0.6f, 2.0f);
    keep_within(s.fov_degrees, 60.0f, 110.0f);
    for (float* tv : {&s.retro_tv, &s.tv_curve, &s.tv_scanlines, &s.tv_grille, &s.tv_glow, &s.tv_fringe,
                      &s.tv_vignette, &s.tv_vignette_size, &s.tv_black, &s.tv_roll})
        keep_within(*tv, 0.0f, 1.0f);
    keep_within(s.tv_lines, 200.0f, 800.0f);
    keep_one_of(s.speed_unit, {"kmh", "mph"});
    keep_one_of(s.camera, {"chase", "hood", "far", "top"});
    keep_one_of(s.race_against, {"own", "gold", "silver", "bronze", "author", "record"});

    if (!std::isfinite(s.paint_angle)) {
        s.paint_angle = 0.0f;
    } else {
        s.paint_angle = std::fmod(s.paint_angle, 360.0f);
        if (s.paint_angle < 0.0f) s.paint_angle += 360.0f;
        // -1e-6 plus 360 rounds to 360 itself in 32 bits.
        if (s.paint_angle >= 360.0f) s.paint_angle = 0.0f;
    }
    keep_within(s.paint_spacing, 0.05f, 1.0f);
    keep_within(s.paint_blend, 0.0f, 1.0f);
    keep_one_of(s.paint_finish,
                {"gloss", "satin", "matte", "metallic", "pearlescent", "candy", "chrome", "chameleon"});
    keep_one_of(s.pattern, {"off",    "carbon", "checker",    "camo",      "digital", "hex",     "dots",
                            "zebra",  "flames", "pinstripes", "tartan",    "tiger",   "leopard", "splatter",
                            "marble", "waves",  "scales",     "triangles", "topo",    "circuit", "stars"});
    keep_within<std::uint8_t>(s.pattern_scale_percent, 20, 250);
    s.lower_band_percent = std::min<std::uint8_t>(s.lower_band_percent, 60);
    s.upper_band_percent = std::min<std::uint8_t>(s.upper_band_percent, 60);
    keep_within<std::uint8_t>(s.front_fender_reach_cm, 20, 120);
    keep_within<std::uint8_t>(s.rear_fender_reach_cm, 20, 120);
    s.fender_fade_percent = std::min<std::uint8_t>(s.fender_fade_percent, 100);
    for (std::string* finish : {&s.fender_finish, &s.spoiler_finish})
        keep_one_of(*finish, {"body", "gloss", "satin", "matte", "metallic", "pearlescent", "candy", "chrome",
                              "chameleon", "carbon"});
    keep_within<std::uint8_t>(s.pinstripe_mm, 1, 40);
    keep_one_of(s.underglow_style, {"steady", "pulse", "rainbow", "speed"});
    keep_one_of(s.car_flag, {"off", "small", "big"});
    keep_one_of(s.flag_side, {"right", "left", "both", "crossed 30", "crossed 45", "crossed 60"});
    for (std::string* pole : {&s.flag_right, &s.flag_left})
        if (!pole->empty() && !is_flag_code(*pole)) pole->clear();
    if (s.race_number) s.race_number = std::min<std::uint32_t>(*s.race_number, 99);
    // "plastic" is the stock finish, not the first of the list.
    keep_one_of(s.rim_finish, {"metal", "plastic"}, "plastic");
    keep_one_of(s.rim_style,
                {"race", "thin", "dish", "twin", "star", "mesh", "fat", "thinner", "turbine", "thin sparse"});
    keep_one_of(s.tyre_tread, {"grooved", "f1", "hex", "mud", "rain", "slick", "trail", "knobby", "chevron"});
    keep_one_of(s.tyre_wall, {"ring", "plain", "white wall"});
    keep_one_of(s.chat_shown, {"always", "when not racing", "off"});
}

void keep_tyre_maker(GameSettings& s) {
    if (!s.tyre_brand) return;
    for (std::string_view maker : game::wire::style::TIRE_MAKERS) {
        if (game::wire::style::tyre_brand_logo(maker) == s.tyre_brand) return;
    }
    s.tyre_brand.reset();
}

constexpr std::size_t MOST_DECALS = 200;
constexpr std::uint8_t LOGO_SHAPE = 16;
constexpr std::uint16_t LOGO_COUNT = 128;

void repair_decals(GameSettings& s) {
    std::erase_if(s.decals, [](const CarDecal& d) { return d.shape == LOGO_SHAPE && d.logo >= LOGO_COUNT; });
    if (s.decals.size() > MOST_DECALS) s.decals.resize(MOST_DECALS);
    for (CarDecal& d : s.decals) {
        d.shape = std::min<std::uint8_t>(d.shape, LOGO_SHAPE);
        d.projection = std::min<std::uint8_t>(d.projection, 5);
        keep_within<std::int16_t>(d.along_permille, -500, 500);
        keep_within<std::int16_t>(d.up_permille, -500, 500);
        keep_within<std::int16_t>(d.across_permille, -500, 500);
        keep_within<std::uint16_t>(d.size_permille, 20, 1000);
        keep_within<std::uint8_t>(d.stretch_up_percent, 10, 250);
        keep_within<std::uint8_t>(d.stretch_across_percent, 10, 250);
        keep_within<std::uint8_t>(d.frame_size_percent, 25, 250);
        d.angle_degrees = static_cast<std::uint16_t>(d.angle_degrees % 360);
    }
}

void keep_two_keys(GameSettings& s) {
    for (auto& [action, keys] : s.binds)
        if (keys.size() > 2) keys.resize(2);
}

// The Start button opens the menu: nothing else may take it, and the menu
// always has it. Reverse and Mute get their buttons back when emptied,
// unless another action took them.
void repair_pad_binds(GameSettings& s) {
    std::vector<std::string> noted;
    for (const auto& [action, text] : s.pad_binds) noted.push_back(text);
    for (auto& [action, text] : s.pad_binds) {
        bool good = text.empty();
        if (!good) {
            const auto bind = PadBind::parse(text);
            good = bind && !(bind->kind == PadBind::Kind::named_button && bind->named == PadControl::Start);
        }
        if ((action == Action::Reverse || action == Action::Mute) && text.empty()) {
            const std::string_view own = default_pad_bind(action);
            if (std::find(noted.begin(), noted.end(), own) == noted.end()) text = std::string(own);
        }
        if (action == Action::Menu || !good) text = std::string(default_pad_bind(action));
    }
}

// A wheel binding reads one device: a binding that names none is dropped.
void repair_wheel_binds(GameSettings& s) {
    for (auto& [action, text] : s.wheel_binds) {
        bool good = text.empty();
        if (!good) {
            const auto bind = PadBind::parse(text);
            good = bind && bind->device && !bind->device->empty() &&
                   !(bind->kind == PadBind::Kind::named_button && bind->named == PadControl::Start);
        }
        if (action == Action::Menu || !good) text = std::string(default_wheel_bind(action));
    }
}

}  // namespace

common::Result<GameSettings> GameSettings::from_json(std::string_view text) {
    if (nests_too_deep(text))
        return common::fail(fmt::format("the JSON nests deeper than {} levels", game::json::max_depth));
    UpgradeJson document;
    try {
        document = UpgradeJson::parse(text);
    } catch (const UpgradeJson::exception& error) {  // a parse error, or a number too large for a double
        return common::fail(parse_message(error.what()));
    }

    upgrade_decal_percents(document);
    drop_unknown_actions(document);
    auto read = read_settings(document);
    if (!read) return read;
    GameSettings s = std::move(*read);

    complete_bindings(s);
    bring_into_domains(s);
    keep_tyre_maker(s);
    repair_decals(s);
    keep_two_keys(s);
    repair_pad_binds(s);
    repair_wheel_binds(s);
    return s;
}

}  // namespace client::settings
