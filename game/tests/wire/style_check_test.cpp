#include "game/wire/style/style_check.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "game/wire/style/decal_check.hpp"

namespace {

using game::wire::style::CarDecal;
using game::wire::style::CarStyle;
using game::wire::style::check;

CarDecal good_decal() {
    CarDecal d;
    d.shape = 3;
    d.size_permille = 200;
    d.stretch_up_percent = 100;
    d.stretch_across_percent = 100;
    d.frame_size_percent = 100;
    return d;
}

struct StyleCase {
    const char* what;
    std::function<void(CarStyle&)> change;
    std::optional<std::string> problem;
};

TEST(CarStyleCheck, FirstProblemInCheckingOrder) {
    const std::string paint_finishes = "gloss, satin, matte, metallic, pearlescent, candy, chrome, chameleon";
    const StyleCase cases[] = {
        {"default", [](CarStyle&) {}, std::nullopt},
        {"angle 359", [](CarStyle& s) { s.paint_angle_degrees = 359; }, std::nullopt},
        {"angle 360", [](CarStyle& s) { s.paint_angle_degrees = 360; },
         "the paint angle is 360 degrees, and must be below 360"},
        {"spacing 4", [](CarStyle& s) { s.paint_spacing_percent = 4; },
         "the paint spacing is 4 percent, and must be from 5 to 100"},
        {"spacing 5", [](CarStyle& s) { s.paint_spacing_percent = 5; }, std::nullopt},
        {"spacing 101", [](CarStyle& s) { s.paint_spacing_percent = 101; },
         "the paint spacing is 101 percent, and must be from 5 to 100"},
        {"blend 101", [](CarStyle& s) { s.paint_blend_percent = 101; },
         "the paint blend is 101 percent, and must be from 0 to 100"},
        {"pattern scale 19", [](CarStyle& s) { s.pattern_scale_percent = 19; },
         "the pattern scale is 19 percent, and must be from 20 to 250"},
        {"pattern scale 251", [](CarStyle& s) { s.pattern_scale_percent = 251; },
         "the pattern scale is 251 percent, and must be from 20 to 250"},
        {"pattern scale 250", [](CarStyle& s) { s.pattern_scale_percent = 250; }, std::nullopt},
        {"front before rear",
         [](CarStyle& s) {
             s.front_fender_reach_cm = 19;
             s.rear_fender_reach_cm = 200;
         },
         "the front fender reach is 19 cm, and must be from 20 to 120"},
        {"rear 121", [](CarStyle& s) { s.rear_fender_reach_cm = 121; },
         "the rear fender reach is 121 cm, and must be from 20 to 120"},
        {"fade 101", [](CarStyle& s) { s.fender_fade_percent = 101; },
         "the fender fade is 101 percent, and must be from 0 to 100"},
        {"lower band 61", [](CarStyle& s) { s.lower_band_percent = 61; },
         "the lower band is 61 percent, and must be from 0 to 60"},
        {"upper band 61", [](CarStyle& s) { s.upper_band_percent = 61; },
         "the upper band is 61 percent, and must be from 0 to 60"},
        {"pinstripe 0", [](CarStyle& s) { s.pinstripe_mm = 0; },
         "the pinstripe is 0 mm, and must be from 1 to 40"},
        {"pinstripe 40", [](CarStyle& s) { s.pinstripe_mm = 40; }, std::nullopt},
        {"201 decals, the first bad",
         [](CarStyle& s) {
             s.decals.assign(201, good_decal());
             s.decals[0].shape = 17;
         },
         "the car has 201 decals, and may have 200"},
        {"200 good decals", [](CarStyle& s) { s.decals.assign(200, good_decal()); }, std::nullopt},
        {"bad third decal",
         [](CarStyle& s) {
             s.decals.assign(4, good_decal());
             s.decals[2].angle_degrees = 360;
         },
         "decal 3: it is turned 360 degrees, and must be below 360"},
        {"tyre brand pirelli", [](CarStyle& s) { s.tyre_brand = 30; }, std::nullopt},
        {"tyre brand vredestein", [](CarStyle& s) { s.tyre_brand = 126; }, std::nullopt},
        {"tyre brand velarkin", [](CarStyle& s) { s.tyre_brand = 0; },
         "the tire brand is logo 0, which is not a tire maker"},
        {"tyre brand past the logos", [](CarStyle& s) { s.tyre_brand = 65535; },
         "the tire brand is logo 65535, which is not a tire maker"},
        {"race number 99", [](CarStyle& s) { s.race_number = 99; }, std::nullopt},
        {"race number 100", [](CarStyle& s) { s.race_number = 100; },
         "the race number is 100, and must be from 0 to 99"},
        {"paint finish carbon", [](CarStyle& s) { s.paint_finish = "carbon"; },
         "the paint finish \"carbon\" is not one of " + paint_finishes},
        {"paint finish Gloss", [](CarStyle& s) { s.paint_finish = "Gloss"; },
         "the paint finish \"Gloss\" is not one of " + paint_finishes},
        {"carbon trim and pattern",
         [](CarStyle& s) {
             s.fender_finish = "carbon";
             s.spoiler_finish = "carbon";
             s.pattern = "carbon";
         },
         std::nullopt},
        {"spoiler finish", [](CarStyle& s) { s.spoiler_finish = ""; },
         "the spoiler finish \"\" is not one of body, gloss, satin, matte, metallic, pearlescent, candy, "
         "chrome, "
         "chameleon, carbon"},
        {"underglow style", [](CarStyle& s) { s.underglow_style = "disco"; },
         "the underglow style \"disco\" is not one of steady, pulse, rainbow, speed"},
        {"car flag", [](CarStyle& s) { s.car_flag = "huge"; },
         "the car flag \"huge\" is not one of off, small, big"},
        {"quotes and controls are escaped", [](CarStyle& s) { s.rim_finish = "a\"b\\c\td\n"; },
         "the rim finish \"a\\\"b\\\\c\\td\\n\" is not one of metal, plastic"},
        {"30 characters are cut to 24", [](CarStyle& s) { s.rim_style = std::string(30, 'x'); },
         "the rim style \"" + std::string(24, 'x') +
             "\"... is not one of race, thin sparse, thin, thinner, fat, dish, twin, star, turbine, mesh"},
        {"characters, not bytes, are counted",
         [](CarStyle& s) {
             s.tyre_tread.clear();
             for (int i = 0; i < 25; ++i) s.tyre_tread += "é";
         },
         [] {
             std::string shown;
             for (int i = 0; i < 24; ++i) shown += "é";
             return "the tire tread \"" + shown +
                    "\"... is not one of grooved, slick, f1, rain, hex, knobby, mud, trail, chevron";
         }()},
        {"tire sidewall", [](CarStyle& s) { s.tyre_wall = "whitewall"; },
         "the tire sidewall \"whitewall\" is not one of ring, plain, white wall"},
        {"flags US and checkered",
         [](CarStyle& s) {
             s.flag_right = "US";
             s.flag_left = "checkered";
         },
         std::nullopt},
        {"flag code in lower case", [](CarStyle& s) { s.flag_right = "us"; },
         "the right flag is \"us\", which is no country or flag the game has"},
        {"flag by country name", [](CarStyle& s) { s.flag_left = "United States"; },
         "the left flag is \"United States\", which is no country or flag the game has"},
        {"flag by label", [](CarStyle& s) { s.flag_right = "Checkered"; },
         "the right flag is \"Checkered\", which is no country or flag the game has"},
        {"a long flag is not cut", [](CarStyle& s) { s.flag_right = std::string(30, 'y'); },
         "the right flag is \"" + std::string(30, 'y') + "\", which is no country or flag the game has"},
        {"flag side before flag",
         [](CarStyle& s) {
             s.flag_side = "middle";
             s.flag_right = "XX";
         },
         "the flag side \"middle\" is not one of right, left, both, crossed 30, crossed 45, crossed 60"},
        {"numbers before names",
         [](CarStyle& s) {
             s.paint_finish = "flat";
             s.race_number = 200;
         },
         "the race number is 200, and must be from 0 to 99"},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.what);
        CarStyle style;
        c.change(style);
        EXPECT_EQ(check(style), c.problem);
    }
}

