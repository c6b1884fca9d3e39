// The swarms' build: what a map's life nodes become (flocks split over
// particle systems, capped counts, shared traffic meshes, the parade
// preview), the lines it logs, and the same life from the same seeds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "client/life/swarms.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-impl/scene/transform/transform.hpp"

namespace client::life {
namespace swarms_build_test {
namespace {

namespace ks = kelvane_impl::scene;
namespace sc = game::scenery;

// Every line logged while it lives.
struct LogLines {
    std::mutex lock;
    std::vector<std::string> lines;
    LogLines() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                auto* self = static_cast<LogLines*>(user);
                std::lock_guard guard(self->lock);
                self->lines.emplace_back(message);
            },
            this);
    }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view text) {
        std::lock_guard guard(lock);
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

class SwarmsBuild : public ::testing::Test {
protected:
    SwarmsBuild() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
        ::unsetenv("VELARKIN_LIFE_PARADE");
        root_ = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("map_root")).build(scene_.graph);
    }
    ~SwarmsBuild() override {
        ::unsetenv("VELARKIN_LIFE_PARADE");
        std::filesystem::current_path(before_);
    }
    std::size_t node_count() const { return scene_.graph.pool().alive_count(); }
    Swarms build(std::vector<PlacedSwarm> placed, std::vector<FarTrail> far = {}) {
        return Swarms::make(scene_.graph, root_, std::move(placed), std::move(far));
    }

    std::filesystem::path before_;
    ks::Scene scene_ = ks::Scene::create();
    NodeHandle root_;
};

PlacedSwarm flock_of(std::uint32_t birds, glm::vec3 at = glm::vec3(0.0f)) {
    return {sc::Murmuration{birds, 80.0f}, 7, at};
}
PlacedSwarm flight_of(sc::Craft craft, std::uint32_t count) {
    return {sc::Flight{craft, count, 30.0f, 2000.0f, 60.0f, 90.0f, 0.0f, 300.0f, 1, 0.5f}, 11, {0, 200, 0}};
}
PlacedSwarm fleet_of(sc::Vessel vessel, std::uint32_t ships, std::uint64_t seed = 5) {
    return {sc::Fleet{vessel, ships, 400.0f, 6.0f, 1.0f, 0.0f, false}, seed, {0, -2, 900}};
}

TEST_F(SwarmsBuild, AMapWithoutLifeBuildsNothingAndSaysNothing) {
    LogLines log;
    const std::size_t before = node_count();
    const Swarms swarms = build({});
    EXPECT_EQ(node_count(), before);
    EXPECT_TRUE(swarms.murmurations.empty() && swarms.traffic_meshes.empty() && swarms.materials.empty());
    EXPECT_FALSE(swarms.life_material || swarms.hologram_material || swarms.parade);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SwarmsBuild, AFlockTakesOneParticleSystemPer2600Particles) {
    struct Case {
        std::uint32_t asked, birds;
        std::size_t nodes;
    };
    const Case cases[] = {{0, 0, 1}, {866, 866, 1}, {867, 867, 2}, {1000, 1000, 2}, {5000, 4000, 5}};
    for (const Case& c : cases) {
        const Swarms swarms = build({flock_of(c.asked, {10, 50, -20})});
        ASSERT_EQ(swarms.murmurations.size(), 1u);
        const Murmuration& m = swarms.murmurations[0];
        EXPECT_EQ(m.birds.size(), c.birds) << c.asked;
        EXPECT_EQ(m.previous.size(), c.birds);
        EXPECT_EQ(m.accel.size(), c.birds);
        ASSERT_EQ(m.nodes.size(), c.nodes) << c.asked;
        EXPECT_NEAR(m.radius, 1.7f * 80.0f, 1e-3f);
        EXPECT_EQ(m.grid.starts.size(), 4097u);
        for (const NodeHandle node : m.nodes) {
            const auto* system = scene_.graph[node].cast<ks::particle_system::ParticleSystem>();
            ASSERT_NE(system, nullptr);
            EXPECT_EQ(scene_.graph[node].base().name().text(), "life_murmuration");
            EXPECT_FALSE(*system->is_playing);
            EXPECT_EQ(*system->acceleration, glm::vec3(0.0f));
            EXPECT_EQ(*system->visible_distance, 1000000.0f);
            EXPECT_FALSE(*scene_.graph[node].base().frustum_culling);
            EXPECT_EQ(scene_.graph[node].base().parent, root_);
            EXPECT_EQ(*scene_.graph[node].base().local_transform().local_position(), glm::vec3(10, 50, -20));
        }
        // Every bird starts within the flock's air at cruise speed.
        for (const Bird& b : m.birds) {
            EXPECT_NEAR(glm::length(b.velocity), 13.0f, 1e-3f);
            EXPECT_LT(glm::length(b.position), m.radius);
            EXPECT_GE(b.pull, 0.65f);
            EXPECT_LE(b.pull, 1.35f);
        }
    }
}

