// The strands the probes hang on, made from the racing lines beside a map:
// overlapping routes give one strand where they run together, and a map
// without a line file (or with a broken one) gives none.

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/scene/env_probes.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"

namespace client::scene::env_probes {
namespace {

namespace fs = std::filesystem;

// An open or closed route along the points, ups straight up.
Strand route(std::vector<glm::vec3> points, bool closed) {
    std::vector<glm::vec3> ups(points.size(), glm::vec3(0.0f, 1.0f, 0.0f));
    return Strand{std::move(points), std::move(ups), closed};
}

// Points every 2 m along x from x0 to x1 (inclusive), at height 0 and depth z.
std::vector<glm::vec3> along_x(int x0, int x1, float z) {
    std::vector<glm::vec3> points;
    for (int x = x0; x <= x1; x += 2) points.push_back({static_cast<float>(x), 0.0f, z});
    return points;
}

TEST(RouteStrands, OverlappingRoutesGiveOneStrandWhereTheyRunTogether) {
    // A detour that leaves the main line at x = 10 and rejoins it at x = 20,
    // running 5 m to the side in between.
    std::vector<glm::vec3> detour = along_x(0, 10, 0.0f);
    for (glm::vec3 p : along_x(12, 18, 5.0f)) detour.push_back(p);
    for (glm::vec3 p : along_x(20, 30, 0.0f)) detour.push_back(p);

    struct Expected {
        std::size_t points;
        glm::vec3 first;
        glm::vec3 last;
        bool closed;
    };
    struct Case {
        const char* name;
        std::vector<Strand> routes;
        std::vector<Expected> strands;
    };
    const Case cases[] = {
        {"one closed route keeps all its points and its loop",
         {route(along_x(0, 20, 0.0f), true)},
         {{11, {0, 0, 0}, {20, 0, 0}, true}}},
        {"one open route", {route(along_x(0, 20, 0.0f), false)}, {{11, {0, 0, 0}, {20, 0, 0}, false}}},
        {"a second identical route adds nothing",
         {route(along_x(0, 20, 0.0f), true), route(along_x(0, 20, 0.0f), true)},
         {{11, {0, 0, 0}, {20, 0, 0}, true}}},
        {"a detour adds the stretch between its fork and its merge",
         {route(along_x(0, 30, 0.0f), false), route(detour, false)},
         {{16, {0, 0, 0}, {30, 0, 0}, false}, {6, {10, 0, 0}, {20, 0, 0}, false}}},
        {"a route 1.5 m away or more is not covered",
         {route(along_x(0, 10, 0.0f), false), route(along_x(0, 10, 1.5f), true)},
         {{6, {0, 0, 0}, {10, 0, 0}, false}, {6, {0, 0, 1.5f}, {10, 0, 1.5f}, true}}},
        {"a one-point route makes no strand", {route({{4, 0, 4}}, false)}, {}},
        {"no routes", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Strand> strands = strands_of(c.routes);
        ASSERT_EQ(strands.size(), c.strands.size());
        for (std::size_t i = 0; i < strands.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(strands[i].points.size(), c.strands[i].points);
            EXPECT_EQ(strands[i].ups.size(), strands[i].points.size());
            EXPECT_EQ(strands[i].points.front(), c.strands[i].first);
            EXPECT_EQ(strands[i].points.back(), c.strands[i].last);
            EXPECT_EQ(strands[i].closed, c.strands[i].closed);
        }
    }
}

TEST(RouteStrands, RouteThatStartsOnAnEarlierOneIsNoLongerALoop) {
    // The second loop shares its first two points with the first route: its
    // strand starts one point back into that stretch and is open.
    std::vector<glm::vec3> second{{0, 0, 0}, {2, 0, 0}, {4, 0, 5}, {6, 0, 5}, {8, 0, 5}};
    const std::vector<Strand> strands =
        strands_of({route({{0, 0, 0}, {2, 0, 0}}, false), route(second, true)});
    ASSERT_EQ(strands.size(), 2u);
    EXPECT_EQ(strands[1].points.front(), glm::vec3(2, 0, 0));
    EXPECT_EQ(strands[1].points.size(), 4u);
    EXPECT_FALSE(strands[1].closed);
}

TEST(RouteStrands, ALineShortOfUpVectorsIsPassedOver) {
    std::vector<std::string> said;
    common::log::set_test_sink(
        [](std::string_view, common::log::Level, std::string_view message, void* user) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(message);
        },
        &said);
    Strand short_of_ups = route(along_x(0, 10, 0.0f), false);
    short_of_ups.ups.pop_back();
    // Passed over, it covers nothing: the same line after it keeps its strand.
    const std::vector<Strand> strands = strands_of({short_of_ups, route(along_x(0, 10, 0.0f), true)});
    common::log::set_test_sink(nullptr, nullptr);
    ASSERT_EQ(strands.size(), 1u);
    EXPECT_TRUE(strands[0].closed);
    EXPECT_EQ(strands[0].points.size(), 6u);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "track: racing line 1 has 6 points and 5 up vectors, so no probes hang on it");
}

// A JSON array of 40 points, 2 m apart along x at depth z: a line file
// needs a few dozen points.
std::string points_json(int z) {
    std::string text = "[";
    for (int i = 0; i < 40; ++i)
        text += (i ? ",[" : "[") + std::to_string(2 * i) + ",0," + std::to_string(z) + "]";
    return text + "]";
}

class LineFiles : public ::testing::Test {
protected:
    LineFiles() : dir_(fs::temp_directory_path() / ("route_strands_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_ / "maps" / "t");
    }
    ~LineFiles() override { fs::remove_all(dir_); }
    fs::path map() const { return dir_ / "maps" / "t" / "map.glb"; }
    void write_line(const std::string& text) const {
        std::ofstream(dir_ / "maps" / "t" / "racing_line.json") << text;
    }

private:
    fs::path dir_;
};

TEST_F(LineFiles, FilesBesideTheMapGiveTheirStrands) {
    EXPECT_FALSE(route_strands(map())) << "no file";
    EXPECT_FALSE(route_strands("map.glb")) << "a path without a folder";

    write_line(R"({"closed": true, "points": )" + points_json(0) + "}");
    auto one = route_strands(map());
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_TRUE((*one)[0].closed);
    EXPECT_EQ((*one)[0].points[1], glm::vec3(2, 0, 0));

    write_line(R"({"closed": false, "routes": [{"name": "main", "points": )" + points_json(0) +
               R"(}, {"name": "again", "points": )" + points_json(0) + R"(}, {"name": "beside", "points": )" +
               points_json(9) + "}]}");
    auto routes = route_strands(map());
    ASSERT_TRUE(routes);
    ASSERT_EQ(routes->size(), 2u) << "the second route runs over the first, the third 9 m beside it";
    EXPECT_EQ((*routes)[1].points.front(), glm::vec3(0, 0, 9));

    write_line(R"({"closed": true, "points": [[0,0,0],)");
    EXPECT_FALSE(route_strands(map())) << "a broken file";
}

TEST(RouteStrands, TestLoopHasItsLoop) {
    const auto strands = route_strands(fs::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb");
    ASSERT_TRUE(strands);
    ASSERT_EQ(strands->size(), 1u);
    EXPECT_TRUE((*strands)[0].closed);
    EXPECT_GT((*strands)[0].points.size(), 10u);
}

}  // namespace
}  // namespace client::scene::env_probes
