#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/tests/support/panic_text.hpp"
#include "game/scenery/fog_shape.hpp"
#include "game/scenery/tables.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_tables_test {

namespace {

using common::testing::panic_text;

using Lines = std::vector<std::vector<std::string>>;

TEST(SceneryTables, SplitsCsvByItsQuotingRules) {
    struct Case {
        const char* what;
        std::string text;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"plain lines", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"last line without a line feed", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"quoted comma and line feed", "a,\"x, y\nz\"\n", {{"a", "x, y\nz"}}},
        {"two quotes give one", "\"say \"\"hi\"\"\",b\n", {{"say \"hi\"", "b"}}},
        {"carriage returns dropped", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"quote opened mid cell", "ab\"c,d\"e,f\n", {{"abc,de", "f"}}},
        {"empty cells kept", "a,,\n", {{"a", "", ""}}},
        {"blank lines dropped", "\n  ,  \na\n\n", {{"a"}}},
        {"quote ending the text", "a,\"b", {{"a", "b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_csv(c.text), c.lines) << c.what;
}

TEST(SceneryTables, RowsCheckHeaderAndCellCounts) {
    constexpr std::array<std::string_view, 2> columns{"name", "value"};
    auto good = rows("t.csv", "name,value\n  one , 1 2\u00a0\n", columns);
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0].key, "one");
    EXPECT_EQ(good[0].get("value"), "1 2");  // no-break space trimmed too
    EXPECT_EQ(good[0].numbers("value"), (std::vector<double>{1, 2}));

    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"blank only", "\n \n,\n", "t.csv is empty"},
        {"extra column", "name,value,more\n", "t.csv: the columns must be name, value"},
        {"other name", "name,values\n", "t.csv: the columns must be name, value"},
        {"short row", "name,value\nx\n", "t.csv: the row [\"x\"] has 1 cells, not 2"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(panic_text([&] { rows("t.csv", c.text, columns); }).starts_with(c.message))
            << c.what << ": " << panic_text([&] { rows("t.csv", c.text, columns); });

    EXPECT_EQ(panic_text([&] { good[0].get("nope"); }), "t.csv: no column nope");
    EXPECT_EQ(panic_text([&] { good[0].number("value"); }),
              "t.csv: the cell value of one holds [1.0, 2.0], not one number");
    auto bad = rows("t.csv", "name,value\nx,1 two\n", columns);
    EXPECT_EQ(panic_text([&] { bad[0].numbers("value"); }),
              "t.csv: the cell value of x is \"1 two\", not numbers");
}

TEST(SceneryTables, ReadsNumbersAsAStandardReader) {
    // Each text against the double the compiler rounds the same literal to,
    // bit for bit: the reader must round as correctly under any standard
    // library, or the scenery would differ between builds.
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"-3.0", -3.0},
        {"+2e3", 2000.0},
        {".5", 0.5},
        {"1.", 1.0},
        {"0.1", 0.1},
        {"1E-2", 1e-2},
        {"7e+1", 70.0},
        {"000123.4500", 123.45},
        {"0.30000000000000004", 0.30000000000000004},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
        {"4.9e-324", 4.9e-324},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"9007199254740993", 9007199254740993.0},
        {"-0", -0.0},
        {"1e-400", 0.0},
        {"1e400", std::numeric_limits<double>::infinity()},
        {"-1e400", -std::numeric_limits<double>::infinity()},
        {"-Infinity", -std::numeric_limits<double>::infinity()},
        {"inf", std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        const auto read = read_number(c.text);
        ASSERT_TRUE(read) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(c.value)) << c.text;
    }
    EXPECT_TRUE(std::isnan(*read_number("NaN")));
    for (const char* bad : {"", "1x", "--1", "+-1", "0x10", "0x1p3", " 1", "1 ", "nan(1)", "1,5", ".", "e5",
                            "1e", "1e+", "1.5.2", "infinit", "infinityy", "1_000", "+"})
        EXPECT_FALSE(read_number(bad)) << bad;
}

constexpr std::string_view rules_header = "name,value,files,meaning\n";

