#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "client/settings/game_settings.hpp"
#include "client/settings/settings_json.hpp"
#include "game/wire/style/tire_makers.hpp"

namespace {

using namespace client::settings;
using game::wire::style::Rgb;

GameSettings read_ok(const std::string& text) {
    auto read = GameSettings::from_json(text);
    EXPECT_TRUE(read) << text << "\n" << (read ? "" : read.error().message);
    return read ? *read : GameSettings{};
}

TEST(SettingsRead, ValuesOfTheWrongTypeOrWidthRefuseTheWholeDocument) {
    const struct {
        const char* text;
        const char* message;  // the start of the error
    } cases[] = {
        {R"({"cars_shown": 12.0})",
         "cars_shown: invalid type: number 12.0, expected an integer from 0 to 4294967295"},
        {R"({"cars_shown": -1})",
         "cars_shown: invalid value: integer -1, expected an integer from 0 to 4294967295"},
        {R"({"fps_cap": 4294967296})", "fps_cap: invalid value: integer 4294967296"},
        {R"({"auto_clutch": 1})", "auto_clutch: invalid type: integer 1, expected a boolean"},
        {R"({"master_volume": null})", "master_volume: invalid type: null, expected f32"},
        {R"({"master_volume": "loud"})", "master_volume: invalid type: string"},
        {R"({"body_color": [1, 2]})", "body_color: invalid length 2, expected a colour"},
        {R"({"body_color": [1, 2, 300]})", "body_color: invalid value: integer 300"},
        {R"({"player_name": 5})", "player_name: invalid type: integer 5, expected a string"},
        {R"({"resolution": [800]})", "resolution: invalid length 1"},
        {R"({"binds": {"Throttle": "KeyW"}})", "binds: invalid type: string"},
        {R"({"pad_binds": []})", "pad_binds: invalid type: array, expected a map of actions"},
        {R"({"decals": [{"shape": 1}]})", "decals: missing field `projection`"},
        {R"("settings")", "invalid type: string \"settings\", expected struct GameSettings"},
        {"{\"player_name\": ", "parse error"},
        {"", "parse error"},
        {R"({"paint_angle": 1e400})", "number overflow parsing '1e400'"},
    };
    for (const auto& c : cases) {
        const auto read = GameSettings::from_json(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_TRUE(read.error().message.starts_with(c.message)) << c.text << "\n" << read.error().message;
    }

    // The record reader itself refuses an action it does not know; reading a
    // document drops such entries before it runs.
    const auto direct = read_settings(nlohmann::json::parse(R"({"binds": {"Horn": ["KeyH"]}})"));
    ASSERT_FALSE(direct);
    EXPECT_TRUE(
        direct.error().message.starts_with("binds: unknown variant `Horn`, expected one of `Throttle`, "))
        << direct.error().message;

    std::string deep(200, '[');
    deep += std::string(200, ']');
    const auto nested = GameSettings::from_json(deep);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error().message, "the JSON nests deeper than 128 levels");

    std::string long_array = "[";
    for (int i = 0; i < 121; ++i) long_array += i == 0 ? "0" : ",0";
    long_array += "]";
    const auto too_long = GameSettings::from_json(long_array);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().message, "invalid length 121, expected struct GameSettings with 120 elements");
}