TEST_F(SwarmsBuild, ABigFlockIsCappedAndSaysHowItIsDrawn) {
    LogLines log;
    const Swarms swarms = build({flock_of(5000)});
    EXPECT_TRUE(log.has("swarm Murmuration { birds: 5000, radius: 80.0 } at [0, 0, 0]"));
    EXPECT_TRUE(
        log.has("murmuration of 4000 starlings drawn as 12000 in 5 calls, in 136 m of air round [0, 0, 0]"));
    EXPECT_TRUE(
        log.has("swarms: 1 murmurations of 4000 starlings, 0 skeins of geese, 0 hologram pyramids, 0 fleets "
                "and 0 flights in 0 draw calls"));
    ASSERT_EQ(swarms.materials.size(), 1u);  // the flock's
}

TEST_F(SwarmsBuild, OnlyJetsAndBlimpsFlyInFormationAndEveryCountIsCapped) {
    LogLines log;
    struct Case {
        PlacedSwarm swarm;
        std::uint32_t count;
        std::size_t models;
    };
    const Case cases[] = {{flight_of(sc::Craft::Plane, 7), 1, 4},
                          {flight_of(sc::Craft::Helicopter, 7), 1, 4},
                          {flight_of(sc::Craft::Jet, 7), 7, 1},
                          {flight_of(sc::Craft::Blimp, 40), 32, 1}};
    for (const Case& c : cases) {
        const Swarms swarms = build({c.swarm});
        ASSERT_EQ(swarms.flights.size(), 1u);
        EXPECT_EQ(swarms.flights[0].flight.count, c.count);
        EXPECT_EQ(swarms.flights[0].flight.models.size(), c.models);
        EXPECT_EQ(swarms.flights[0].flight.banner, traffic::banner());
    }
    EXPECT_TRUE(log.has("swarm at [0, 200, 0]: 40 aircraft are asked for and 32 are built"));

    struct Capped {
        PlacedSwarm swarm;
        std::string line;
    };
    const Capped capped[] = {
        {{sc::Holograms{10000, 300.0f}, 3, {1, 2, 3}},
         "swarm at [1, 2, 3]: 10000 pyramids are asked for and 256 are built"},
        {fleet_of(sc::Vessel::Tug, 100), "swarm at [0, -2, 900]: 100 ships are asked for and 64 are built"},
        {{sc::Skein{500, 0, 3000, 20, 300, 0}, 3, {0, 300, 0}},
         "swarm at [0, 300, 0]: 500 geese are asked for and 64 are built"},
    };
    for (const Capped& c : capped) {
        const Swarms swarms = build({c.swarm});
        EXPECT_TRUE(log.has(c.line)) << c.line;
    }
    EXPECT_EQ(build({capped[0].swarm}).holograms[0].pyramids.size(), 256u);
    EXPECT_EQ(build({capped[1].swarm}).fleets[0].fleet.models.size(), 64u);
    EXPECT_EQ(build({capped[2].swarm}).skeins[0].geese, 64u);
}

TEST_F(SwarmsBuild, AFlightSaysWhenItsFirstVisitsPassOver) {
    LogLines log;
    const Swarms swarms = build({flight_of(sc::Craft::Jet, 2)});
    const traffic::Flight& f = swarms.flights[0].flight;
    // (v − 0) × 90 + 2000 / 120: 107, 197 and 287 s.
    std::string want = "flight of jet: visits pass over their middle at ";
    for (int v = 1; v <= 3; ++v) {
        const glm::vec3 m = f.visit(static_cast<std::uint64_t>(v)).middle;
        want += fmt::format("{}{:.0f} s over [{:.0f}, {:.0f}, {:.0f}]", v == 1 ? "" : ", ",
                            90.0 * v + 2000.0 / 120.0, m.x, m.y, m.z);
    }
    EXPECT_TRUE(log.has(want + " on the life's clock")) << want;
}

