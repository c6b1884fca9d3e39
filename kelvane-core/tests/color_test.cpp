#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/color/color_gradient.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"

namespace {

using kelvane_core::color::Color;
using kelvane_core::color::Hsv;
using kelvane_core::color_gradient::ColorGradient;
using kelvane_core::color_gradient::GradientPoint;
using kelvane_core::reflect::Ref;

TEST(ColorText, ParsesHexAndNamesAndCarriesTheInputOnFailure) {
    struct Case {
        std::string text;
        Color expected;
    };
    const Case accepted[] = {
        {"#FF0000", {255, 0, 0, 255}},
        {"#ff000080", {255, 0, 0, 128}},
        {"#+F+F+F", {15, 15, 15, 255}},
        {"red", {255, 0, 0, 255}},
        {"Red", {255, 0, 0, 255}},
        {"RED", {255, 0, 0, 255}},
        {"dark slate gray", {47, 79, 79, 255}},
        {"Light_Sea_Green", {32, 178, 170, 255}},
        {"transparent", {0, 0, 0, 0}},
        {"green", {0, 255, 0, 255}},
    };
    for (const auto& c : accepted) {
        auto parsed = Color::from_str(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.expected) << c.text;
    }
    for (const std::string text : {"#F00", "#FF00001", "#GG0000", "#-10000", " red", "red ", " #FF0000",
                                   "darkslategray", "#FF00", "#", ""}) {
        auto parsed = Color::from_str(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), text);
    }
}

TEST(ColorText, HexPairsFollowIntegerParsingAndStayInsideTheText) {
    EXPECT_EQ(kelvane_core::color::hex_to_u8("#+A", 1, 3), 10);
    EXPECT_FALSE(kelvane_core::color::hex_to_u8("#++", 1, 3).has_value());
    EXPECT_FALSE(kelvane_core::color::hex_to_u8("#+", 1, 2).has_value());
    EXPECT_FALSE(kelvane_core::color::hex_to_u8("#F", 1, 3).has_value());
    EXPECT_FALSE(kelvane_core::color::hex_to_u8("#FF", 2, 1).has_value());
}

TEST(ColorText, HasOneHundredFortyDistinctNamesEachFound) {
    std::set<std::string_view> names;
    for (const auto& named : kelvane_core::color::named_colors()) {
        names.insert(named.name);
        EXPECT_EQ(Color::from_str(named.name), named.color) << named.name;
    }
    EXPECT_EQ(names.size(), 140u);
}

TEST(ColorHsv, ConvertsColoursToHueSaturationBrightness) {
    struct Case {
        Color color;
        Hsv expected;
    };
    const Case cases[] = {
        {{255, 0, 0, 255}, {0, 100, 100}},   {{255, 0, 255, 255}, {300, 100, 100}},
        {{0, 0, 255, 255}, {240, 100, 100}}, {{0, 0, 0, 255}, {0, 0, 0}},
        {{255, 255, 255, 9}, {0, 0, 100}},   {{128, 128, 128, 255}, {0, 0, 50.196083f}},
    };
    for (const auto& c : cases) {
        const Hsv hsv = Hsv::from(c.color);
        EXPECT_FLOAT_EQ(hsv.hue, c.expected.hue);
        EXPECT_FLOAT_EQ(hsv.saturation, c.expected.saturation);
        EXPECT_FLOAT_EQ(hsv.brightness, c.expected.brightness);
    }
}

TEST(ColorHsv, ConvertsBackClampingTheHue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Hsv hsv;
        Color expected;
    };
    const Case cases[] = {
        {{400, 100, 100}, {255, 0, 0, 255}},   {{360, 100, 100}, {255, 0, 0, 255}},
        {{0, 100, 100}, {255, 0, 0, 255}},     {{30, 50, 100}, {255, 191, 127, 255}},
        {{0, 0, 50}, {127, 127, 127, 255}},    {{nan, 100, 100}, {255, 0, 0, 255}},
        {{200, 0, 150}, {255, 255, 255, 255}}, {{-20, 100, 100}, {255, 0, 0, 255}},
        {{300, 100, 100}, {255, 0, 255, 255}},
    };
    for (const auto& c : cases) EXPECT_EQ(Color::from(c.hsv), c.expected) << c.hsv.hue;
}

TEST(ColorLerp, BlendsPerChannelAndSaturates) {
    const Color black{0, 0, 0, 255};
    const Color white{255, 255, 255, 255};
    EXPECT_EQ(black.lerp(white, 0.5f), (Color{127, 127, 127, 255}));
    EXPECT_EQ(black.lerp(white, 2.0f), white);
    EXPECT_EQ(black.lerp(white, -1.0f), black);
    EXPECT_EQ(white.lerp(black, 0.25f), (Color{192, 192, 192, 255}));
    EXPECT_EQ(black.lerp(white, std::numeric_limits<float>::quiet_NaN()), black);
    EXPECT_EQ(Color{}, white);
}