TEST(SettingsRead, ValuesAreReadAndBroughtIntoTheirDomains) {
    using Check = std::function<void(const GameSettings&)>;
    const struct {
        const char* text;
        Check check;
    } cases[] = {
        {"{}", [](const GameSettings& s) { EXPECT_EQ(s, GameSettings::defaults()); }},
        {R"({"master_volume": 1})", [](const GameSettings& s) { EXPECT_EQ(s.master_volume, 1.0f); }},
        {R"({"master_volume": 5.5, "engine_volume": -1})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.master_volume, 2.0f);
             EXPECT_EQ(s.engine_volume, 0.0f);
         }},
        {R"({"vsync": true, "fxaa": true})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.vsync, "on");
             EXPECT_EQ(s.fxaa, "fxaa");
         }},
        {R"({"vsync": false, "fxaa": "fxaa_high"})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.vsync, "off");
             EXPECT_EQ(s.fxaa, "fxaa_high");
         }},
        {R"({"vsync": 2, "fxaa": {}})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.vsync, "off");
             EXPECT_EQ(s.fxaa, "off");
         }},
        {R"({"vsync": "sometimes", "fxaa": null})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.vsync, "off");
             EXPECT_EQ(s.fxaa, "off");
         }},
        {R"({"vsync": "adaptive"})", [](const GameSettings& s) { EXPECT_EQ(s.vsync, "adaptive"); }},
        {R"({"fov_degrees": 200, "hud_scale": 0.1})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.fov_degrees, 110.0f);
             EXPECT_EQ(s.hud_scale, 0.6f);
         }},
        {R"({"cars_shown": 7})", [](const GameSettings& s) { EXPECT_EQ(s.cars_shown, 12u); }},
        {R"({"cars_shown": 0})", [](const GameSettings& s) { EXPECT_EQ(s.cars_shown, 12u); }},
        {R"({"cars_shown": 3})", [](const GameSettings& s) { EXPECT_EQ(s.cars_shown, 3u); }},
        {R"({"fps_cap": 0})", [](const GameSettings& s) { EXPECT_EQ(s.fps_cap, 0u); }},
        {R"({"fps_cap": 5})", [](const GameSettings& s) { EXPECT_EQ(s.fps_cap, 20u); }},
        {R"({"fps_cap": 5000})", [](const GameSettings& s) { EXPECT_EQ(s.fps_cap, 1000u); }},
        {R"({"camera": "orbit", "speed_unit": "MPH", "race_against": "gold"})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.camera, "chase");
             EXPECT_EQ(s.speed_unit, "kmh");
             EXPECT_EQ(s.race_against, "gold");
         }},
        {R"({"pinstripe_mm": 0, "lower_band_percent": 99, "pattern_scale_percent": 5})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.pinstripe_mm, 1);
             EXPECT_EQ(s.lower_band_percent, 60);
             EXPECT_EQ(s.pattern_scale_percent, 20);
         }},
        {R"({"paint_angle": -90})", [](const GameSettings& s) { EXPECT_EQ(s.paint_angle, 270.0f); }},
        {R"({"paint_angle": 720})", [](const GameSettings& s) { EXPECT_EQ(s.paint_angle, 0.0f); }},
        {R"({"resolution": [100, 5000]})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.resolution, (Resolution{640, 4320}));
         }},
        {R"({"flag_right": "XX", "flag_left": "pirate"})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.flag_right, "");
             EXPECT_EQ(s.flag_left, "pirate");
         }},
        {R"({"flag_right": "FR", "race_number": 300})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.flag_right, "FR");
             EXPECT_EQ(s.race_number, 99u);
         }},
        {R"({"rim_finish": "gold", "rim_style": "spokes", "chat_shown": "never"})",
         [](const GameSettings& s) {
             EXPECT_EQ(s.rim_finish, "plastic");
             EXPECT_EQ(s.rim_style, "race");
             EXPECT_EQ(s.chat_shown, "always");
         }},
        {R"({"body_color": null, "shift_color": [1, 2, 3]})",
         [](const GameSettings& s) {
             EXPECT_FALSE(s.body_color);
             EXPECT_EQ(s.shift_color, (Rgb{1, 2, 3}));
         }},
        {R"({"player_name": "Ann", "player_name": "Bea"})",
         [](const GameSettings& s) { EXPECT_EQ(s.player_name, "Bea") << "the later key counts"; }},
        {R"(["Ann", 5])",
         [](const GameSettings& s) {
             EXPECT_EQ(s.player_name, "Ann");
             EXPECT_EQ(s.updated_at, 5u);
             EXPECT_EQ(s.binds, default_binds());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(read_ok(c.text));
    }
}