TEST_F(SwarmsBuild, TrafficOfOneKindSharesOneMesh) {
    ::setenv("VELARKIN_LIFE_PARADE", "tug,0,0,0", 1);
    const FarTrail trail{{0, 9000, 0}, {1, 0, 0}, 20000.0f, 120.0f, 0.0f};
    const Swarms swarms =
        build({fleet_of(sc::Vessel::Tug, 2), fleet_of(sc::Vessel::Tug, 3, 9)}, {trail, trail});
    ASSERT_EQ(swarms.traffic_meshes.size(), 2u);
    EXPECT_EQ(swarms.traffic_meshes[0].kind, "tug");
    EXPECT_EQ(swarms.traffic_meshes[1].kind, "jet");
    EXPECT_EQ(scene_.graph[swarms.traffic_meshes[1].mesh.node].base().name().text(), "life_jet");
    EXPECT_EQ(swarms.fleets[0].mesh, 0u);
    EXPECT_EQ(swarms.fleets[1].mesh, 0u);
    ASSERT_TRUE(swarms.parade);
    EXPECT_EQ(swarms.parade->mesh, 0u);
    ASSERT_EQ(swarms.far_trails.size(), 2u);
    EXPECT_EQ(swarms.far_trails[1].mesh, 1u);
    // A jet flight made the jet mesh first: the trails take it.
    ::unsetenv("VELARKIN_LIFE_PARADE");
    const Swarms jets = build({flight_of(sc::Craft::Jet, 1), fleet_of(sc::Vessel::Tug, 1)}, {trail});
    ASSERT_EQ(jets.traffic_meshes.size(), 2u);
    EXPECT_EQ(jets.far_trails[0].mesh, 0u);
    ASSERT_EQ(jets.materials.size(), 1u);  // the life material
    EXPECT_TRUE(jets.life_material);
}

TEST_F(SwarmsBuild, TheParadeLinesUpEveryLookOfOneKind) {
    LogLines log;
    const auto plane = parade_from("plane,10, 5,-3");
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->name, "plane");
    EXPECT_EQ(plane->origin, glm::vec3(10, 5, -3));
    EXPECT_EQ(plane->spacing, 35.0f);
    ASSERT_EQ(plane->models.size(), 5u);
    EXPECT_EQ(plane->models[4].facets.size(),
              traffic::plane(0, true).facets.size() + traffic::banner().facets.size());
    EXPECT_TRUE(log.has("VELARKIN_LIFE_PARADE: 5 looks of plane in a row from [10, 5, -3], 35 m apart"));

    const auto tanker = parade_from("tanker,0,0,0,lit");
    ASSERT_TRUE(tanker);
    EXPECT_FLOAT_EQ(tanker->spacing, 126.0f);  // 0.6 × 210 m
    ASSERT_EQ(tanker->models.size(), 4u);
    for (std::uint64_t k = 0; k < 4; ++k)
        EXPECT_EQ(tanker->models[k], traffic::vessel_model(sc::Vessel::Tanker, k, true));
    EXPECT_FALSE(parade_from(std::nullopt));

    EXPECT_DEATH((void)parade_from("car,1,2,3"),
                 "VELARKIN_LIFE_PARADE=car,1,2,3: 'car' is none of the vessels \\[\"pirate\", \"sailboat\", "
                 "\"yacht\", "
                 "\"fishing\", \"tug\", \"ferry\", \"container\", \"tanker\", \"cruise\", \"speedboat\", "
                 "\"junk\"\\] or "
                 "the aircraft \\[\"helicopter\", \"blimp\", \"plane\", \"jet\"\\]");
    EXPECT_DEATH((void)parade_from("tug,1,2"),
                 "VELARKIN_LIFE_PARADE=tug,1,2: it takes <kind>,<x>,<y>,<z>\\[,lit\\]");
    EXPECT_DEATH((void)parade_from("tug,1,2,z"), "it takes <kind>,<x>,<y>,<z>");
}

