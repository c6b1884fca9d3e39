#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/scenery/life.hpp"
#include "game/tests/support/glb_builder.hpp"

// Inside the library's namespace, so that its names win over those the
// other tests of the program bring in when all are compiled as one unit.
namespace game::scenery::testing_life_test {

namespace {

using game::tests::GlbBuilder;
using game::tests::Vec3f;
using nlohmann::json;

common::Result<std::vector<Life>> one_life(const std::string& name, std::optional<json> extras) {
    GlbBuilder builder;
    builder.add_node(
        {.name = name, .extras = extras ? std::optional<std::string>(extras->dump()) : std::nullopt});
    return life_from_gltf(builder.build(), "loop");
}

std::string life_error(json extras) {
    auto life = one_life("gull_life_3", std::move(extras));
    return life ? "" : life.error().message;
}

const json skein = {{"life_swarm", "skein"}, {"life_count", 7},    {"life_heading", 90}, {"life_travel", 100},
                    {"life_speed", 10},      {"life_every", 10.5}, {"life_phase", 0}};
const json flight = {{"life_swarm", "flight"}, {"life_craft", "jet"}, {"life_count", 3},
                     {"life_heading", 0},      {"life_travel", 1000}, {"life_speed", 100},
                     {"life_every", 30},       {"life_phase", 0},     {"life_circle", 0},
                     {"life_laps", 1},         {"life_circling", 0}};
const json route = {
    {"life_path", "route"}, {"life_points", {0, 0, 0, 1, 2, 3}}, {"life_period", 12}, {"life_phase", 0}};
const json blink = {{"life_blink", 2}, {"life_on", 1}, {"life_phase", 0}};

json with(json base, const json& change) {
    base.update(change);
    return base;
}

TEST(SceneryLife, LifeNamesAndPlaces) {
    GlbBuilder builder;
    const auto parent = builder.add_node({.name = "crane", .translation = Vec3f{10, 0, 0}});
    const auto child =
        builder.add_node({.name = "crane_life_light", .translation = Vec3f{0, 5, 0}, .extras = blink.dump()});
    builder.add_child(parent, child);
    builder.add_node({.name = "Gull_LIFE_3", .extras = "{}"});
    const auto lost =
        builder.add_node({.name = "lost_life_1", .translation = Vec3f{1, 2, 3}, .extras = blink.dump()});
    builder.json()["scenes"] = json::array({{{"nodes", {parent}}}});
    auto life = life_from_gltf(builder.build(), "loop");
    ASSERT_TRUE(life) << life.error().message;
    ASSERT_EQ(life->size(), 2u);
    EXPECT_EQ((*life)[0].name, "crane_life_light");
    EXPECT_EQ((*life)[0].place, (std::array<float, 3>{10, 5, 0}));
    EXPECT_EQ((*life)[1].place, (std::array<float, 3>{1, 2, 3}));  // no scene reaches it
    EXPECT_EQ((*life)[1].movement, Movement(Blink{2, 1, 0}));
    (void)lost;
    EXPECT_EQ(variant_name(Vessel::Junk), "Junk");
    EXPECT_EQ(variant_name(Craft::Helicopter), "Helicopter");
    EXPECT_TRUE(is_life_name("gull_life_3"));
    EXPECT_FALSE(is_life_name("Gull_LIFE_3"));
}

TEST(SceneryLife, KindsAndTheirRules) {
    struct Case {
        const char* what;
        json extras;
        std::string message;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {"extras a list", json::array({1}),
         "loop: the life node 'gull_life_3' moves along 'None', which is not `circle`, `line`, `route`, a "
         "wing or a "
         "blink"},
        {"swarm of geese",
         {{"life_swarm", "geese"}},
         "loop: the life node 'gull_life_3' is a swarm of \"geese\", which is not `murmuration`, `skein`, "
         "`holograms`, `fleet` or `flight`"},
        {"zigzag path",
         {{"life_path", "zigzag"}},
         "loop: the life node 'gull_life_3' moves along 'Some(\"zigzag\")', which is not `circle`, `line`, "
         "`route`, "
         "a wing or a blink"},
        {"wing and blink",
         {{"life_wing", 1}, {"life_blink", 1}},
         "loop: the life node 'gull_life_3' moves along 'None', which is not `circle`, `line`, `route`, a "
         "wing or a "
         "blink"},
        {"smoke over blink", {{"life_smoke", 2}, {"life_rise", 30}, {"life_blink", "x"}}, ""},
        {"skein every 10.5", skein, ""},
        {"skein every 10", with(skein, {{"life_every", 10}}),
         "loop: the skein 'gull_life_3' flies 100 m at 10 m/s every 10 s, it needs a way and a speed over 0 "
         "and to "
         "finish one crossing before the next"},
        {"count 2.5", with(skein, {{"life_count", 2.5}}),
         "loop: the life node 'gull_life_3' needs `life_count` a whole number of 1 or more, got 2.5"},
        {"count 0", with(skein, {{"life_count", 0}}),
         "loop: the life node 'gull_life_3' needs `life_count` a whole number of 1 or more, got 0"},
        {"no count", json{{"life_swarm", "murmuration"}, {"life_radius", 5}},
         "loop: the life node 'gull_life_3' needs the number `life_count`"},
        {"murmuration radius 0", json{{"life_swarm", "murmuration"}, {"life_count", 9}, {"life_radius", 0}},
         "loop: the swarm 'gull_life_3' keeps within 0 m, which must be more than 0"},
        {"fleet without vessel", json{{"life_swarm", "fleet"}},
         "loop: the fleet 'gull_life_3' sails \"\", which is none of [\"pirate\", \"sailboat\", \"yacht\", "
         "\"fishing\", \"tug\", \"ferry\", \"container\", \"tanker\", \"cruise\", \"speedboat\", \"junk\"]"},
        {"flight of a rocket", with(flight, {{"life_craft", "rocket"}}),
         "loop: the flight 'gull_life_3' flies Some(\"rocket\"), which is not `helicopter`, `blimp`, `plane` "
         "or "
         "`jet`"},
        {"flight without circling", flight, ""},
        {"flight circling without circle", with(flight, {{"life_circling", 0.5}}),
         "loop: the flight 'gull_life_3' flies 1000 m at 100 m/s every 30 s, circling on 0.5 of its visits "
         "round 0 "
         "m, it needs a way and a speed over 0, a circle when it circles, and to finish one visit before the "
         "next"},
        {"route of two points", route, ""},
        {"route of seven numbers", with(route, {{"life_points", {1, 2, 3, 4, 5, 6, 7}}}),
         "loop: the route 'gull_life_3' has 7 numbers in `life_points`, not x, y, z for each point"},
        {"route of one point", with(route, {{"life_points", {1, 2, 3}}}),
         "loop: 'gull_life_3' runs 1 points in 12 s, it needs two points or more and a time over 0"},
        {"route of text", with(route, {{"life_points", {1, "2", 3}}}),
         "loop: the route 'gull_life_3' needs `life_points`, a list of numbers"},
        {"blink on 1", blink, ""},
        {"blink on 1.5", with(blink, {{"life_on", 1.5}}),
         "loop: 'gull_life_3' blinks every 2 s, on for 1.5 of it, the time must be over 0 and the share 0 to "
         "1"},
        {"wing beat 0",
         json{{"life_wing", 1},
              {"life_flap", 1},
              {"life_beat", 0},
              {"life_every", 1},
              {"life_burst", 1},
              {"life_phase", 0}},
         "loop: the wing 'gull_life_3' beats every 0 s, which must be more than 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(life_error(c.extras), c.message) << c.what;
    auto no_extras = one_life("gull_life_3", std::nullopt);
    EXPECT_EQ(no_extras.error().message,
              "loop: the life node 'gull_life_3' has no extras to say how it moves");
}

TEST(SceneryLife, FieldsAsRead) {
    auto smoke = one_life("chimney_life_1", json{{"life_smoke", 2}, {"life_rise", 30}, {"life_steam", 0}});
    ASSERT_TRUE(smoke);
    EXPECT_EQ(smoke->front().movement, Movement(Smoke{2, 30, true}));

    const json fleet = {{"life_swarm", "fleet"}, {"life_vessel", "junk"}, {"life_count", 2},
                        {"life_radius", 100},    {"life_speed", 3},       {"life_turn", 1},
                        {"life_phase", 0},       {"life_lit", 0.5}};
    auto dim = one_life("bay_life_1", fleet);
    ASSERT_TRUE(dim) << dim.error().message;
    EXPECT_EQ(dim->front().movement, Movement(Swarm(Fleet{Vessel::Junk, 2, 100, 3, 1, 0, false})));
    auto lit = one_life("bay_life_1", with(fleet, {{"life_lit", 0.51}}));
    EXPECT_TRUE(std::get<Fleet>(std::get<Swarm>(lit->front().movement)).lit);

    const json circle = {{"life_path", "circle"}, {"life_radius", 40},    {"life_period", 20},
                         {"life_phase", 0.5},     {"life_turn", 1},       {"life_bank", 10},
                         {"life_bob", 1},         {"life_bob_period", 4}, {"life_facing", 1},
                         {"life_spin", 0},        {"life_pitch", 0},      {"life_wing", 1}};
    auto round = one_life("hawk_life_1", circle);
    ASSERT_TRUE(round) << round.error().message;
    EXPECT_EQ(round->front().movement, Movement(Circle{40, 20, 0.5f, 1, 10, 1, 4, true, 0, false}));
    auto two = one_life("bus_life_1", route);
    EXPECT_EQ(std::get<Route>(two->front().movement).points,
              (std::vector<std::array<float, 3>>{{0, 0, 0}, {1, 2, 3}}));
}

}  // namespace

}  // namespace game::scenery::testing_life_test
