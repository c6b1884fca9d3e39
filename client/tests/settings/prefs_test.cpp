// The preference rows: their order and texts, their value texts, their
// stepping, the typed numbers, the graphics-tier row and the promise that
// no amount of stepping leaves a record the settings reader would change.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "client/settings/graphics_tier.hpp"
#include "client/settings/prefs/palette.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "client/settings/prefs/step_rules.hpp"
#include "game/wire/style/tire_makers.hpp"

namespace client::settings::prefs {
namespace {

using T = PrefTag;
using game::wire::style::Rgb;

constexpr Rgb WHITE{232, 232, 235};
constexpr Rgb BRONZE{168, 118, 66};

// Every preference a menu can offer: the menu list, the two left out of it,
// and every decal row of the first decal.
std::vector<Pref> every_row() {
    std::vector<Pref> rows = Pref::all();
    rows.push_back(T::Flag);
    rows.push_back(T::Chat);
    for (std::uint8_t r = 0; r < 14; ++r) rows.push_back(Pref::car_decal(0, static_cast<DecalRow>(r)));
    return rows;
}

game::wire::style::CarDecal logo_decal(std::uint16_t logo) {
    game::wire::style::CarDecal d;
    d.shape = 16;
    d.logo = logo;
    return d;
}

GameSettings with_decal() {
    GameSettings s;
    game::wire::style::CarDecal d;
    d.size_permille = 300;
    d.stretch_across_percent = d.stretch_up_percent = d.frame_size_percent = 100;
    s.decals.push_back(d);
    return s;
}

TEST(PrefTable, AllListsTheMenuRowsOnceInOrder) {
    const std::vector<Pref> all = Pref::all();
    ASSERT_EQ(all.size(), 109u);
    std::set<std::uint8_t> tags;
    for (const Pref p : all) tags.insert(static_cast<std::uint8_t>(p.tag));
    EXPECT_EQ(tags.size(), 109u);
    for (const T left_out : {T::CarDecal, T::Flag, T::Chat})
        EXPECT_FALSE(tags.contains(static_cast<std::uint8_t>(left_out))) << debug_text(left_out);
    EXPECT_EQ(all.front(), Pref(T::Graphics));
    EXPECT_EQ(all[18], Pref(T::RetroTv));
    EXPECT_EQ(all.back(), Pref(T::CarDigits));
    const auto at = [&](T tag) { return std::find(all.begin(), all.end(), Pref(tag)) - all.begin(); };
    EXPECT_EQ(at(T::MuteInBackground), at(T::VoiceVolume) + 1);
    EXPECT_EQ(at(T::PedalRamp), 38);  // third of the keyboard run
    EXPECT_EQ(at(T::SpeedSteer), 39);
    EXPECT_EQ(at(T::CarBodyColor), 53);  // the car look is the last 56
}

TEST(PrefTable, NamesHelpAndDebugTexts) {
    const struct {
        Pref pref;
        std::string_view name;
        std::string_view debug;
    } cases[] = {
        {T::Graphics, "Graphics", "Graphics"},
        {T::RetroTv, "Strength", "RetroTv"},
        {T::HudScale, "Display size", "HudScale"},
        {T::CarDigits, "Speed number color", "CarDigits"},
        {T::Flag, "Country flag", "Flag"},
        {T::Chat, "Chat", "Chat"},
        {Pref::car_decal(0, DecalRow::Accent), "Frame color", "CarDecal(0, Accent)"},
        {Pref::car_decal(7, DecalRow::Accent), "Frame color", "CarDecal(7, Accent)"},
        {Pref::car_decal(3, DecalRow::StretchUp), "Stretch vertically", "CarDecal(3, StretchUp)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pref::name(c.pref), c.name) << c.debug;
        EXPECT_EQ(debug_text(c.pref), c.debug);
    }
    EXPECT_EQ(Pref::help(T::Chat).substr(0, 30), "When the chat shows in a room:");
    EXPECT_EQ(Pref::help(Pref::car_decal(0, DecalRow::Angle)), "Rotates the decal.");
    EXPECT_EQ(Pref::help(Pref::car_decal(0, DecalRow::Color)),
              Pref::help(Pref::car_decal(9, DecalRow::Color)));
    for (const Pref p : every_row()) {
        EXPECT_FALSE(Pref::name(p).empty()) << debug_text(p);
        EXPECT_TRUE(Pref::help(p).ends_with(".")) << debug_text(p);
    }
}

TEST(PrefValue, TextsByRow) {
    const auto with = [](auto change) {
        GameSettings s = with_decal();
        change(s);
        return s;
    };
    const struct {
        GameSettings settings;
        Pref pref;
        std::string_view text;
    } cases[] = {
        {with([](GameSettings& s) { s.steer_wind_up_secs = 0.12f; }), T::SteerWindUp,
         "0.12 seconds (twitchy)"},
        {with([](GameSettings& s) { s.steer_wind_up_secs = 0.2f; }), T::SteerWindUp,
         "0.20 seconds (balanced)"},
        {with([](GameSettings& s) { s.steer_wind_up_secs = 0.5f; }), T::SteerWindUp,
         "0.50 seconds (very loose)"},
        {with([](GameSettings& s) { s.half_steer_speed = 12.5f; }), T::HalfSteerSpeed, "45 km/h"},
        {with([](GameSettings& s) { s.speed_unit = "mph"; }), T::HalfSteerSpeed, "28 mph"},
        {with([](GameSettings& s) { s.top_speed_steer = 0.08f; }), T::TopSpeedSteer, "8 percent of the lock"},
        {with([](GameSettings& s) { s.engine_volume = 0.55f; }), T::EngineVolume, "55 percent"},
        {with([](GameSettings& s) { s.master_volume = 1.25f; }), T::MasterVolume, "125 percent"},
        {with([](GameSettings& s) { s.retro_tv = 0.0f; }), T::RetroTv, "off"},
        {with([](GameSettings& s) { s.stick_steer_secs = 0.0f; }), T::StickSteer, "follows the stick"},
        {with([](GameSettings& s) { s.fps_cap = 0; }), T::FpsCap, "none"},
        {with([](GameSettings& s) { s.fps_cap = 144; }), T::FpsCap, "144 a second"},
        {with([](GameSettings&) {}), T::Resolution, "1600 x 900"},
        {with([](GameSettings& s) { s.fxaa = "fxaa_high"; }), T::AntiAliasing, "fxaa high"},
        {with([](GameSettings& s) { s.fxaa = "odd"; }), T::AntiAliasing, "fxaa"},
        {with([](GameSettings& s) { s.camera = "orbit"; }), T::Camera, "circling"},
        {with([](GameSettings& s) { s.race_against = "record"; }), T::RaceAgainst, "Fastest ghost"},
        {with([](GameSettings&) {}), T::CarUnderglowTubes, "hidden"},
        {with([](GameSettings& s) {
             s.body_color = Rgb{26, 43, 60};
         }),
         T::CarBodyColor, "#1a2b3c"},
        {with([](GameSettings&) {}), T::CarBodyColor, "auto"},
        {with([](GameSettings& s) { s.nut_color = BRONZE; }), T::CarNuts, "bronze"},
        {with([](GameSettings&) {}), T::CarNuts, "rim"},
        {with([](GameSettings& s) { s.tyre_brand = 128; }), T::CarTyreBrand, "stock"},
        {with([](GameSettings& s) { s.tyre_brand = game::wire::style::tyre_brand_logo("pirelli"); }),
         T::CarTyreBrand, "pirelli"},
        {with([](GameSettings&) {}), T::CarFlagRight, "your country"},
        {with([](GameSettings& s) { s.flag_right = "FR"; }), T::CarFlagRight, "France"},
        {with([](GameSettings& s) { s.flag_left = "XX"; }), T::CarFlagLeft, "unknown"},
        {with([](GameSettings& s) { s.flag_left = "pirate"; }), T::CarFlagLeft, "Pirate"},
        {with([](GameSettings&) {}), T::Flag, "auto"},
        {with([](GameSettings& s) { s.flag = "none"; }), T::Flag, "none"},
        {with([](GameSettings&) {}), T::CarLowerBand, "35 percent"},
        {with([](GameSettings&) {}), T::CarUpperBand, "off"},
        {with([](GameSettings&) {}), T::CarFenderFade, "hard edge"},
        {with([](GameSettings&) {}), T::CarRaceNumber, "off"},
        {with([](GameSettings&) {}), T::GraphicsCard, "auto"},
        {with([](GameSettings& s) { s.graphics_card = "pci-gone"; }), T::GraphicsCard, "auto"},
        {with([](GameSettings&) {}), Pref::car_decal(0, DecalRow::Shape), "name"},
        {with([](GameSettings& s) { s.decals[0].along_permille = -35; }), Pref::car_decal(0, DecalRow::Along),
         "-3.5 percent"},
        {with([](GameSettings&) {}), Pref::car_decal(0, DecalRow::Size), "30 percent"},
        {with([](GameSettings&) {}), Pref::car_decal(0, DecalRow::Color), "stock"},
        {with([](GameSettings& s) { s.decals[0].frame = 9; }), Pref::car_decal(0, DecalRow::Frame),
         "unknown"},
        {with([](GameSettings& s) { s.decals[0] = logo_decal(200); }), Pref::car_decal(0, DecalRow::Shape),
         "logo unknown logo"},
        {with([](GameSettings&) {}), Pref::car_decal(1, DecalRow::Angle), "gone"},
    };
    for (const auto& c : cases) EXPECT_EQ(pref_value(c.settings, c.pref), c.text) << debug_text(c.pref);
}

TEST(PrefValue, TheCardRowShowsTheCallersLabels) {
    CardChoices cards{{"auto", "pci-1"}, [](std::string_view c) {
                          return c == "auto" ? std::string("auto (Radeon)") : std::string("Radeon");
                      }};
    GameSettings s;
    EXPECT_EQ(pref_value(s, T::GraphicsCard, cards), "auto (Radeon)");
    EXPECT_TRUE(step_pref(s, T::GraphicsCard, 1, false, cards));
    EXPECT_EQ(s.graphics_card, "pci-1");
    EXPECT_EQ(pref_value(s, T::GraphicsCard, cards), "Radeon");
    // A card that has gone counts as the automatic choice.
    s.graphics_card = "pci-gone";
    EXPECT_EQ(pref_value(s, T::GraphicsCard, cards), "Radeon") << "the label names the card picked instead";
    EXPECT_TRUE(step_pref(s, T::GraphicsCard, 1, false, cards));
    EXPECT_EQ(s.graphics_card, "pci-1");
}

TEST(PrefStep, StepsByRow) {
    struct Case {
        std::string_view what;
        void (*before)(GameSettings&);
        Pref pref;
        std::int32_t steps;
        bool wrap;
        bool changed;
        bool (*after)(const GameSettings&);
    };
    const Case cases[] = {
        {"white after absent", [](GameSettings&) {}, T::CarBodyColor, 1, false, true,
         [](const GameSettings& s) { return s.body_color == Color(WHITE); }},
        {"bronze before absent", [](GameSettings&) {}, T::CarBodyColor, -1, true, true,
         [](const GameSettings& s) { return s.body_color == Color(BRONZE); }},
        {"absent stops", [](GameSettings&) {}, T::CarBodyColor, -1, false, false,
         [](const GameSettings& s) { return !s.body_color.has_value(); }},
        {"hex counts as absent",
         [](GameSettings& s) {
             s.body_color = Rgb{26, 43, 60};
         },
         T::CarBodyColor, 1, false, true, [](const GameSettings& s) { return s.body_color == Color(WHITE); }},
        {"lines on the grid", [](GameSettings& s) { s.tv_lines = 430.0f; }, T::TvLines, 1, false, true,
         [](const GameSettings& s) { return s.tv_lines == 460.0f; }},
        {"fov snaps", [](GameSettings& s) { s.fov_degrees = 78.4f; }, T::Fov, -1, false, true,
         [](const GameSettings& s) { return s.fov_degrees == 77.0f; }},
        {"size right",
         [](GameSettings& s) {
             s.resolution = {1700, 1000};
         },
         T::Resolution, 1, false, true,
         [](const GameSettings& s) {
             return s.resolution == Resolution{1920, 1080};
         }},
        {"size left",
         [](GameSettings& s) {
             s.resolution = {1700, 1000};
         },
         T::Resolution, -1, false, true,
         [](const GameSettings& s) {
             return s.resolution == Resolution{1600, 900};
         }},
        {"size wraps",
         [](GameSettings& s) {
             s.resolution = {5120, 1440};
         },
         T::Resolution, 1, true, true,
         [](const GameSettings& s) {
             return s.resolution == Resolution{1280, 720};
         }},
        {"cap right", [](GameSettings& s) { s.fps_cap = 50; }, T::FpsCap, 1, false, true,
         [](const GameSettings& s) { return s.fps_cap == 60u; }},
        {"cap left", [](GameSettings& s) { s.fps_cap = 50; }, T::FpsCap, -1, false, true,
         [](const GameSettings& s) { return s.fps_cap == 30u; }},
        {"cars off the list", [](GameSettings& s) { s.cars_shown = 7; }, T::CarsShown, 1, false, true,
         [](const GameSettings& s) { return s.cars_shown == 3u; }},
        {"chat unknown", [](GameSettings& s) { s.chat_shown = "sometimes"; }, T::Chat, 1, false, true,
         [](const GameSettings& s) { return s.chat_shown == "off"; }},
        {"angle goes round", [](GameSettings& s) { s.paint_angle = 345.0f; }, T::CarPaintAngle, 1, false,
         true, [](const GameSettings& s) { return s.paint_angle == 0.0f; }},
        {"along stops", [](GameSettings& s) { s.decals[0].along_permille = 500; },
         Pref::car_decal(0, DecalRow::Along), 1, false, false,
         [](const GameSettings& s) { return s.decals[0].along_permille == 500; }},
        {"along wraps", [](GameSettings& s) { s.decals[0].along_permille = 500; },
         Pref::car_decal(0, DecalRow::Along), 1, true, true,
         [](const GameSettings& s) { return s.decals[0].along_permille == -500; }},
        {"along reaches the end", [](GameSettings& s) { s.decals[0].along_permille = 495; },
         Pref::car_decal(0, DecalRow::Along), 1, true, true,
         [](const GameSettings& s) { return s.decals[0].along_permille == 500; }},
        {"shape into logos", [](GameSettings& s) { s.decals[0].shape = 15; },
         Pref::car_decal(0, DecalRow::Shape), 1, false, true,
         [](const GameSettings& s) { return s.decals[0].shape == 16 && s.decals[0].logo == 0; }},
        {"last logo wraps to the name", [](GameSettings& s) { s.decals[0] = logo_decal(127); },
         Pref::car_decal(0, DecalRow::Shape), 1, true, true,
         [](const GameSettings& s) { return s.decals[0].shape == 0 && s.decals[0].logo == 0; }},
        {"decal angle always wraps", [](GameSettings& s) { s.decals[0].angle_degrees = 355; },
         Pref::car_decal(0, DecalRow::Angle), 1, false, true,
         [](const GameSettings& s) { return s.decals[0].angle_degrees == 0; }},
        {"toggle by two", [](GameSettings&) {}, T::Borderless, 2, false, false,
         [](const GameSettings& s) { return !s.borderless; }},
        {"toggle by three", [](GameSettings&) {}, T::Borderless, 3, false, true,
         [](const GameSettings& s) { return s.borderless && s.graphics_auto; }},
        {"race number from off", [](GameSettings&) {}, T::CarRaceNumber, 1, false, true,
         [](const GameSettings& s) { return s.race_number == 0u; }},
        {"race number 99 wraps to off", [](GameSettings& s) { s.race_number = 99; }, T::CarRaceNumber, 1,
         true, true, [](const GameSettings& s) { return !s.race_number.has_value(); }},
        {"tyre brand first maker", [](GameSettings&) {}, T::CarTyreBrand, 1, false, true,
         [](const GameSettings& s) { return s.tyre_brand == game::wire::style::tyre_brand_logo("pirelli"); }},
        {"tyre brand wraps to the last maker", [](GameSettings&) {}, T::CarTyreBrand, -1, true, true,
         [](const GameSettings& s) {
             return s.tyre_brand == game::wire::style::tyre_brand_logo("vredestein");
         }},
        {"car flag after own country", [](GameSettings&) {}, T::CarFlagRight, 1, false, true,
         [](const GameSettings& s) { return s.flag_right == "velarkin"; }},
        {"flag after auto", [](GameSettings&) {}, T::Flag, 1, false, true,
         [](const GameSettings& s) { return s.flag == "none"; }},
        {"pattern size stops", [](GameSettings&) {}, T::CarPatternScale, 100, false, true,
         [](const GameSettings& s) { return s.pattern_scale_percent == 250; }},
        {"gone decal", [](GameSettings&) {}, Pref::car_decal(4, DecalRow::Size), 1, true, false,
         [](const GameSettings& s) { return s == with_decal(); }},
    };
    for (const Case& c : cases) {
        GameSettings s = with_decal();
        c.before(s);
        EXPECT_EQ(step_pref(s, c.pref, c.steps, c.wrap), c.changed) << c.what;
        EXPECT_TRUE(c.after(s)) << c.what << ": " << pref_value(s, c.pref);
    }
}

TEST(PrefStep, RulesOnTheirOwn) {
    EXPECT_EQ(step_index(0, 4, -1, true), 3);
    EXPECT_EQ(step_index(0, 4, -1, false), 0);
    EXPECT_EQ(step_index(2, 4, 63, true), 1);
    EXPECT_EQ(step_index(2, 4, 63, false), 3);
    EXPECT_EQ(step_number(0.55f, 0.05, 0, 1, 9, false), 1.0f);
    EXPECT_EQ(step_number(1.0f, 0.05, 0, 1, 1, true), 0.0f);
    EXPECT_EQ(step_number(std::nanf(""), 0.05, 0.6, 2, 0, false), 0.6f);
    EXPECT_EQ(step_u8(7, 5, 0, 60, 1, false), 10);  // off the grid: down to 5, then one step
    EXPECT_EQ(step_u8(60, 5, 0, 60, 1, true), 0);
    EXPECT_EQ(step_permille(-500, -500, 500, -1, true), 500);
    EXPECT_EQ(step_permille(-495, -500, 500, -1, true), -500);
    EXPECT_EQ(step_colour(Rgb{1, 2, 3}, 0, false), std::nullopt);
    EXPECT_EQ(step_flag("ZZ", 0, false), "");
    EXPECT_EQ(step_car_flag("", -1, true), "ZW");
}

TEST(PrefStep, OneOfTheFourCostlySettingsEndsTheAutomaticTier) {
    for (const T tag : {T::PrettyMode, T::Shadows, T::Resolution, T::FpsCap}) {
        GameSettings s;
        ASSERT_TRUE(s.graphics_auto);
        EXPECT_TRUE(step_pref(s, tag, 1, true)) << debug_text(tag);
        EXPECT_FALSE(s.graphics_auto) << debug_text(tag);
    }
    // No change, no end: the cap at the top of its list stays.
    GameSettings top;
    top.fps_cap = 360;
    EXPECT_FALSE(step_pref(top, T::FpsCap, 1, false));
    EXPECT_TRUE(top.graphics_auto);
}

TEST(TypedNumberText, WholeAndTenths) {
    const struct {
        std::int32_t value;
        bool permille;
        std::string_view text;
    } cases[] = {{125, false, "125"}, {-35, false, "-35"}, {125, true, "12.5"},
                 {120, true, "12"},   {-35, true, "-3.5"}, {0, true, "0"}};
    for (const auto& c : cases) EXPECT_EQ(TypedNumber::text(c.value, c.permille), c.text) << c.value;
}

TEST(TypedNumberRows, OnlyTheNumberRowsOfferOne) {
    GameSettings s = with_decal();
    s.paint_spacing = 0.35f;
    s.decals[0].along_permille = -125;
    EXPECT_EQ(typed_number(s, T::CarPaintSpacing), (TypedNumber{"percent", 35, false}));
    EXPECT_EQ(typed_number(s, T::CarPinstripeWidth), (TypedNumber{"mm", 10, false}));
    EXPECT_EQ(typed_number(s, T::CarRaceNumber), (TypedNumber{"", 0, false}));
    EXPECT_EQ(typed_number(s, Pref::car_decal(0, DecalRow::Along)), (TypedNumber{"percent", -125, true}));
    EXPECT_EQ(typed_number(s, Pref::car_decal(0, DecalRow::Angle)), (TypedNumber{"degrees", 0, false}));
    EXPECT_EQ(typed_number(s, Pref::car_decal(1, DecalRow::Along)), std::nullopt);
    EXPECT_EQ(typed_number(s, Pref::car_decal(0, DecalRow::Color)), std::nullopt);
    EXPECT_EQ(typed_number(s, T::Fov), std::nullopt);
}

TEST(PrefTier, TheGraphicsRow) {
    GameSettings fresh;
    EXPECT_EQ(pref_value(fresh, T::Graphics), "picked for you");
    follow_computer(fresh);
    EXPECT_TRUE(fresh.pretty_mode && fresh.shadows);
    EXPECT_EQ(fresh.resolution, (Resolution{1600, 900}));
    EXPECT_EQ(fresh.fps_cap, 240u);

    GameSettings medium;
    medium.graphics_tier = "medium";
    follow_computer(medium);
    EXPECT_EQ(pref_value(medium, T::Graphics), "medium (picked for you)");
    GameSettings left = medium;
    EXPECT_FALSE(step_pref(left, T::Graphics, -1, false));
    EXPECT_TRUE(left.graphics_auto);
    EXPECT_TRUE(step_pref(medium, T::Graphics, 1, false));
    EXPECT_EQ(pref_value(medium, T::Graphics), "low");
    EXPECT_FALSE(medium.graphics_auto);
    EXPECT_EQ(medium.fps_cap, 60u);
    // From the hand-picked low tier one step left is the computer's pick.
    EXPECT_TRUE(step_pref(medium, T::Graphics, -1, false));
    EXPECT_EQ(pref_value(medium, T::Graphics), "medium (picked for you)");

    for (const std::int32_t steps : {-1, 1, 2}) {
        GameSettings custom;
        custom.graphics_auto = false;
        custom.shadows = false;
        EXPECT_EQ(pref_value(custom, T::Graphics), "custom");
        EXPECT_TRUE(step_pref(custom, T::Graphics, steps, true)) << steps;
        EXPECT_TRUE(custom.graphics_auto) << steps;
        EXPECT_TRUE(custom.shadows) << steps;
    }

    GameSettings pretty;
    EXPECT_TRUE(step_pref(pretty, T::PrettyMode, 1, false));
    EXPECT_EQ(pref_value(pretty, T::Graphics), "custom");
}

// As the car-look randomiser steps: counts 0 to 63 with the wrap flag.
TEST(PrefInvariant, RandomStepsLeaveARecordTheReaderKeeps) {
    std::mt19937 random(141);
    const std::vector<Pref> rows = every_row();
    for (int round = 0; round < 5; ++round) {
        GameSettings s = with_decal();
        s.decals.push_back(s.decals[0]);
        for (int i = 0; i < 200; ++i) {
            Pref pref = rows[random() % rows.size()];
            if (pref.tag == T::CarDecal) pref.decal_index = static_cast<std::uint16_t>(random() % 3);
            step_pref(s, pref, static_cast<std::int32_t>(random() % 64), true);
        }
        const auto read = GameSettings::from_json(s.to_text());
        ASSERT_TRUE(read.has_value()) << read.error().message;
        EXPECT_EQ(read->to_text(), s.to_text()) << "round " << round;
        EXPECT_TRUE(*read == s) << "round " << round;
    }
    // Every row, every count of one randomiser pass, from the defaults.
    for (const Pref pref : rows)
        for (std::int32_t steps = 0; steps < 64; ++steps) {
            GameSettings s = with_decal();
            step_pref(s, pref, steps, true);
            const auto read = GameSettings::from_json(s.to_text());
            ASSERT_TRUE(read.has_value());
            EXPECT_TRUE(*read == s) << debug_text(pref) << " by " << steps << ": " << pref_value(s, pref);
        }
}

}  // namespace
}  // namespace client::settings::prefs