TEST_F(SwarmsBuild, HologramsStartFromTheirSeeds) {
    const Swarms empty = build({{sc::Holograms{0, 300.0f}, 3, {0, 0, 0}}});
    ASSERT_EQ(empty.holograms.size(), 1u);
    EXPECT_TRUE(empty.holograms[0].pyramids.empty());
    EXPECT_EQ(empty.holograms[0].event_counter, 0u);
    EXPECT_EQ(scene_.graph[empty.holograms[0].mesh.node].base().name().text(), "life_holograms");

    const Swarms group = build({{sc::Holograms{12, 300.0f}, 3, {0, 80, 0}}});
    const Holograms& h = group.holograms[0];
    EXPECT_EQ(h.event_counter, 22u * 12u);
    EXPECT_EQ(h.pushes.size(), 12u);
    EXPECT_EQ(h.origin, glm::vec3(0, 80, 0));
    EXPECT_EQ(h.heading, glm::vec3(0, 0, 1));
    const std::array<std::array<std::uint8_t, 3>, 4> colours{
        {{0xFF, 0x2E, 0xA6}, {0x2E, 0xE6, 0xFF}, {0xA4, 0x5C, 0xFF}, {0xFF, 0xA5, 0x3A}}};
    for (std::size_t i = 0; i < h.pyramids.size(); ++i) {
        const Pyramid& p = h.pyramids[i];
        EXPECT_EQ(p.colour, colours[i % 4]);
        EXPECT_GE(p.width, 12.0f);
        EXPECT_LE(p.width, 60.0f);
        EXPECT_GE(p.lift, 1.05f * 0.75f * p.length - 1e-4f);
        EXPECT_LE(glm::length(p.position), 0.5f * 300.0f + 1e-3f);
        EXPECT_NEAR(glm::length(p.velocity), 10.0f, 1e-4f);
        EXPECT_NEAR(glm::length(p.spin), 1.0f, 1e-5f);
        EXPECT_EQ(p.previous_position, p.position);
        EXPECT_FALSE(p.grounded);
    }
    ASSERT_EQ(group.materials.size(), 1u);  // the hologram material
}

TEST_F(SwarmsBuild, TheSameNodesBuildTheSameLife) {
    const std::vector<PlacedSwarm> placed{flock_of(300, {5, 60, 5}),
                                          {sc::Holograms{20, 200.0f}, 77, {0, 40, 0}},
                                          fleet_of(sc::Vessel::Fishing, 3)};
    const Swarms a = build(placed), b = build(placed);
    ASSERT_EQ(a.murmurations[0].birds.size(), 300u);
    for (std::size_t i = 0; i < 300; ++i) {
        EXPECT_EQ(a.murmurations[0].birds[i].position, b.murmurations[0].birds[i].position);
        EXPECT_EQ(a.murmurations[0].birds[i].velocity, b.murmurations[0].birds[i].velocity);
        EXPECT_EQ(a.murmurations[0].birds[i].pull, b.murmurations[0].birds[i].pull);
    }
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(a.holograms[0].pyramids[i].position, b.holograms[0].pyramids[i].position);
        EXPECT_EQ(a.holograms[0].pyramids[i].spin, b.holograms[0].pyramids[i].spin);
        EXPECT_EQ(a.holograms[0].pyramids[i].omega, b.holograms[0].pyramids[i].omega);
    }
    EXPECT_EQ(a.fleets[0].fleet.models, b.fleets[0].fleet.models);
    // Another seed, another flock.
    PlacedSwarm other = placed[0];
    other.seed = 8;
    EXPECT_NE(build({other}).murmurations[0].birds[0].position, a.murmurations[0].birds[0].position);
}

TEST_F(SwarmsBuild, AMovedMapRootStops) {
    scene_.graph[root_].base_mut().local_transform_mut().set_local_position(glm::vec3(0, 5, 0));
    scene_.graph.update_hierarchical_data_for(scene_.graph.root());
    EXPECT_DEATH((void)build({flock_of(10)}),
                 "the map's root is moved or turned .*, and its swarms are drawn in the "
                 "world's frame");
}

TEST(Goose, NinetyOneFacetsWithFlappingWings) {
    const std::vector<traffic::Facet> goose = goose_model();
    ASSERT_EQ(goose.size(), 91u);
    std::size_t wings = 0, outer = 0, left = 0;
    for (const traffic::Facet& f : goose) {
        if (const auto* w = std::get_if<traffic::motion::Wing>(&f.motion)) {
            ++wings;
            outer += w->outer ? 1 : 0;
            left += w->side > 0.0f ? 1 : 0;
            // Both wings face up.
            const glm::vec3 n = glm::cross(f.corners[1] - f.corners[0], f.corners[2] - f.corners[0]);
            EXPECT_GT(n.y, 0.0f);
        }
    }
    EXPECT_EQ(wings, 8u);
    EXPECT_EQ(outer, 4u);
    EXPECT_EQ(left, 4u);
    // The body's belly is light, its back brown.
    EXPECT_EQ(goose[0].colour, traffic::rgb(0x6B5C4C));
    std::size_t light = 0;
    for (std::size_t i = 0; i < 54; ++i) light += goose[i].colour == traffic::rgb(0xD2C9BA) ? 1 : 0;
    EXPECT_GT(light, 0u);
    EXPECT_LT(light, 54u);
}

}  // namespace
}  // namespace swarms_build_test
}  // namespace client::life