TEST(SettingsRead, ModeReadersNeverFail) {
    const struct {
        const char* json;
        const char* vsync;
        const char* fxaa;
    } cases[] = {
        {"true", "on", "fxaa"},
        {"false", "off", "off"},
        {"\"adaptive\"", "adaptive", "adaptive"},
        {"\"sometimes\"", "sometimes", "sometimes"},
        {"1", "off", "off"},
        {"null", "off", "off"},
        {"{}", "off", "off"},
        {"[true]", "off", "off"},
    };
    for (const auto& c : cases) {
        const nlohmann::json value = nlohmann::json::parse(c.json);
        EXPECT_EQ(de_vsync(value), c.vsync) << c.json;
        EXPECT_EQ(de_fxaa(value), c.fxaa) << c.json;
    }
}

TEST(SettingsRead, TyreBrandsOfTheTyreMakersOnly) {
    const auto michelin = *game::wire::style::tyre_brand_logo("michelin");
    EXPECT_EQ(read_ok(fmt::format(R"({{"tyre_brand": {}}})", michelin)).tyre_brand, michelin);
    EXPECT_FALSE(read_ok(R"({"tyre_brand": 0})").tyre_brand) << "the game's own logo is no tyre maker";
    EXPECT_FALSE(read_ok(R"({"tyre_brand": 9999})").tyre_brand);
}

std::string decal_json(int shape, int logo, std::string_view extra = "") {
    return fmt::format(R"({{"shape": {}, "projection": 0, "along_permille": 0, "up_permille": 0,)"
                       R"( "across_permille": 0, "size_permille": 300, "stretch_up_percent": 100,)"
                       R"( "angle_degrees": 0, "logo": {}, "font": 0, "frame": 0{}}})",
                       shape, logo, extra);
}

TEST(SettingsRead, DecalsUpgradedAndRepaired) {
    // 250 decals, ten of them a logo past the table: 200 of the 240 others stay, in order.
    std::string list;
    for (int i = 0; i < 250; ++i) {
        if (!list.empty()) list += ",";
        list += i % 25 == 0 ? decal_json(16, 200) : decal_json(i % 16, i);
    }
    const GameSettings many = read_ok(R"({"decals": [)" + list + "]}");
    ASSERT_EQ(many.decals.size(), 200u);
    EXPECT_EQ(many.decals.front().logo, 1);
    for (const CarDecal& d : many.decals) EXPECT_FALSE(d.shape == 16 && d.logo >= 128);
    EXPECT_EQ(many.decals.back().logo, 208) << "the 200th of the others";

    const GameSettings upgraded =
        read_ok(R"({"decals": [)" + decal_json(1, 0, R"(, "along_percent": 12, "size_percent": 30)") + "," +
                decal_json(40, 7, R"(, "angle_degrees": 725, "up_percent": -99)") + "]}");
    ASSERT_EQ(upgraded.decals.size(), 2u);
    EXPECT_EQ(upgraded.decals[0].along_permille, 120);
    EXPECT_EQ(upgraded.decals[0].size_permille, 300);
    EXPECT_EQ(upgraded.decals[1].shape, 16);
    EXPECT_EQ(upgraded.decals[1].logo, 7);
    EXPECT_EQ(upgraded.decals[1].angle_degrees, 5);
    EXPECT_EQ(upgraded.decals[1].up_permille, -500) << "-990 kept within -500..500";

    // A percent that is no integer is dropped; the decal then lacks its permille.
    const std::string half = R"({"shape": 1, "projection": 0, "along_percent": 12.5, "up_permille": 0,)"
                             R"( "across_permille": 0, "size_permille": 300, "stretch_up_percent": 100,)"
                             R"( "angle_degrees": 0, "logo": 0, "font": 0, "frame": 0})";
    const auto missing = GameSettings::from_json(R"({"decals": [)" + half + "]}");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "decals: missing field `along_permille`");
    EXPECT_EQ(read_ok(R"({"decals": [)" + decal_json(1, 0, R"(, "along_percent": 12.5)") + "]}")
                  .decals[0]
                  .along_permille,
              0)
        << "one that also holds along_permille keeps it";

    // A tenfold that does not fit is dropped too.
    const auto overflow = GameSettings::from_json(
        R"({"decals": [)" + decal_json(1, 0, R"(, "size_percent": 9223372036854775807)") + "]}");
    ASSERT_TRUE(overflow) << overflow.error().message;
    EXPECT_EQ(overflow->decals[0].size_permille, 300);
}

