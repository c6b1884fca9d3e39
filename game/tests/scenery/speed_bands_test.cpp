#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/scenery/speed_bands.hpp"
#include "game/tests/scenery/scenery_maps.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_speed_bands_test {

namespace {

using game::tests::GlbBuilder;
using game::tests::map_with_extras;
using game::tests::Vec3f;
using nlohmann::json;

std::string band_error(const json& entry) {
    auto bands = speed_bands_from_gltf(map_with_extras({{"speed_bands", json::array({entry})}}), "loop");
    return bands ? "" : bands.error().message;
}

TEST(ScenerySpeedBands, EntriesOfTheList) {
    auto none = speed_bands_from_gltf(map_with_extras({{"x", 1}}), "loop");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(speed_bands_from_gltf(map_with_extras({{"speed_bands", "[]"}}), "loop")->empty());
    EXPECT_TRUE(speed_bands_from_gltf(map_with_extras({{"speed_bands", json::array()}}), "loop")->empty());
    EXPECT_TRUE(speed_bands_from_gltf(map_with_extras({{"speed_bands", "[{"}}), "loop")
                    .error()
                    .message.starts_with("loop: `speed_bands` is not JSON: "));
    EXPECT_EQ(speed_bands_from_gltf(map_with_extras({{"speed_bands", {{"a", 1}}}}), "loop").error().message,
              "loop: `speed_bands` must be a list, got {\"a\":1}");

    auto read = speed_bands_from_gltf(
        map_with_extras(
            {{"speed_bands", json::array({{{"at", {10, 20, 3}}, {"speed", 2500}},
                                          {{"at", {0, 0, 0}}, {"speed", 0}},
                                          {{"at", {0, 0, 0}}, {"speed", 900}, {"limit", "min"}, {"light", 1}},
                                          {{"at", {0, 0, 0}}, {"speed", 100}, {"limit", 4}}})}}),
        "loop");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, (std::vector<SpeedBand>{{BandLimit::Max, 25.0f, {10, 3, -20}, 0.5f},
                                             {BandLimit::Flat, 0.0f, {0, 0, 0}, 0.0f},
                                             {BandLimit::Min, 9.0f, {0, 0, 0}, 1.0f},
                                             {BandLimit::Max, 1.0f, {0, 0, 0}, 0.5f}}));
}

TEST(ScenerySpeedBands, RefusedEntriesShowTheWholeEntry) {
    struct Case {
        const char* what;
        json entry;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"speed with a fraction",
         {{"at", {1, 2, 3}}, {"speed", 2500.0}, {"zeta", true}},
         "loop: a speed band's `speed` must be whole cm/s, got "
         "{\"at\":[1,2,3],\"speed\":2500.0,\"zeta\":true}"},
        {"negative speed",
         {{"at", {1, 2, 3}}, {"speed", -5}},
         "loop: a speed band's `speed` must be whole cm/s, got {\"at\":[1,2,3],\"speed\":-5}"},
        {"min without speed",
         {{"at", {1, 2, 3}}, {"speed", 0}, {"limit", "min"}},
         "loop: a speed band's `limit` must be \"max\" or \"min\" with a speed, or \"flat\", got "
         "{\"at\":[1,2,3],\"limit\":\"min\",\"speed\":0}"},
        {"unknown limit",
         {{"at", {1, 2, 3}}, {"speed", 5}, {"limit", "fast"}},
         "loop: a speed band's `limit` must be \"max\" or \"min\" with a speed, or \"flat\", got "
         "{\"at\":[1,2,3],\"limit\":\"fast\",\"speed\":5}"},
        {"light past 1",
         {{"at", {1, 2, 3}}, {"speed", 5}, {"light", 1.01}},
         "loop: a speed band's `light` must be from 0 to 1, got {\"at\":[1,2,3],\"light\":1.01,\"speed\":5}"},
        {"light as text",
         {{"at", {1, 2, 3}}, {"speed", 5}, {"light", "on"}},
         "loop: a speed band's `light` must be from 0 to 1, got "
         "{\"at\":[1,2,3],\"light\":\"on\",\"speed\":5}"},
        {"two at before speed",
         {{"at", {1, 2}}, {"speed", -1}},
         "loop: a speed band's `at` must be three numbers, got {\"at\":[1,2],\"speed\":-1}"},
        {"at text after light",
         {{"at", {1, "x", 3}}, {"speed", 5}, {"light", 0}},
         "loop: a speed band's `at` must be three numbers, got {\"at\":[1,\"x\",3],\"light\":0,\"speed\":5}"},
        {"no object", 7, "loop: a speed band's `at` must be three numbers, got 7"},
    };
    for (const Case& c : cases) EXPECT_EQ(band_error(c.entry), c.message) << c.what;
}

