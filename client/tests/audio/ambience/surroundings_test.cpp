// What the running track gives the ambience, on a track and a scene built in
// the test: the place of the map, and its sounding things family by family
// with their ids, the points they are heard from and their speeds; then the
// whole of it heard, a bed of layers and a voice for every audible thing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/audio/ambience/surroundings.hpp"
#include "client/life/scene_sounds.hpp"
#include "client/life/swarms.hpp"
#include "client/scene/map_render.hpp"
#include "common/log.hpp"
#include "game/race/run_state.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::audio::ambience::surroundings_tests {
namespace {

namespace ks = kelvane_impl::scene;
using game::sim::Fixed;
using game::sim::Vec3;

Vec3 v(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

ks::graph::NodeHandle add_node(ks::graph::Graph& graph, const std::string& name, glm::vec3 at) {
    return ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name).with_local_transform(
                                       ks::transform::TransformBuilder().with_local_position(at).build()))
        .build(graph);
}

// A spinning windmill, a carried pose (never a part of the map), a pond, a
// turbo pad and three crates of metal, wood (lost) and iron.
game::track::Track track() {
    game::track::Track t;
    game::sim::movers::Mover mill;
    mill.motion = game::sim::movers::Spin{};
    mill.pivot = v(10, 2, -3);
    mill.axis = v(0, 1, 0);
    mill.period = 200;  // a turn a second
    mill.radius = Fixed(3.0);
    t.movers.push_back(mill);
    game::sim::movers::Mover carried;
    carried.motion = game::sim::movers::Carried{};
    t.movers.push_back(carried);

    game::sim::WaterVolume pond;
    pond.center = v(0, 0, 20);
    pond.axis_a = v(1, 0, 0);
    pond.axis_b = v(0, 0, 1);
    pond.half_a = Fixed(5.0);
    pond.half_b = Fixed(2.0);
    pond.half_height = Fixed(1.0);
    t.collision.water.push_back(pond);

    game::track::Obb box{v(30, 1, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), Fixed(1.0), Fixed(1.0), Fixed(1.0)};
    t.effect_zones.push_back({game::sim::EffectSpan{}, box, game::sim::EffectKind::Turbo});

    using game::sim::bodies::Material;
    for (const Material m : {Material::Metal, Material::Wood, Material::Iron}) {
        game::sim::bodies::BodySpec body;
        body.material = m;
        t.pieces.bodies.push_back(body);
    }
    game::sim::bodies::PieceSpec crates;
    crates.bodies = {0, 3};
    t.pieces.pieces.push_back(crates);
    return t;
}

game::race::RunState run() {
    game::race::RunState r;
    game::sim::bodies::PieceRun crates;
    crates.bodies.resize(3);
    crates.bodies[0].position = v(0, 1, -8);
    crates.bodies[0].velocity = v(3, 4, 0);
    crates.bodies[1].lost = true;
    crates.bodies[2].position = v(0, 1, -10);
    r.pieces.pieces.emplace_back(std::move(crates));
    r.ticks = 50;
    return r;
}

// The scene of an industrial world on a cold sea at dusk, with a crane that
// sounds within 60 m and a raptor on a cliff beside a rock that names no life.
struct TrackSide {
    ks::Scene scene = ks::Scene::create();
    scene::MapNodes nodes;
    std::shared_ptr<life::Swarms> swarms;  // none until a case draws some
    TrackSide() {
        auto& g = scene.graph;
        nodes.life.spots = {add_node(g, "Rock_life_42", {1, 0, 0}),
                            add_node(g, "Cliff_life_raptor.001", {0, 12, 5})};
        g.update_hierarchical_data_for(g.root());
        nodes.scape = {"industrial", "cold", "", "", true, ""};
        nodes.markers = {{"world:crane", {100, 0, 0}, 60}};
    }
};

const Listener listener{{0, 0, 0}, {0, 0, -1}};

void expect_spots(const std::vector<SourceSpot>& found, const std::vector<SourceSpot>& wanted) {
    ASSERT_EQ(found.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(wanted[i].key);
        EXPECT_EQ(found[i].key, wanted[i].key);
        EXPECT_EQ(found[i].id, wanted[i].id);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(found[i].position[k], wanted[i].position[k], 1e-4f);
        EXPECT_NEAR(found[i].speed, wanted[i].speed, 1e-3f);
    }
}

TEST(AmbienceSurroundings, EachFamilyInItsOrderWithItsIdsPointsAndSpeeds) {
    const TrackSide s;
    const game::track::Track t = track();
    const game::race::RunState r = run();
    const auto around =
        surroundings({life::scene_sounds(s.nodes, s.swarms.get(), &s.scene.graph), &t, &r}, listener);
    EXPECT_EQ(around.place, s.nodes.scape);
    const float mill = 2.0f * std::numbers::pi_v<float> * 3.0f;  // a turn a second at 3 m
    expect_spots(around.spots,
                 {
                     {"life:raptor", 1, {0, 12, 5}, 0},
                     {"world:crane", marker_ids, {40, 0, 0}, 0},  // its rim towards the listener
                     {"mover:spin", 0, {10, 2, -3}, mill},
                     {"water", water_ids, {0, 0, 18}, 0},
                     {"pad:turbo", pad_ids, {29, 0, 0}, 0},
                     {"body:metal", body_ids, {0, 1, -8}, 5},
                     {"body:iron", body_ids + 2, {0, 1, -10}, 0},
                 });
}

