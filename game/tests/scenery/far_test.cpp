#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/scenery/far.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_far_test {

namespace {

using Tri = std::array<std::array<float, 3>, 3>;

// A flat square of track, `half` metres each way around the origin, at height 0.
TrackShape flat_square(float half) {
    const std::vector<Tri> tris{{{{-half, 0, -half}, {half, 0, -half}, {half, 0, half}}},
                                {{{-half, 0, -half}, {half, 0, half}, {-half, 0, half}}}};
    return TrackShape::of_corners(tris).value();
}

TEST(SceneryFar, ColumnsAndBlocks) {
    const std::vector<Tri> one{{{{0, 0, 0}, {40, 2, 0}, {0, 1, 10}}}};
    auto shape = TrackShape::of_corners(one);
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->blocks.size(), 1u);
    const auto& columns = shape->blocks[0].columns;
    ASSERT_EQ(columns.size(), 3u);                          // i = 0, 1, 2 and k = 0
    EXPECT_EQ(columns[2], (Column{32, 0, 0, 48, 32, 16}));  // high raised by FAR_AIR
    EXPECT_EQ(shape->top, 32.0f);
    EXPECT_EQ(shape->centre, (std::array<float, 2>{24, 8}));

    const std::vector<Tri> left{{{{-0.1f, 0, 0}, {1, 0, 0}, {0, 0, 1}}}};
    auto reach = TrackShape::of_corners(left);
    ASSERT_TRUE(reach);
    ASSERT_EQ(reach->blocks.size(), 2u);
    EXPECT_EQ(reach->blocks[0].index, (std::array<std::int32_t, 2>{-1, 0}));
    EXPECT_EQ(reach->blocks[0].columns[0].x0, -16.0f);

    EXPECT_EQ(TrackShape::of_corners({}).error().message,
              "the track has no solids to keep distant scenery clear of");
}

TEST(SceneryFar, KindsOfNames) {
    struct Case {
        const char* name;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {"plane_life_gull_2", "gull"},
        {"x_life_light_plane", "light_plane"},
        {"x_life_train_1", "traffic"},
        {"road_life_car.003", "car.003"},
        {"gull_life_", ""},
        {"starlings", "starlings"},
        {"a_life_geese_1.2", "geese"},
        {"a_life_geese_life_jet", "jet"},
    };
    for (const Case& c : cases) EXPECT_EQ(far_kind(c.name), c.kind) << c.name;
    EXPECT_NEAR(hash_angle(""), 5.0056f, 1e-4f);
}

Life murmuration(const std::string& name, std::array<float, 3> place, float radius) {
    return {name, Swarm(Murmuration{500, radius}), place};
}

TEST(SceneryFar, MurmurationMovesOutUntilClear) {
    const TrackShape shape = flat_square(8);  // columns over x and z from -16 to 16
    // 150 m above the column tops.
    std::vector<Life> life{murmuration("flock_life_starlings_1", {4, shape.top + 150, 0}, 100)};
    auto kept = keep_far(life, shape);
    ASSERT_TRUE(kept) << kept.error().message;
    ASSERT_EQ(kept->size(), 1u);
    const Kept& k = kept->front();
    EXPECT_EQ(k.kind, "starlings");
    EXPECT_NEAR(k.came, 150.0f - 170.0f, 1e-3f);
    EXPECT_EQ(k.keeps, 900.0f);
    EXPECT_EQ(k.way, Way::Out);
    EXPECT_GT(k.moved, 0.0f);
    EXPECT_GE(k.now, 900.0f);
    EXPECT_GE(shape.distance(life.front().place), 1070.0f);
    EXPECT_EQ(life.front().place, k.place);
    EXPECT_EQ(life.front().place[1], shape.top + 150);  // out, not up
}