TEST(SceneryTables, RuleValuesAreNumbersListsOrFractions) {
    const Rules rules_of = parse_rules("r.csv", std::string(rules_header) +
                                                    "ONE,480,x,a number\n"
                                                    "LIST,\"(1, , 2,3)\",x,a list skipping the empty piece\n"
                                                    "EMPTY,(),x,an empty list\n"
                                                    "PART,1.0 / 14.0,x,a fraction\n");
    EXPECT_EQ(rules_of.at("ONE"), std::vector<double>{480});
    EXPECT_EQ(rules_of.at("LIST"), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(rules_of.at("EMPTY").empty());
    EXPECT_EQ(rules_of.at("PART"), std::vector<double>{1.0 / 14.0});
    EXPECT_EQ(single_rule(rules_of, "ONE"), 480.0);
    EXPECT_EQ(panic_text([&] { single_rule(rules_of, "EMPTY"); }),
              "environment_rules.csv: the rule EMPTY is a list [], not one number");
    EXPECT_EQ(panic_text([&] { single_rule(rules_of, "NONE"); }), "environment_rules.csv has no rule NONE");

    struct Case {
        const char* what;
        std::string rows;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no number", "A,\"(1, x)\",f,m\n",
         "r.csv: the rule A has the value \"(1, x)\", not a number or a list of numbers"},
        {"bad fraction", "A,1/,f,m\n",
         "r.csv: the rule A has the value \"1/\", not a number or a list of numbers"},
        {"no meaning", "A,1,f, \n", "r.csv: the rule A says nothing in its meaning column"},
        {"twice", "A,1,f,m\nA,2,f,m\n", "r.csv: the rule A appears twice"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(panic_text([&] { parse_rules("r.csv", std::string(rules_header) + c.rows); }), c.message)
            << c.what;
}

TEST(SceneryTables, SettingsAndLifeKindsCheckTheirCells) {
    const std::string header = "key,kind,default,min,max,soft_max,label,description\n";
    auto parsed =
        parse_settings("s.csv", header + "a_x,color,0.1 0.2 0.3,0,1,1,X,x\na_y,float,2,0,4,3,Y,y\n");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].default_value, Value(Color{{0.1, 0.2, 0.3}}));
    EXPECT_EQ(parsed[1].default_value, Value(Number{2}));
    EXPECT_EQ(parsed[1].soft_max, 3.0);
    EXPECT_EQ(panic_text([&] { parse_settings("s.csv", header + "a_x,colour,1,0,1,1,X,x\n"); }),
              "s.csv: a_x is of kind \"colour\", not float or color");
    EXPECT_EQ(panic_text([&] { parse_settings("s.csv", header + "a_x,color,1 1,0,1,1,X,x\n"); }),
              "s.csv: the cell default of a_x holds [1.0, 1.0], not a colour of three numbers");

    const std::string life_header = "kind,place,share,worlds_more,share_more,night,seas,sound,far\n";
    auto kinds =
        parse_life_far("l.csv", life_header + "gull,sky,1,,,no,,cries,250\ntraffic,land,1,,,no,,hum,\n");
    ASSERT_EQ(kinds.size(), 2u);
    EXPECT_EQ(kinds[0].far, 250.0f);
    EXPECT_FALSE(kinds[1].far);
    EXPECT_EQ(panic_text([&] { parse_life_far("l.csv", life_header + "gull,sky,1,,,no,,cries,0\n"); }),
              "l.csv: the kind gull keeps 0 m from the track, which must be over 0 (or empty)");
}

TEST(SceneryTables, StockTablesHoldTheirRowsInOrder) {
    EXPECT_EQ(rules().size(), 232u);
    EXPECT_EQ(settings().size(), 22u);
    EXPECT_EQ(life_far().size(), 26u);
    EXPECT_EQ(environment_rule("HORIZON_VIEW"), 8000.0);
    EXPECT_EQ(environment_rule("DAYLIGHT_SKY"), 0.5574);
    EXPECT_EQ(environment_rule("FAR_BLOCK"), 8.0);
    EXPECT_EQ(environment_rule_list("DAYLIGHT_AMBIENT"), (std::vector<double>{70, 78, 92}));
    EXPECT_EQ(
        panic_text([] { environment_rule("DAYLIGHT_AMBIENT"); }),
        "environment_rules.csv: the rule DAYLIGHT_AMBIENT is a list [70.0, 78.0, 92.0], not one number");
    EXPECT_EQ(environment_rule("WINDOW_FLOOR"), 1.0 / 14.0);
    EXPECT_EQ(environment_rule_list("BIRD_RAPTOR").size(), 17u);
    EXPECT_EQ(&environment_rule_list("HORIZON_VIEW"), &environment_rule_list("HORIZON_VIEW"));

    // The rules in the table's own order, as the text holds them.
    const auto lines = split_csv(builtin_rules_text());
    ASSERT_EQ(lines.size(), 233u);
    EXPECT_EQ(lines[1][0], "DAYLIGHT_SKY");
    EXPECT_EQ(lines[5][0], "HORIZON_VIEW");
    EXPECT_EQ(lines[232][0], "FOG_AIR_DEPTH");

    const auto sky = settings_of("sky_");
    const auto air = settings_of("air_");
    ASSERT_EQ(sky.size(), 11u);
    ASSERT_EQ(air.size(), 11u);
    EXPECT_EQ(sky.front()->key, "sky_zenith");
    EXPECT_EQ(sky.back()->key, "sky_light");
    EXPECT_EQ(air.front()->key, "air_density");
    EXPECT_EQ(air.back()->key, "air_range");
    EXPECT_EQ(life_far().front().kind, "airliner");
    EXPECT_EQ(life_far().front().far, 1200.0f);
    EXPECT_EQ(life_far()[6].kind, "traffic");
    EXPECT_FALSE(life_far()[6].far);
    EXPECT_EQ(life_far().back().kind, "junk");
}

TEST(SceneryTables, StockFogShape) {
    const FogShape stock = FogShape::stock();
    EXPECT_EQ(stock, (FogShape{40.0, 1500.0, 1.8}));
    EXPECT_EQ(to_string(stock), "FogShape { height: 40, air_height: 1500, air_depth: 1.8 }");
}

TEST(SceneryTables, EightThreadsBuildEachTableOnce) {
    // Every thread sees the same table objects, whoever built them.
    std::vector<std::thread> threads;
    std::vector<const void*> seen(8 * 3);
    std::atomic<int> ready{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 8) std::this_thread::yield();
            seen[static_cast<std::size_t>(t) * 3] = &rules();
            seen[static_cast<std::size_t>(t) * 3 + 1] = &settings();
            seen[static_cast<std::size_t>(t) * 3 + 2] = &life_far();
        });
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < 8; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(seen[static_cast<std::size_t>(t * 3 + k)], seen[static_cast<std::size_t>(k)]);
    EXPECT_EQ(table_builds(), 3u);
}

}  // namespace

}  // namespace game::scenery::testing_tables_test