TEST(AmbienceSurroundings, WhatTheSceneStateLacksIsNotHeard) {
    const TrackSide s;
    const game::track::Track t = track();
    // Without map nodes there is no track scene: no place, nothing heard.
    const auto no_scene = surroundings({std::nullopt, &t, nullptr}, listener);
    EXPECT_FALSE(no_scene.place);
    EXPECT_TRUE(no_scene.spots.empty());
    // Without a run the movers stand still at its start and no body sounds;
    // within the crane's radius it is heard from the listener's own place.
    const Listener at_crane{{90, 0, 0}, {0, 0, -1}};
    const auto no_run =
        surroundings({life::scene_sounds(s.nodes, s.swarms.get(), &s.scene.graph), &t, nullptr}, at_crane);
    std::vector<std::string> keys;
    for (const auto& spot : no_run.spots) keys.push_back(spot.key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"life:raptor", "world:crane", "mover:spin", "water", "pad:turbo"}));
    EXPECT_EQ(no_run.spots[1].position, at_crane.position);
    // Without the scene's graph the life nodes cannot be found.
    const auto no_graph =
        surroundings({life::scene_sounds(s.nodes, s.swarms.get(), nullptr), &t, nullptr}, listener);
    EXPECT_EQ(no_graph.spots.front().key, "world:crane");
}

// Swarms as a frame left them: a flock of two birds and one of none, a skein
// drawn at three points, a hologram group not drawn yet and one drawn, a
// fishing fleet and a flight of jets.
std::shared_ptr<life::Swarms> drawn_swarms() {
    auto swarms = std::make_shared<life::Swarms>();
    life::Murmuration flock;
    flock.center = {0, 100, 0};
    flock.birds = {life::Bird{{-2, 0, 4}, {}, {3, 4, 0}}, life::Bird{{2, 2, 0}, {}, {0, 1, 0}}};
    swarms->murmurations.push_back(std::move(flock));
    swarms->murmurations.emplace_back();
    swarms->skeins.emplace_back();
    swarms->skeins[0].path = {{50, 80, 0}, {10, 80, 0}, {-10, 80, 0}, {30, 80, 0}};  // 10 and −10 tie
    swarms->holograms.resize(2);
    swarms->holograms[1].path = {{0, 40, 90}, {0, 40, 60}};
    life::FleetEntry fleet;
    fleet.fleet.vessel = game::scenery::Vessel::Fishing;
    fleet.path = {{300, 0, 0}};
    swarms->fleets.push_back(std::move(fleet));
    life::FlightEntry flight;
    flight.flight.craft = game::scenery::Craft::Jet;
    flight.path = {{0, 1100, 500}, {0, 1100, -400}};
    swarms->flights.push_back(std::move(flight));
    return swarms;
}

TEST(AmbienceSurroundings, TheSwarmsAreHeardWhereTheyFlyAfterTheLifeNodes) {
    TrackSide s;
    s.swarms = drawn_swarms();
    const auto around = surroundings(
        {life::scene_sounds(s.nodes, s.swarms.get(), &s.scene.graph), nullptr, nullptr}, listener);
    expect_spots(around.spots, {
                                   {"life:raptor", 1, {0, 12, 5}, 0},
                                   // The middle of the birds, as loud as they turn on average.
                                   {"life:starlings", flock_ids, {0, 101, 2}, 3.0f},
                                   {"life:geese", skein_ids, {10, 80, 0}, 0},
                                   {"life:holograms", hologram_ids + 1, {0, 40, 60}, 0},
                                   {"life:fishing", craft_ids, {300, 0, 0}, 0},
                                   {"life:jet", craft_ids + 1, {0, 1100, -400}, 0},
                                   {"world:crane", marker_ids, {40, 0, 0}, 0},
                               });
}

TEST(AmbienceSurroundings, TheTrackIsHeardAsABedAndAVoiceForEveryAudibleThing) {
    std::vector<std::string> lines;
    common::log::set_test_sink(
        [](std::string_view target, common::log::Level, std::string_view message, void* user) {
            if (target == log_target) static_cast<std::vector<std::string>*>(user)->emplace_back(message);
        },
        &lines);
    const TrackSide s;
    const game::track::Track t = track();
    const game::race::RunState r = run();
    auto [link, mix] = AmbienceMix::make(8000);
    Ambience ambience = Ambience::make("http://127.0.0.1:9");
    const SoundTune tune{};
    const auto cues =
        hear(ambience,
             surroundings({life::scene_sounds(s.nodes, s.swarms.get(), &s.scene.graph), &t, &r}, listener),
             listener, &link, tune);
    mix.begin_block(cues, tune, 1.0f, 0.0f);
    common::log::set_test_sink(nullptr, nullptr);

    const auto rows = tables::bed_rows(ambience.tables->scapes, s.nodes.scape);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(mix.beds(), rows.size()) << "the industrial world's layers and the cold sea's";
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "ambience: world industrial, sea cold, theme none, sky  (dusk), air "),
              lines.end());
    EXPECT_NE(
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& l) {
                         return l.starts_with(fmt::format("ambience: a bed of {} layers (", rows.size()));
                     }),
        lines.end());

    // Every thing within its rows' reach gets a voice, the moving metal
    // crate two (its knock and its hum); the iron crate has no row.
    std::multiset<std::string> heard;
    for (const auto& cue : cues)
        if (cue.row != 0xFFFF) heard.insert(ambience.tables->sources[cue.row].source);
    EXPECT_EQ(heard, (std::multiset<std::string>{"life:raptor", "world:crane", "world:crane", "mover:spin",
                                                 "water", "pad:turbo", "body:metal", "body:metal"}));
}

}  // namespace
}  // namespace client::audio::ambience::surroundings_tests
