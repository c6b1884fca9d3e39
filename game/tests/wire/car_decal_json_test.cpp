#include "game/wire/style/car_decal_json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/tests/json/json_test_support.hpp"
#include "game/tests/support/style_samples.hpp"

namespace {

using game::json::PullParser;
using game::json::test_support::without_position;
using game::wire::style::CarDecal;
using game::wire::style::decals_from_json;
using game::wire::style::decals_to_json;
using game::wire::style::Rgb;
using Json = nlohmann::json;

const CarDecal plain = game::tests::sample_decals()[0];

// A decal list as text, and what reading it gives: the decals or the error
// without its position.
using DecalsOutcome = std::variant<std::vector<CarDecal>, std::string>;

DecalsOutcome read_text(const std::string& text) {
    PullParser p(text);
    auto decals = decals_from_json(p);
    if (!decals) return without_position(decals.error().message);
    p.finish();
    EXPECT_TRUE(p.ok()) << text;
    return *decals;
}

DecalsOutcome read_tree(const std::string& text) {
    auto decals = decals_from_json(Json::parse(text));
    if (!decals) return decals.error().message;
    return *decals;
}

// The plain decal as an object, changed.
std::string list_with(const std::function<void(Json&)>& change) {
    Json decal = decals_to_json({plain})[0];
    change(decal);
    return "[" + decal.dump() + "]";
}

// The plain decal as an object with raw members before its own.
std::string list_with_leading(const std::string& members) {
    return "[{" + members + "," + decals_to_json({plain})[0].dump().substr(1) + "]";
}

// The plain decal as an array of its first n values.
std::string list_of_array(std::size_t n) {
    const Json d = decals_to_json({plain})[0];
    Json values = Json::array();
    for (const char* name : {"shape", "projection", "along_permille", "up_permille", "across_permille",
                             "size_permille", "stretch_up_percent", "stretch_across_percent", "angle_degrees",
                             "color", "logo", "font", "frame", "accent", "frame_size_percent"})
        values.push_back(d[name]);
    if (n > values.size()) values.push_back(1);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(std::min(n, values.size())), values.end());
    return "[" + values.dump() + "]";
}

CarDecal changed(const std::function<void(CarDecal&)>& change) {
    CarDecal d = plain;
    change(d);
    return d;
}

TEST(CarDecalJson, WritesEveryKeyInByteOrderAndReadsBack) {
    EXPECT_EQ(
        decals_to_json({plain}).dump(),
        R"([{"accent":null,"across_permille":500,"along_permille":-500,"angle_degrees":359,"color":null,)"
        R"("font":16,"frame":4,"frame_size_percent":25,"logo":0,"projection":0,"shape":3,)"
        R"("size_permille":20,"stretch_across_percent":250,"stretch_up_percent":10,"up_permille":0}])");
    EXPECT_EQ(decals_to_json({}).dump(), "[]");

    const std::vector<CarDecal> decals = game::tests::sample_decals();
    const std::string text = decals_to_json(decals).dump(2);
    EXPECT_EQ(read_text(text), DecalsOutcome(decals));
    EXPECT_EQ(read_tree(text), DecalsOutcome(decals));
}

TEST(CarDecalJson, ReadsDefaultsAndRefusesWhatIsMissingRepeatedOrOutOfForm) {
    struct Case {
        const char* what;
        std::string text;
        DecalsOutcome expected;
    };
    const std::string colour = "a colour [red, green, blue] of integers from 0 to 255";
    const std::string decal_array = "struct CarDecal with 15 elements";
    const Case cases[] = {
        {"absent optional fields", list_with([](Json& d) {
             for (const char* key : {"stretch_across_percent", "frame_size_percent", "color", "accent"})
                 d.erase(key);
         }),
         std::vector{changed([](CarDecal& d) {
             d.stretch_across_percent = 100;
             d.frame_size_percent = 100;
         })}},
        {"colours given", list_with([](Json& d) {
             d["color"] = {1, 2, 3};
             d["accent"] = {255, 255, 0};
         }),
         std::vector{changed([](CarDecal& d) {
             d.color = Rgb{1, 2, 3};
             d.accent = Rgb{255, 255, 0};
         })}},
        {"unknown key", list_with([](Json& d) {
             d["Font"] = {{"nested", {1, {2}}}};
         }),
         std::vector{plain}},
        {"no range check", list_with([](Json& d) { d["shape"] = 40; }),
         std::vector{changed([](CarDecal& d) { d.shape = 40; })}},
        {"empty list", "[]", std::vector<CarDecal>{}},
        {"missing font", list_with([](Json& d) { d.erase("font"); }), "missing field `font`"},
        {"missing shape before font", list_with([](Json& d) {
             d.erase("font");
             d.erase("shape");
         }),
         "missing field `shape`"},
        {"shape past a byte", list_with([](Json& d) { d["shape"] = 256; }),
         "invalid value: integer 256, expected an integer from 0 to 255"},
        {"offset past 16 bits", list_with([](Json& d) { d["along_permille"] = -32769; }),
         "invalid value: integer -32769, expected an integer from -32768 to 32767"},
        {"logo past 16 bits", list_with([](Json& d) { d["logo"] = 65536; }),
         "invalid value: integer 65536, expected an integer from 0 to 65535"},
        {"fraction", list_with([](Json& d) { d["size_permille"] = 2.5; }),
         "invalid type: number 2.5, expected an integer from 0 to 65535"},
        {"colour too short", list_with([](Json& d) {
             d["color"] = {1, 2};
         }),
         "invalid length 2, expected " + colour},
        {"colour too long", list_with([](Json& d) {
             d["accent"] = {1, 2, 3, 4};
         }),
         "invalid length 4, expected " + colour},
        {"colour channel", list_with([](Json& d) {
             d["color"] = {1, 2, 256};
         }),
         "invalid value: integer 256, expected an integer from 0 to 255"},
        {"colour by name", list_with([](Json& d) { d["color"] = "red"; }),
         "invalid type: string \"red\", expected " + colour},
        {"array of 15", list_of_array(15), std::vector{plain}},
        {"array of 14", list_of_array(14),
         std::vector{changed([](CarDecal& d) { d.frame_size_percent = 100; })}},
        {"array of 13", list_of_array(13), "invalid length 13, expected " + decal_array},
        {"array of 9", list_of_array(9), "invalid length 9, expected " + decal_array},
        {"array of 16", list_of_array(16), "invalid length 16, expected " + decal_array},
        {"not a list", "{}", "invalid type: object, expected a list of decals"},
        {"null list", "null", "invalid type: null, expected a list of decals"},
        {"element of text", R"(["star"])", "invalid type: string \"star\", expected struct CarDecal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_text(c.text), c.expected) << c.what;
        EXPECT_EQ(read_tree(c.text), c.expected) << c.what << " (from a tree)";
    }
}

TEST(CarDecalJson, RefusesAFieldGivenTwiceInText) {
    // A tree keeps only one of two equal keys, so only text can show this.
    EXPECT_EQ(read_text(list_with_leading(R"("angle_degrees":1)")),
              DecalsOutcome("duplicate field `angle_degrees`"));
    EXPECT_EQ(read_text(list_with_leading(R"("color":[1,2,3])")), DecalsOutcome("duplicate field `color`"));
    EXPECT_EQ(read_text(list_with_leading(R"("x":1,"x":2)")), DecalsOutcome(std::vector{plain}));

    PullParser p("[{\"shape\":1,\n  \"shape\":2}]");
    EXPECT_EQ(decals_from_json(p).error().message, "duplicate field `shape` at line 2 column 10");
}

}  // namespace
