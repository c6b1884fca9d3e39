#include "game/wire/style/car_style_json.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "game/tests/json/json_test_support.hpp"
#include "game/tests/support/style_samples.hpp"

namespace {

using game::json::PullParser;
using game::json::test_support::without_position;
using game::wire::style::car_style_from_json;
using game::wire::style::car_style_to_json;
using game::wire::style::CarStyle;
using game::wire::style::optional_car_style_from_json;
using game::wire::style::Rgb;
using Json = nlohmann::json;

constexpr std::array<std::string_view, 24> REQUIRED = {
    "paint_angle_degrees",
    "paint_spacing_percent",
    "paint_blend_percent",
    "paint_finish",
    "pattern",
    "pattern_scale_percent",
    "lower_band_percent",
    "front_fender_reach_cm",
    "fender_fade_percent",
    "fender_finish",
    "tach_colors",
    "upper_band_percent",
    "pinstripe_mm",
    "decals",
    "underglow_style",
    "underglow_tubes",
    "car_flag",
    "flag_side",
    "flag_right",
    "flag_left",
    "rim_finish",
    "rim_style",
    "tyre_tread",
    "tyre_wall",
};

bool is_required(std::string_view key) {
    return std::ranges::find(REQUIRED, key) != REQUIRED.end();
}

using StyleOutcome = std::variant<CarStyle, std::string>;

// Reads a whole text as one style: the style, or the error without position.
StyleOutcome read(const std::string& text) {
    PullParser p(text);
    auto style = car_style_from_json(p);
    if (!style) return without_position(style.error().message);
    p.finish();
    EXPECT_TRUE(p.ok()) << text;
    return *style;
}

// A style's object with raw members placed before its own.
std::string with_leading(const Json& style, const std::string& members) {
    return "{" + members + "," + style.dump().substr(1);
}

TEST(CarStyleJson, WritesEveryKeyInByteOrderAndReadsBackEqual) {
    EXPECT_EQ(
        car_style_to_json(CarStyle{}).dump(),
        R"({"body_color":null,"body_color_2":null,"body_color_3":null,"body_color_4":null,)"
        R"("car_flag":"off","decals":[],"digit_color":null,"fender_color":null,"fender_fade_percent":0,)"
        R"("fender_finish":"body","flag_left":"","flag_mast_color":null,"flag_right":"",)"
        R"("flag_side":"right","front_fender_reach_cm":55,"helmet_color":null,"intake_inner_color":null,)"
        R"("intake_ring_color":null,"link_color":null,"lower_band_color":null,"lower_band_percent":35,)"
        R"("nut_color":null,"paint_angle_degrees":0,"paint_blend_percent":100,"paint_finish":"gloss",)"
        R"("paint_spacing_percent":100,"pattern":"off","pattern_color":null,"pattern_scale_percent":100,)"
        R"("pinstripe_color":null,"pinstripe_mm":10,"race_number":null,"rear_fender_reach_cm":55,)"
        R"("rim_color":null,"rim_finish":"plastic","rim_style":"race","shift_color":null,)"
        R"("spoiler_color":null,"spoiler_finish":"body","spoiler_mount_color":null,"spring_color":null,)"
        R"("spring_gradient":null,"steering_wheel_color":null,"strut_color":null,"tach_colors":[null,null,)"
        R"(null],"tyre_brand":null,"tyre_color":null,"tyre_tread":"grooved","tyre_wall":"ring",)"
        R"("tyre_wall_color":null,"underglow_color":null,"underglow_style":"steady",)"
        R"("underglow_tubes":false,"upper_band_color":null,"upper_band_percent":0,"visor_color":null})");

    for (const CarStyle& style : {CarStyle{}, game::tests::rich_style()}) {
        EXPECT_EQ(read(car_style_to_json(style).dump()), StyleOutcome(style));
        EXPECT_EQ(read(car_style_to_json(style).dump(4)), StyleOutcome(style));
    }
}

TEST(CarStyleJson, RequiredKeysMustBeThereAndTheOthersTakeTheirValues) {
    const Json rich = car_style_to_json(game::tests::rich_style());
    const Json defaults = car_style_to_json(CarStyle{});
    // One key left out at a time.
    for (std::string_view key : game::tests::STYLE_KEYS) {
        Json given = rich;
        given.erase(std::string(key));
        const StyleOutcome outcome = read(given.dump());
        if (is_required(key)) {
            EXPECT_EQ(outcome, StyleOutcome(fmt::format("missing field `{}`", key)));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<CarStyle>(outcome))
            << key << ": " << std::get<std::string>(outcome);
        Json expected = rich;
        expected[std::string(key)] = defaults[std::string(key)];
        EXPECT_EQ(car_style_to_json(std::get<CarStyle>(outcome)), expected) << key;
    }

    // Only the 24 required keys: every colour and optional number none, a
    // rear reach of 55, a spoiler finish of "body".
    Json only_required = Json::object();
    for (std::string_view key : REQUIRED) only_required[std::string(key)] = rich[std::string(key)];
    Json expected = defaults;
    for (std::string_view key : REQUIRED) expected[std::string(key)] = rich[std::string(key)];
    const StyleOutcome outcome = read(only_required.dump());
    ASSERT_TRUE(std::holds_alternative<CarStyle>(outcome)) << std::get<std::string>(outcome);
    EXPECT_EQ(car_style_to_json(std::get<CarStyle>(outcome)), expected);
    EXPECT_EQ(std::get<CarStyle>(outcome).rear_fender_reach_cm, 55);
    EXPECT_EQ(std::get<CarStyle>(outcome).spoiler_finish, "body");

    // The first missing field in declaration order is named.
    Json two_missing = rich;
    two_missing.erase("decals");
    two_missing.erase("paint_angle_degrees");
    EXPECT_EQ(read(two_missing.dump()), StyleOutcome("missing field `paint_angle_degrees`"));
}

TEST(CarStyleJson, FenderReachHasASecondNameThatCountsAsTheFrontReach) {
    Json old = car_style_to_json(CarStyle{});
    old.erase("front_fender_reach_cm");
    old.erase("rear_fender_reach_cm");
    old["fender_reach_cm"] = 40;
    CarStyle expected;
    expected.front_fender_reach_cm = 40;
    EXPECT_EQ(read(old.dump()), StyleOutcome(expected));
    old["rear_fender_reach_cm"] = 70;
    expected.rear_fender_reach_cm = 70;
    EXPECT_EQ(read(old.dump()), StyleOutcome(expected));

    // Both names: the field is given twice, whichever comes first.
    const Json current = car_style_to_json(CarStyle{});
    EXPECT_EQ(read(with_leading(current, R"("fender_reach_cm":40)")),
              StyleOutcome("duplicate field `front_fender_reach_cm`"));
    EXPECT_EQ(read(with_leading(old, R"("front_fender_reach_cm":40)")),
              StyleOutcome("duplicate field `front_fender_reach_cm`"));
}

TEST(CarStyleJson, KnownKeysMayNotRepeatUnknownOnesMay) {
    const Json style = car_style_to_json(CarStyle{});
    EXPECT_EQ(read(with_leading(style, R"("body_color":[1,2,3])")), StyleOutcome("duplicate field `body_color`"));
    Json first_null = style;
    first_null.erase("body_color");
    EXPECT_EQ(read(with_leading(first_null, R"("body_color":null,"body_color":[1,2,3])")),
              StyleOutcome("duplicate field `body_color`"));
    EXPECT_EQ(read(with_leading(style, R"("decals":[])")), StyleOutcome("duplicate field `decals`"));
    EXPECT_EQ(read(with_leading(style, R"("theme":1,"theme":{"a":[{}]},"theme":"x")")), StyleOutcome(CarStyle{}));

    PullParser p("{\"pattern\": \"off\",\n \"pattern\": \"off\"}");
    EXPECT_EQ(car_style_from_json(p).error().message, "duplicate field `pattern` at line 2 column 11");
}

TEST(CarStyleJson, EachKeyTakesItsOwnValueForm) {
    struct Case {
        const char* key;
        std::string value;  // raw JSON text
        std::variant<std::function<void(CarStyle&)>, std::string> expected;
    };
    const std::string colour = "a colour [red, green, blue] of integers from 0 to 255";
    const std::string three = "an array of three colours, each [red, green, blue] or null";
    const Case cases[] = {
        {"decals", "[]", [](CarStyle&) {}},
        {"decals", "null", "invalid type: null, expected a list of decals"},
        {"decals", R"([{"shape":1}])", "missing field `projection`"},
        {"pattern", "null", "invalid type: null, expected a string"},
        {"pattern", "\"Checker\"", [](CarStyle& s) { s.pattern = "Checker"; }},
        {"underglow_tubes", "null", "invalid type: null, expected a boolean"},
        {"underglow_tubes", "1", "invalid type: integer 1, expected a boolean"},
        {"tach_colors", "null", "invalid type: null, expected " + three},
        {"tach_colors", "[null,null]", "invalid length 2, expected " + three},
        {"tach_colors", "[null,null,null,null]", "invalid length 4, expected " + three},
        {"tach_colors", "[null,[0,0,0],null]",
         [](CarStyle& s) {
             s.tach_colors[1] = Rgb{0, 0, 0};
         }},
        {"race_number", "256", "invalid value: integer 256, expected an integer from 0 to 255"},
        {"race_number", "-1", "invalid value: integer -1, expected an integer from 0 to 255"},
        {"race_number", "null", [](CarStyle&) {}},
        {"race_number", "7", [](CarStyle& s) { s.race_number = 7; }},
        {"tyre_brand", "65535", [](CarStyle& s) { s.tyre_brand = 65535; }},
        {"tyre_brand", "65536", "invalid value: integer 65536, expected an integer from 0 to 65535"},
        {"pinstripe_mm", "10.0", "invalid type: number 10.0, expected an integer from 0 to 255"},
        {"pinstripe_mm", "1e1", "invalid type: number 1e1, expected an integer from 0 to 255"},
        {"pinstripe_mm", "null", "invalid type: null, expected an integer from 0 to 255"},
        {"paint_angle_degrees", "65536", "invalid value: integer 65536, expected an integer from 0 to 65535"},
        {"body_color", "[1,2]", "invalid length 2, expected " + colour},
        {"body_color", "[1,2,3,4]", "invalid length 4, expected " + colour},
        {"body_color", "[1,2,256]", "invalid value: integer 256, expected an integer from 0 to 255"},
        {"body_color", "\"#ff0000\"", "invalid type: string \"#ff0000\", expected " + colour},
        {"body_color", "[200,16,46]",
         [](CarStyle& s) {
             s.body_color = Rgb{200, 16, 46};
         }},
        {"flag_left", "\"\\u00e9\\\"\"", [](CarStyle& s) { s.flag_left = "\xC3\xA9\""; }},
        // Unknown keys: read over whatever their value, refused only when malformed.
        {"livery", R"({"a":[1,{"b":null}]})", [](CarStyle&) {}},
        {"livery", "[[],[]]", [](CarStyle&) {}},
        {"livery", "-1.5e3", [](CarStyle&) {}},
        {"livery", "[1,}", "expected a value"},
        {"Pattern", "\"off\"", [](CarStyle&) {}},  // case matters: an unknown key
    };
    for (const Case& c : cases) {
        Json base = car_style_to_json(CarStyle{});
        base.erase(c.key);
        const StyleOutcome outcome = read(with_leading(base, fmt::format(R"("{}":{})", c.key, c.value)));
        if (const auto* message = std::get_if<std::string>(&c.expected)) {
            EXPECT_EQ(outcome, StyleOutcome(*message)) << c.key << " " << c.value;
        } else {
            CarStyle expected;
            std::get<0>(c.expected)(expected);
            EXPECT_EQ(outcome, StyleOutcome(expected)) << c.key << " " << c.value;
        }
    }
    // A required key in the wrong case is missing.
    Json renamed = car_style_to_json(CarStyle{});
    renamed.erase("pattern");
    renamed["Pattern"] = "off";
    EXPECT_EQ(read(renamed.dump()), StyleOutcome("missing field `pattern`"));
}

TEST(CarStyleJson, ArrayFormIsTheValuesInFieldOrder) {
    const CarStyle rich = game::tests::rich_style();
    const Json object = car_style_to_json(rich);
    const auto first = [&](std::size_t n) {
        Json values = Json::array();
        for (std::size_t i = 0; i < std::min(n, game::tests::STYLE_KEYS.size()); ++i)
            values.push_back(object[std::string(game::tests::STYLE_KEYS[i])]);
        for (std::size_t i = game::tests::STYLE_KEYS.size(); i < n; ++i) values.push_back(nullptr);
        return values.dump();
    };
    EXPECT_EQ(read(first(56)), StyleOutcome(rich));
    const std::string expected = ", expected struct CarStyle with 56 elements";
    EXPECT_EQ(read(first(55)), StyleOutcome("invalid length 55" + expected));
    // Positions 15 to 17 are colours that may be missing; 18 may not.
    EXPECT_EQ(read(first(15)), StyleOutcome("invalid length 18" + expected));
    EXPECT_EQ(read(first(0)), StyleOutcome("invalid length 0" + expected));
    EXPECT_EQ(read(first(57)), StyleOutcome("invalid length 57" + expected));
    EXPECT_EQ(read(first(60)), StyleOutcome("invalid length 60" + expected));
}

TEST(CarStyleJson, ReadsAStyleOrNullInsideALargerDocument) {
    const CarStyle rich = game::tests::rich_style();
    const auto ghost_header = [](const std::string& style) {
        return R"({"track": "Dune Loop", "car_style": )" + style + R"(, "time": 754321})";
    };
    const auto read_header = [](const std::string& text) -> common::Result<std::optional<CarStyle>> {
        PullParser p(text);
        std::optional<CarStyle> style;
        std::uint64_t time = 0;
        p.begin_object();
        while (auto key = p.next_key()) {
            if (*key == "car_style") {
                auto read = optional_car_style_from_json(p);
                if (!read) return std::unexpected(read.error());
                style = *read;
            } else if (*key == "time") {
                time = p.unsigned_integer(1'000'000, "a time");
            } else {
                p.skip();
            }
        }
        p.finish();
        if (!p.ok()) return p.failure();
        EXPECT_EQ(time, 754321u);  // the reader went on right after the style
        return style;
    };
    EXPECT_EQ(read_header(ghost_header(car_style_to_json(rich).dump())).value(), std::optional(rich));
    EXPECT_EQ(read_header(ghost_header("null")).value(), std::optional<CarStyle>());
    EXPECT_EQ(read_header(ghost_header("\"gloss\"")).error().message,
              "invalid type: string \"gloss\", expected struct CarStyle at line 1 column 43");
    EXPECT_EQ(read_header(ghost_header("3")).error().message,
              "invalid type: integer 3, expected struct CarStyle at line 1 column 37");
    EXPECT_EQ(read_header(ghost_header(R"({"paint_angle_degrees": 0})")).error().message,
              "missing field `paint_spacing_percent` at line 1 column 62");
}

}  // namespace
