// The car's appearance derived from its style.

#include <gtest/gtest.h>

#include "client/car/car_mesh/appearance.hpp"
#include "common/tests/support/panic_text.hpp"

namespace {

using client::car::car_mesh::CarAppearance;
using client::car::car_mesh::Color;
using common::testing::panic_text;
using game::wire::style::CarStyle;
using game::wire::style::Rgb;

const Color appearance_fallback = Color::opaque(10, 20, 30);

TEST(CarAppearance, ResolvesColoursAndTurnsNumbersIntoUnits) {
    CarStyle style;
    style.body_color_4 = Rgb{1, 2, 3};
    style.tach_colors = {Rgb{9, 9, 9}, std::nullopt, Rgb{8, 8, 8}};
    style.pinstripe_mm = 3;
    style.front_fender_reach_cm = 12;
    style.paint_spacing_percent = 50;
    style.race_number = 7;
    style.rim_style = "thin sparse";
    style.tyre_tread = "chevron";
    style.tyre_wall = "white wall";
    style.rim_finish = "metal";
    const CarAppearance a = CarAppearance::of(style, appearance_fallback, "Ana", "PT");
    EXPECT_EQ(a.body_color, appearance_fallback);
    EXPECT_EQ(a.spring_color, appearance_fallback);
    EXPECT_EQ(a.extra_body_colors, std::vector<Color>{Color::opaque(1, 2, 3)});
    EXPECT_EQ(a.tach_colors[0], Color::opaque(9, 9, 9));
    EXPECT_EQ(a.tach_colors[1], Color::opaque(255, 210, 40));
    EXPECT_EQ(a.tach_colors[2], Color::opaque(8, 8, 8));
    EXPECT_FLOAT_EQ(a.trim.pinstripe_width, 0.003f);
    EXPECT_FLOAT_EQ(a.trim.front_fender_reach, 0.12f);
    EXPECT_FLOAT_EQ(a.paint_spacing, 0.5f);
    EXPECT_EQ(a.race_number, 7u);
    EXPECT_EQ(a.rim_style, client::car::car_mesh::RimStyle::ThinSparse);
    EXPECT_EQ(a.tread, client::car::car_mesh::Tread::Chevron);
    EXPECT_EQ(a.tyre_wall, client::car::car_mesh::TyreWall::WhiteWall);
    EXPECT_EQ(a.rim_finish, client::car::car_mesh::RimFinish::Metal);
    EXPECT_EQ(a.driver_name, "Ana");
    EXPECT_EQ(a.country_flag, "PT");
    EXPECT_TRUE(CarAppearance::of(CarStyle{}, appearance_fallback, "", "").extra_body_colors.empty());
}

TEST(CarAppearance, ShiftColourTurnsTheBodysHue) {
    struct Case {
        Rgb body;
        Color shift;
    };
    const Case cases[] = {
        {{255, 0, 0}, Color::opaque(0, 255, 0)},
        {{0, 0, 255}, Color::opaque(255, 0, 0)},
        {{128, 128, 128}, Color::opaque(128, 128, 128)},
    };
    for (const Case& c : cases) {
        CarStyle style;
        style.body_color = c.body;
        EXPECT_EQ(CarAppearance::of(style, appearance_fallback, "", "").trim.shift_color, c.shift);
    }
}

TEST(CarAppearance, PickedColoursChooseMetalOrPlastic) {
    struct Case {
        Color color;
        std::uint8_t kind;
    };
    const Case cases[] = {
        {Color::opaque(168, 172, 178), 1}, {Color::opaque(232, 232, 235), 6},
        {Color::opaque(128, 128, 130), 1}, {Color::opaque(120, 100, 90), 6},
        {Color::opaque(20, 20, 20), 6},    {Color::opaque(240, 240, 240), 6},
        {Color::opaque(168, 118, 66), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(client::car::car_mesh::picked_finish(c.color), c.kind)
            << int(c.color.r) << "," << int(c.color.g);
    }
}

TEST(CarAppearance, UnknownNamesStopWithTheList) {
    struct Case {
        void (*spoil)(CarStyle&);
        const char* message;
    };
    const Case cases[] = {
        {[](CarStyle& s) { s.paint_finish = "Gloss"; },
         "'Gloss' is not a paint finish, they are [\"gloss\", \"satin\", \"matte\", \"metallic\", "
         "\"pearlescent\", "
         "\"candy\", \"chrome\", \"chameleon\"]"},
        {[](CarStyle& s) { s.paint_finish = "gloss "; }, "'gloss ' is not a paint finish, they are ["},
        {[](CarStyle& s) { s.pattern = "spots"; }, "'spots' is not a paint pattern, they are [\"off\", "},
        {[](CarStyle& s) { s.spoiler_finish = "wood"; },
         "'wood' is not a spoiler finish, they are [\"body\", "},
        {[](CarStyle& s) { s.tyre_tread = "white wall"; },
         "'white wall' is not a tyre tread, the treads are [\"grooved\", "},
        {[](CarStyle& s) { s.rim_finish = "gold"; },
         "'gold' is not a rim finish, the finishes are [\"metal\", \"plastic\"]"},
        {[](CarStyle& s) { s.tyre_wall = "stripe"; },
         "'stripe' is not a tyre sidewall, the sidewalls are [\"ring\", \"plain\", \"white wall\"]"},
    };
    for (const Case& c : cases) {
        CarStyle style;
        c.spoil(style);
        const std::string text = panic_text([&] { CarAppearance::of(style, appearance_fallback, "", ""); });
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
    }
}

TEST(CarAppearance, EveryFieldTakesPartInEquality) {
    CarStyle style;
    const CarAppearance base = CarAppearance::of(style, appearance_fallback, "Ana", "PT");
    EXPECT_EQ(base, CarAppearance::of(style, appearance_fallback, "Ana", "PT"));

    CarStyle with_decal = style;
    with_decal.decals.push_back({});
    EXPECT_NE(base, CarAppearance::of(with_decal, appearance_fallback, "Ana", "PT"));
    EXPECT_NE(base, CarAppearance::of(style, appearance_fallback, "Ana", "FI"));
    CarStyle tubes = style;
    tubes.underglow_tubes = true;
    EXPECT_NE(base, CarAppearance::of(tubes, appearance_fallback, "Ana", "PT"));
    EXPECT_NE(base, CarAppearance::of(style, Color::opaque(10, 20, 31), "Ana", "PT"));
}

}  // namespace