TEST(SettingsRead, BindingsCompletedAndRepaired) {
    const GameSettings dropped =
        read_ok(R"({"pad_binds": {"throttle": "South", "Throttle": "North"},)"
                R"( "binds": {"Horn": ["KeyH"], "Throttle": ["KeyA", "KeyB", "KeyC"]}})");
    EXPECT_EQ(dropped.pad_binds.at(Action::Throttle), "North");
    EXPECT_EQ(dropped.pad_binds.size(), ACTION_COUNT);
    EXPECT_EQ(dropped.pad_binds.at(Action::Brake), "LeftTrigger2") << "completed from the defaults";
    EXPECT_EQ(dropped.binds.size(), ACTION_COUNT);
    EXPECT_EQ(dropped.binds.at(Action::Throttle), (std::vector<std::string>{"KeyA", "KeyB"}));
    EXPECT_EQ(dropped.binds.at(Action::Brake), (std::vector<std::string>{"KeyS", "ArrowDown"}));

    const GameSettings pads =
        read_ok(R"({"pad_binds": {"Restart": "Start", "Menu": "South", "Camera": "Bogus"}})");
    EXPECT_EQ(pads.pad_binds.at(Action::Restart), "Select");
    EXPECT_EQ(pads.pad_binds.at(Action::Menu), "Start");
    EXPECT_EQ(pads.pad_binds.at(Action::Camera), "North");

    EXPECT_EQ(read_ok(R"({"pad_binds": {"Reverse": ""}})").pad_binds.at(Action::Reverse), "East");
    const GameSettings taken = read_ok(R"({"pad_binds": {"Reverse": "", "Handbrake": "East", "Mute": ""}})");
    EXPECT_EQ(taken.pad_binds.at(Action::Reverse), "") << "Handbrake holds East";
    EXPECT_EQ(taken.pad_binds.at(Action::Mute), "DPadLeft");
    EXPECT_EQ(read_ok(R"({"pad_binds": {"Clutch": ""}})").pad_binds.at(Action::Clutch), "");

    const GameSettings wheels =
        read_ok(R"({"wheel_binds": {"Throttle": "button#7", "Brake": "button#7@Wheel X",)"
                R"( "Clutch": "Start@Wheel X", "Menu": "button#1@Wheel X"}})");
    EXPECT_EQ(wheels.wheel_binds.at(Action::Throttle), "") << "a wheel binding must name its device";
    EXPECT_EQ(wheels.wheel_binds.at(Action::Brake), "button#7@Wheel X");
    EXPECT_EQ(wheels.wheel_binds.at(Action::Clutch), "");
    EXPECT_EQ(wheels.wheel_binds.at(Action::Menu), "Start");
}

TEST(SettingsRead, TheWrittenDefaultsReadBackUnchanged) {
    const GameSettings defaults;
    EXPECT_EQ(read_ok(defaults.to_text()), defaults);
    const nlohmann::json value = to_json_value(defaults);
    EXPECT_EQ(value.size(), 120u);
    EXPECT_TRUE(value["decals"].empty());
    EXPECT_TRUE(value["muted"].empty());
    EXPECT_EQ(value["steer_wind_up_secs"].get<double>(), static_cast<double>(0.2f));

    GameSettings odd;
    odd.tv_glow = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(to_json_value(odd)["tv_glow"].is_null());
    EXPECT_NE(odd.to_text().find("\"tv_glow\": null,"), std::string::npos);
}

}  // namespace