struct DecalCase {
    const char* what;
    std::function<void(CarDecal&)> change;
    std::optional<std::string> problem;
};

TEST(CarDecalCheck, FirstProblemInCheckingOrder) {
    const DecalCase cases[] = {
        {"good", [](CarDecal&) {}, std::nullopt},
        {"logo 127", [](CarDecal& d) { d.shape = 16, d.logo = 127; }, std::nullopt},
        {"logo 128", [](CarDecal& d) { d.shape = 16, d.logo = 128; },
         "its logo is number 128, and the game has 128"},
        {"circle naming a logo", [](CarDecal& d) { d.logo = 5; }, "it is a circle and names logo 5"},
        {"shape 17", [](CarDecal& d) { d.shape = 17, d.font = 99; },
         "its shape is number 17, and there are 17"},
        {"font 17", [](CarDecal& d) { d.font = 17, d.frame = 9; },
         "its font is number 17, and the game has 17"},
        {"frame 5", [](CarDecal& d) { d.frame = 5, d.projection = 6; },
         "its frame is number 5, and there are 5"},
        {"projection 6", [](CarDecal& d) { d.projection = 6; },
         "its projection is number 6, and there are 6"},
        {"along -501 before up",
         [](CarDecal& d) {
             d.along_permille = -501;
             d.up_permille = 900;
         },
         "it is moved -50.1 percent along the car, and must be from -50 to 50"},
        {"moves at the limits",
         [](CarDecal& d) {
             d.along_permille = -500;
             d.up_permille = 500;
             d.across_permille = 500;
         },
         std::nullopt},
        {"up 505", [](CarDecal& d) { d.up_permille = 505; },
         "it is moved 50.5 percent up the car, and must be from -50 to 50"},
        {"across -32768", [](CarDecal& d) { d.across_permille = -32768; },
         "it is moved -3276.8 percent across the car, and must be from -50 to 50"},
        {"size 19", [](CarDecal& d) { d.size_permille = 19; },
         "its size is 1.9 percent, and must be from 2 to 100"},
        {"size 20", [](CarDecal& d) { d.size_permille = 20; }, std::nullopt},
        {"size 1000", [](CarDecal& d) { d.size_permille = 1000; }, std::nullopt},
        {"size 1001", [](CarDecal& d) { d.size_permille = 1001; },
         "its size is 100.1 percent, and must be from 2 to 100"},
        {"vertical stretch 251", [](CarDecal& d) { d.stretch_up_percent = 251; },
         "its vertical stretch is 251 percent, and must be from 10 to 250"},
        {"horizontal stretch 9", [](CarDecal& d) { d.stretch_across_percent = 9; },
         "its horizontal stretch is 9 percent, and must be from 10 to 250"},
        {"stretches at the limits",
         [](CarDecal& d) {
             d.stretch_up_percent = 10;
             d.stretch_across_percent = 250;
         },
         std::nullopt},
        {"frame size 24", [](CarDecal& d) { d.frame_size_percent = 24; },
         "its frame is 24 percent of its stock size, and must be from 25 to 250"},
        {"frame size 251", [](CarDecal& d) { d.frame_size_percent = 251; },
         "its frame is 251 percent of its stock size, and must be from 25 to 250"},
        {"frame size 25", [](CarDecal& d) { d.frame_size_percent = 25; }, std::nullopt},
        {"angle 360", [](CarDecal& d) { d.angle_degrees = 360; },
         "it is turned 360 degrees, and must be below 360"},
        {"angle 359 and both colours",
         [](CarDecal& d) {
             d.angle_degrees = 359;
             d.color = {{1, 2, 3}};
             d.accent = {{4, 5, 6}};
         },
         std::nullopt},
    };
    for (const DecalCase& c : cases) {
        SCOPED_TRACE(c.what);
        CarDecal decal = good_decal();
        c.change(decal);
        EXPECT_EQ(check(decal), c.problem);
    }
}

}  // namespace
