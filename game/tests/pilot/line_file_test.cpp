// Racing line files: one table of files, each read or refused with its
// sentence, and the queries on lines made in code.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game/pilot/line.hpp"

namespace game::pilot {
namespace {

std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// `count` points along +z, 2 m apart, as JSON entries.
std::string straight_points(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += fmt::format("{}[0, 0, {}]", i == 0 ? "" : ", ", 2 * i);
    return out;
}

TEST(PilotLineFile, ReadsOrRefusesEachFile) {
    struct Case {
        const char* label;
        std::string text;
        std::string refusal;  // empty: read
    };
    const std::string open33 = "{\"points\": [" + straight_points(33) + "]}";
    const Case cases[] = {
        {"33 open points", open33, ""},
        {"closed 33 entries", "{\"closed\": true, \"points\": [" + straight_points(33) + "]}",
         "f has only 32 points"},
        {"closed as text is open", "{\"closed\": \"yes\", \"points\": [" + straight_points(33) + "]}", ""},
        {"a short point", "{\"points\": [[1, 2]" + std::string(", ") + straight_points(33) + "]}",
         "f: bad points entry [1,2]"},
        {"too large for single precision", "{\"points\": [[1e39, 0, 0], " + straight_points(33) + "]}",
         "from_f32 of a non-finite value"},
        {"routes to from_bytes",
         "{\"routes\": [{\"name\": \"a\", \"points\": [" + straight_points(33) + "]}]}",
         "f has no points array"},
        {"two points in one place", "{\"points\": [[0, 0, 0], " + straight_points(33) + "]}",
         "racing line points 0 and 1 are in the same place"},
        {"not JSON", "{", "f is not valid JSON"},
        {"caps of the wrong length", "{\"caps\": [1], \"points\": [" + straight_points(33) + "]}",
         "f: one speed cap (or null) per point"},
    };
    for (const Case& c : cases) {
        const auto line = Line::from_bytes(bytes_of(c.text), "f");
        if (c.refusal.empty()) {
            EXPECT_TRUE(line.has_value()) << c.label << ": " << (line ? "" : line.error().message);
            continue;
        }
        ASSERT_FALSE(line.has_value()) << c.label;
        EXPECT_EQ(line.error().message.rfind(c.refusal, 0), 0u) << c.label << ": " << line.error().message;
    }
}

TEST(PilotLineFile, ALevelLineAlongZHasUpYAndSideX) {
    const auto line = Line::from_bytes(bytes_of("{\"points\": [" + straight_points(40) + "]}"), "f");
    ASSERT_TRUE(line.has_value());
    for (std::size_t i = 0; i < line->size(); ++i) {
        EXPECT_EQ(line->ups[i], (Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)})) << i;
        EXPECT_EQ(line->sides[i], (Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)})) << i;
    }
    EXPECT_EQ(line->segments.size(), 39u);
}

TEST(PilotLineFile, RoutesBesideAMap) {
    const auto folder = std::filesystem::temp_directory_path() / fmt::format("pilot_routes_{}", ::getpid());
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(routes_beside_map(folder).has_value()) << "no file, no routes";
    const std::string route = "{\"name\": \"a\", \"points\": [" + straight_points(33) + "]}";
    std::ofstream(folder / "racing_line.json") << "{\"routes\": [" << route << ", " << route << "]}";
    const auto twice = routes_beside_map(folder);
    ASSERT_TRUE(twice.has_value());
    ASSERT_FALSE(twice->has_value());
    EXPECT_EQ(twice->error().message, (folder / "racing_line.json").string() + " names route a twice");
    std::filesystem::remove_all(folder);
}

// A level circle of radius r, n points, driven anticlockwise seen from above
// (turning towards its side vectors) or the other way.
Line circle(double r, int n, bool reversed) {
    std::string points;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n * (reversed ? -1.0 : 1.0);
        points += fmt::format("{}[{}, 0, {}]", i == 0 ? "" : ", ", r * std::cos(a), -r * std::sin(a));
    }
    auto line = Line::from_bytes(
        bytes_of("{\"closed\": true, \"points\": [" + points + ", [" + std::to_string(r) + ", 0, 0]]}"),
        "circle");
    EXPECT_TRUE(line.has_value()) << (line ? "" : line.error().message);
    return *line;
}

TEST(PilotLineQueries, BendsOfCircles) {
    const Line left = circle(50.0, 160, false);
    const Line right = circle(50.0, 160, true);
    EXPECT_NEAR(left.bend(10)->side_curvature.to_f64(), 0.02, 0.0005);
    EXPECT_NEAR(right.bend(10)->side_curvature.to_f64(), -0.02, 0.0005);
    EXPECT_TRUE(left.turns_within(10).has_value());
    EXPECT_FALSE(circle(200.0, 600, false).turns_within(10).has_value());

    const auto open = Line::from_bytes(bytes_of("{\"points\": [" + straight_points(40) + "]}"), "f");
    for (const std::size_t i : {0u, 1u, 2u, 37u, 38u, 39u}) EXPECT_FALSE(open->bend(i).has_value()) << i;
    EXPECT_TRUE(open->bend(3).has_value());
}

TEST(PilotLineQueries, NearestAfterKeepsTheEarlierOfEquals) {
    const auto line = Line::from_bytes(bytes_of("{\"points\": [" + straight_points(40) + "]}"), "f");
    // Halfway between points 10 and 11.
    EXPECT_EQ(line->nearest_after(Vec3{Fixed(0.0), Fixed(0.0), Fixed(21.0)}, 12, 60), 10u);
    EXPECT_EQ(line->nearest_after(Vec3{Fixed(50000.0), Fixed(0.0), Fixed(0.0)}, 7, 60), 7u);
}

}  // namespace
}  // namespace game::pilot