TEST(ScenerySpeedBands, RoundingStep) {
    struct Case {
        json value;
        std::string message;
        std::uint32_t step;
    };
    const std::vector<Case> cases = {
        {5, "", 5},
        {5.0, "", 5},
        {1e12, "", 4294967295u},
        {2.5, "loop: `speed_band_round_to` must be a whole number of 1 or more, got 2.5", 0},
        {0, "loop: `speed_band_round_to` must be a whole number of 1 or more, got 0", 0},
        {-3, "loop: `speed_band_round_to` must be a whole number of 1 or more, got -3", 0},
        {"5", "loop: `speed_band_round_to` must be a number, got \"5\"", 0},
    };
    for (const Case& c : cases) {
        auto step = round_to_from_gltf(map_with_extras({{"speed_band_round_to", c.value}}), "loop");
        if (c.message.empty())
            EXPECT_EQ(step.value(), c.step) << c.value;
        else
            EXPECT_EQ(step ? "" : step.error().message, c.message) << c.value;
    }
    EXPECT_EQ(round_to_from_gltf(map_with_extras({{"x", 1}}), "loop").value(), 1u);
}

// A flat strip of `length` × `width` on the ground, split in two halves whose
// seam vertices are duplicated, as split normals leave them.
std::vector<std::array<float, 3>> strip(float x0, float length, float width) {
    const float h = width / 2;
    const float mid = x0 + length / 2;
    return {{x0, 0, -h},  {x0, 0, h},  {mid, 0, h},         {mid, 0, -h},
            {mid, 0, -h}, {mid, 0, h}, {x0 + length, 0, h}, {x0 + length, 0, -h}};
}
const std::vector<std::uint32_t> strip_indices{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};

double value(game::sim::Fixed f) {
    return f.to_f64();
}

TEST(ScenerySpeedBands, BoxesOfPieces) {
    auto one = piece_boxes(strip(0, 10, 2), strip_indices, "loop", "speed_band");
    ASSERT_TRUE(one) << one.error().message;
    ASSERT_EQ(one->size(), 1u);  // welded at the seam
    const auto& box = one->front();
    EXPECT_NEAR(std::abs(value(box.axis0.x)), 1.0, 1e-6);
    EXPECT_NEAR(value(box.axis1.y), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(value(box.axis2.z)), 1.0, 1e-6);
    EXPECT_NEAR(value(box.half0), 5.05, 1e-5);
    EXPECT_NEAR(value(box.half1), 0.5, 1e-5);
    EXPECT_NEAR(value(box.half2), 1.05, 1e-5);
    EXPECT_NEAR(value(box.center.x), 5.0, 1e-5);

    // Two strips far apart give two boxes; a seventh index is ignored.
    auto points = strip(0, 10, 2);
    auto far = strip(50, 4, 2);
    points.insert(points.end(), far.begin(), far.end());
    std::vector<std::uint32_t> indices = strip_indices;
    for (std::uint32_t i : strip_indices) indices.push_back(i + 8);
    indices.push_back(0);
    auto two = piece_boxes(points, indices, "loop", "speed_band");
    ASSERT_TRUE(two);
    EXPECT_EQ(two->size(), 2u);

    std::vector<std::uint32_t> down{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
    EXPECT_EQ(piece_boxes(strip(0, 10, 2), down, "loop", "Speed_Band").error().message,
              "loop: speed band Speed_Band has a piece with no face looking up");
    EXPECT_EQ(piece_boxes(strip(0, 10, 2), std::vector<std::uint32_t>{0, 1, 9}, "loop", "b").error().message,
              "loop: speed band b has the index 9, past its 8 vertices");
}

TEST(ScenerySpeedBands, BoxesOfAMap) {
    GlbBuilder builder;
    const auto pos =
        builder.add_positions({{0, 0, -1}, {0, 0, 1}, {10, 0, 1}, {0, 0, -1}, {10, 0, 1}, {10, 0, -1}});
    const auto mesh = builder.add_mesh(pos, std::nullopt, std::nullopt);  // no indices: consecutive triangles
    builder.add_node({.name = "Road_Speed_Band.002", .translation = Vec3f{0, 2, 0}, .mesh = mesh});
    builder.add_node({.name = "road", .mesh = mesh});
    auto boxes = band_boxes(builder.build(), "loop");
    ASSERT_TRUE(boxes) << boxes.error().message;
    ASSERT_EQ(boxes->size(), 1u);
    EXPECT_NEAR(value(boxes->front().center.y), 2.0, 1e-6);
    EXPECT_NEAR(value(boxes->front().half0), 5.05, 1e-5);
}

}  // namespace

}  // namespace game::scenery::testing_speed_bands_test