TEST(SceneryFar, WaysAndPassesOver) {
    const TrackShape shape = flat_square(32);
    // A helicopter circling round the track's centre is widened, its period in step.
    std::vector<Life> life{
        {"h_life_helicopter_1", Circle{50, 10, 0, 0, 0, 2, 5, false, 0, false}, {0, 60, 0}},
        {"road_life_traffic_1", Line{0, 100, 10, 0, 0, 1}, {0, 0, 0}},  // traffic keeps no distance
        {"sky_life_holograms_1", Swarm(Holograms{3, 20}), {0, 0, 0}},   // holograms: no far
        {"far_life_gull_1", Circle{10, 5, 0, 0, 0, 0, 5, false, 0, false}, {2000, 50, 0}},  // already clear
        {"mid_life_starlings_1",
         Swarm(Murmuration{9, 1}),
         {shape.centre[0] + 0.5f, 100, shape.centre[1]}},  // at the centre: hash direction
    };
    auto kept = keep_far(life, shape);
    ASSERT_TRUE(kept) << kept.error().message;
    ASSERT_EQ(kept->size(), 3u);
    EXPECT_EQ((*kept)[0].way, Way::Wider);
    const auto& widened = std::get<Circle>(life[0].movement);
    EXPECT_GT(widened.radius, 50.0f);
    EXPECT_FLOAT_EQ(widened.period, 10.0f * widened.radius / 50.0f);
    EXPECT_GE((*kept)[0].now, 200.0f);
    EXPECT_EQ((*kept)[1].moved, 0.0f);
    EXPECT_EQ(life[3].place, (std::array<float, 3>{2000, 50, 0}));
    const float theta = hash_angle("mid_life_starlings_1");
    const float moved = (*kept)[2].moved;
    EXPECT_NEAR(life[4].place[0], shape.centre[0] + 0.5f + std::cos(theta) * moved, 1e-2f);
    EXPECT_NEAR(life[4].place[2], shape.centre[1] + std::sin(theta) * moved, 1e-2f);
}

TEST(SceneryFar, TooFarToMoveIsRefused) {
    const TrackShape shape = flat_square(8);
    // A flock that fills more air than FAR_MOST can clear.
    std::vector<Life> life{murmuration("v_life_starlings_1", {4, 0, 0}, 10000)};
    auto kept = keep_far(life, shape);
    ASSERT_FALSE(kept);
    EXPECT_TRUE(kept.error().message.starts_with("the starlings 'v_life_starlings_1' is still "))
        << kept.error().message;
    EXPECT_TRUE(kept.error().message.ends_with("after moving 6000 m Out: its path cannot keep its distance"))
        << kept.error().message;
}

TEST(SceneryFar, PathsOfMovements) {
    const TrackShape shape = flat_square(8);
    const std::array<float, 2> heights{-1, 1};
    const auto points = ring({0, 0, 0}, 10, heights);
    ASSERT_EQ(points.size(), 128u);
    EXPECT_EQ(points[0], (std::array<float, 3>{10, -1, 0}));
    EXPECT_EQ(points[64][1], 1.0f);

    const Life route{"r_life_bus_1", Route{{{1, 2, 3}, {4, 5, 6}}, 10, 0}, {10, 20, 30}};
    EXPECT_EQ(path_of(route, shape)->points, (std::vector<std::array<float, 3>>{{11, 23, 28}, {14, 26, 25}}));
    const Life line{"l_life_x_1", Line{0, 64, 10, 0, 2, 1}, {0, 10, 0}};
    const auto line_points = path_of(line, shape)->points;
    ASSERT_EQ(line_points.size(), 130u);
    EXPECT_EQ(line_points.front(), (std::array<float, 3>{-32, 8, 0}));
    const Life skein{"s_life_geese_1", Swarm(Skein{5, 0, 10, 1, 20, 0}), {0, 100, 0}};
    const auto over = path_of(skein, shape)->points;
    ASSERT_EQ(over.size(), 1u * 1u + 3u);  // the square covers cells -1..0 each way
    EXPECT_EQ(over.front()[1], 55.0f);
    EXPECT_FALSE(path_of({"w_life_bat_1", Wing{}, {}}, shape));
}

}  // namespace

}  // namespace game::scenery::testing_far_test
