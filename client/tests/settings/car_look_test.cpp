#include <gtest/gtest.h>

#include "client/settings/game_settings.hpp"
#include "common/tests/support/panic_text.hpp"

namespace {

using namespace client::settings;
using game::wire::style::Rgb;

TEST(CarLook, TheDefaultRecordDescribesTheDefaultCar) {
    EXPECT_EQ(GameSettings::defaults().car_style(), CarStyle{});
}

TEST(CarLook, PaintNumbersBecomeWholeNumbers) {
    const struct {
        float angle, spacing, blend;
        std::uint16_t degrees;
        std::uint8_t spacing_percent, blend_percent;
    } cases[] = {
        {345.0f, 0.35f, 1.0f, 345, 35, 100}, {-15.0f, 1.0f, 0.0f, 345, 100, 0},
        {360.0f, 0.006f, 0.004f, 0, 1, 0},   {359.5f, 3.0f, -1.0f, 0, 255, 0},
        {-0.5f, 0.333f, 0.5f, 359, 33, 50},
    };
    for (const auto& c : cases) {
        GameSettings s;
        s.paint_angle = c.angle;
        s.paint_spacing = c.spacing;
        s.paint_blend = c.blend;
        const CarStyle style = s.car_style();
        EXPECT_EQ(style.paint_angle_degrees, c.degrees) << c.angle;
        EXPECT_EQ(style.paint_spacing_percent, c.spacing_percent) << c.spacing;
        EXPECT_EQ(style.paint_blend_percent, c.blend_percent) << c.blend;
    }

    GameSettings numbered;
    EXPECT_FALSE(numbered.car_style().race_number);
    numbered.race_number = 300;
    EXPECT_EQ(numbered.car_style().race_number, 255);
    numbered.race_number = 42;
    EXPECT_EQ(numbered.car_style().race_number, 42);
}

TEST(CarLook, AStyleAppliedAndTakenBack) {
    CarStyle style;
    style.body_color = Rgb{10, 20, 30};
    style.steering_wheel_color = Rgb{1, 1, 1};
    style.paint_angle_degrees = 123;
    style.paint_spacing_percent = 33;
    style.race_number = 9;
    style.tach_colors[2] = Rgb{255, 0, 0};
    style.decals.push_back(CarDecal{1, 2, 3, 4, 5, 300, 100, 100, 10, Rgb{9, 9, 9}, 0, 0, 0, {}, 100});
    style.rim_style = "mesh";
    style.tyre_brand = 5;
    GameSettings s;
    s.set_car_style(style);
    EXPECT_EQ(s.paint_angle, 123.0f);
    EXPECT_FLOAT_EQ(s.paint_spacing, 0.33f);
    EXPECT_EQ(s.race_number, 9u);
    EXPECT_EQ(s.rim_style, "mesh");
    EXPECT_EQ(s.car_style(), style);

    GameSettings third;
    third.paint_spacing = 0.333f;
    third.set_car_style(third.car_style());
    EXPECT_EQ(third.paint_spacing, 0.33f);
}

TEST(CarLook, ColourSlots) {
    GameSettings s;
    s.set_colour(PrefTag::CarTachMid, Rgb{1, 2, 3});
    s.set_colour(PrefTag::CarDigits, Rgb{4, 5, 6});
    EXPECT_EQ(s.tach_colors[1], (Rgb{1, 2, 3}));
    EXPECT_EQ(s.colour(PrefTag::CarTachMid), (Rgb{1, 2, 3}));
    EXPECT_EQ(s.digit_color, (Rgb{4, 5, 6}));
    EXPECT_FALSE(s.colour(PrefTag::CarBodyColor));

    s.decals.resize(2);
    s.set_colour(Pref::car_decal(1, DecalRow::Accent), Rgb{7, 7, 7});
    EXPECT_EQ(s.decals[1].accent, (Rgb{7, 7, 7}));
    EXPECT_EQ(s.colour(Pref::car_decal(1, DecalRow::Accent)), (Rgb{7, 7, 7}));
    EXPECT_FALSE(s.colour(Pref::car_decal(5, DecalRow::Color)));
    const GameSettings before = s;
    s.set_colour(Pref::car_decal(5, DecalRow::Color), Rgb{1, 1, 1});
    EXPECT_EQ(s, before);

    EXPECT_EQ(common::testing::panic_text([&] { (void)s.colour(PrefTag::CarPaintAngle); }),
              "CarPaintAngle is not one of the driver's colours");
    EXPECT_EQ(common::testing::panic_text([&] { s.set_colour(Pref::car_decal(0, DecalRow::Size), {}); }),
              "CarDecal(0, Size) is not one of the driver's colours");
}

TEST(CarLook, DriverBadges) {
    using namespace std::string_view_literals;
    EXPECT_EQ(badged("", "Ann"sv), "Ann");
    EXPECT_EQ(badged("FR", "Ann"sv), "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 Ann");
    for (const char* not_a_country : {"zz", "fr", "none", "pirate", "FRA", "F"})
        EXPECT_EQ(badged(not_a_country, "Ann"sv), "Ann");
    // The badge on the screen badges the name's own text the same way.
    EXPECT_EQ(shown_badge("FR", "Ann"), "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 Ann");
    EXPECT_EQ(shown_badge("pirate", "Ann"), "Ann");
}

}  // namespace