TEST(ColorGradientTest, SamplesBetweenSortedStops) {
    ColorGradient gradient;
    EXPECT_EQ(gradient.get_color(0.3f), (Color{255, 255, 255, 255}));
    gradient.add_point({1.0f, {255, 255, 255, 255}});
    EXPECT_EQ(gradient.get_color(-4.0f), (Color{255, 255, 255, 255}));
    gradient.add_point({0.0f, {0, 0, 0, 255}});
    EXPECT_EQ(gradient.get_color(0.5f), (Color{127, 127, 127, 255}));
    EXPECT_EQ(gradient.get_color(-1.0f), (Color{0, 0, 0, 255}));
    EXPECT_EQ(gradient.get_color(2.0f), (Color{255, 255, 255, 255}));
    gradient.add_point({0.5f, {255, 0, 0, 255}});
    gradient.add_point({0.5f, {0, 255, 0, 255}});
    ASSERT_EQ(gradient.points.size(), 4u);
    EXPECT_EQ(gradient.points[0].location, 0.0f);
    EXPECT_EQ(gradient.points[1].color, (Color{255, 0, 0, 255}));
    EXPECT_EQ(gradient.points[2].color, (Color{0, 255, 0, 255}));
    EXPECT_EQ(gradient.points[3].location, 1.0f);
    // The later stop at 0.5 is the highest at or before 0.75.
    EXPECT_EQ(gradient.get_color(0.75f), (Color{127, 255, 127, 255}));
}

TEST(ColorSaving, RoundTripsEveryTypeAndKeepsStoredGradientOrder) {
    using kelvane_core::visitor::tests::round_trip;
    Color color{1, 2, 3, 4};
    Color color_back;
    ASSERT_TRUE(round_trip(color, color_back).has_value());
    EXPECT_EQ(color_back, color);

    Hsv hsv{10.5f, 20, 30};
    Hsv hsv_back;
    ASSERT_TRUE(round_trip(hsv, hsv_back).has_value());
    EXPECT_EQ(hsv_back, hsv);

    ColorGradient gradient;
    gradient.points = {{0.9f, {1, 1, 1, 1}}, {0.1f, {2, 2, 2, 2}}};
    ColorGradient gradient_back;
    gradient_back.add_point({5.0f, {}});
    ASSERT_TRUE(round_trip(gradient, gradient_back).has_value());
    EXPECT_EQ(gradient_back, gradient);
}

TEST(ColorSaving, StoresNamedChannelsAndFailsOnAMissingOne) {
    namespace kv = kelvane_core::visitor;
    kv::Visitor writer;
    Color color{9, 8, 7, 6};
    ASSERT_TRUE(kv::visit(color, "C", writer).has_value());
    auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    for (const char* field : {"R<u8:9>", "G<u8:8>", "B<u8:7>", "A<u8:6>"}) {
        EXPECT_NE(text->find(field), std::string::npos) << *text;
    }

    kv::Visitor partial;
    {
        auto region = partial.enter_region("C");
        std::uint8_t r = 1;
        ASSERT_TRUE(kv::visit(r, "R", partial).has_value());
    }
    kv::Visitor reader = kv::tests::reloaded(partial);
    Color read_into{5, 5, 5, 5};
    EXPECT_FALSE(kv::visit(read_into, "C", reader).has_value());
}

TEST(ColorReflection, ListsFieldsWithNamesAndDocs) {
    using kelvane_core_tests::field_names;
    Color color{1, 2, 3, 4};
    EXPECT_EQ(field_names(Ref::of(color)), (std::vector<std::string>{"r", "g", "b", "a"}));
    EXPECT_EQ(Ref::of(color).type_name(), "kelvane_core::color::Color");
    EXPECT_EQ(Ref::of(color).assembly_name(), "kelvane-core");
    EXPECT_EQ(Ref::of(color).debug_text(), "Color { r: 1, g: 2, b: 3, a: 4 }");

    Hsv hsv;
    std::vector<std::string> docs;
    std::vector<std::string> display;
    Ref::of(hsv).fields_ref([&](std::span<const kelvane_core::reflect::FieldRef> fields) {
        for (const auto& field : fields) {
            docs.emplace_back(field.metadata->doc);
            display.emplace_back(field.metadata->display_name);
        }
    });
    EXPECT_EQ(docs, (std::vector<std::string>{" [0; 360] range", " [0; 100] range", " [0; 100] range"}));
    EXPECT_EQ(display, (std::vector<std::string>{"Hue", "Saturation", "Brightness"}));

    ColorGradient gradient;
    EXPECT_EQ(Ref::of(gradient).type_name(), "kelvane_core::color_gradient::ColorGradient");
    EXPECT_EQ(field_names(Ref::of(gradient)), (std::vector<std::string>{"points"}));
    GradientPoint point;
    EXPECT_EQ(Ref::of(point).type_name(), "kelvane_core::color_gradient::GradientPoint");
    EXPECT_EQ(field_names(Ref::of(point)), (std::vector<std::string>{"location", "color"}));
}

}  // namespace
