// Skeins and traffic drawn from the life time: the geese's formation and
// pass, the fleets' courses with their wakes and gulls, the flights' fades
// and banners, and the far airliners' trails.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "client/life/hash_unit.hpp"
#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"

namespace client::life {
namespace traffic_motion_test {
namespace {

namespace sc = game::scenery;
namespace tr = traffic;

Skein skein_of(std::uint32_t geese) {
    Skein s;
    s.model = goose_model();
    s.seed = 31;
    s.center = glm::vec3(0.0f, 300.0f, 0.0f);
    s.geese = geese;
    s.heading = 30.0f;
    s.travel = 3000.0f;
    s.speed = 20.0f;  // a pass of 150 s
    s.every = 400.0f;
    s.phase = 0.0f;
    return s;
}

TEST(Skeins, OneBirdOrAVAndNothingWhileAway) {
    struct Case {
        std::uint32_t geese;
        std::size_t birds;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{9, 9}}) {
        Skein s = skein_of(c.geese);
        draw_skein(s, 60.0f);
        EXPECT_EQ(s.path.size(), c.birds) << c.geese;
        EXPECT_EQ(s.mesh.vertices.size(), c.birds * 91 * 3) << c.geese;
    }
    Skein away = skein_of(9);
    draw_skein(away, 200.0f);  // past its 150 s pass
    EXPECT_TRUE(away.path.empty());
    EXPECT_TRUE(away.mesh.vertices.empty());
}

TEST(Skeins, APassRunsFromOneEndOfItsCourseToTheOther) {
    Skein s = skein_of(1);
    // The pass's heading, from its cycle's seed.
    const float psi =
        (s.heading + 55.0f * (2.0f * hash_unit(s.seed, 1) - 1.0f)) * std::numbers::pi_v<float> / 180.0f;
    const glm::vec3 d(std::cos(psi), 0.0f, -std::sin(psi));
    struct Case {
        float life_time, along;
    };
    for (const Case c : {Case{0.0f, -1500.0f}, Case{75.0f, 0.0f}, Case{149.999f, 1500.0f}}) {
        draw_skein(s, c.life_time);
        ASSERT_EQ(s.path.size(), 1u) << c.life_time;
        EXPECT_NEAR(glm::dot(s.path[0] - s.center, d), c.along, 3.0f) << c.life_time;
    }
    // The same time, the same picture.
    Skein again = skein_of(1);
    draw_skein(again, 75.0f);
    draw_skein(s, 75.0f);
    EXPECT_EQ(again.mesh.vertices, s.mesh.vertices);
}

FleetEntry fleet_of(sc::Vessel vessel, std::uint32_t ships, float speed) {
    FleetEntry entry;
    for (std::uint32_t k = 0; k < ships; ++k)
        entry.fleet.models.push_back(tr::vessel_model(vessel, 40 + k, false));
    entry.fleet.seed = 40;
    entry.fleet.center = glm::vec3(100.0f, 0.0f, -50.0f);
    entry.fleet.radius = 600.0f;
    entry.fleet.speed = speed;
    entry.fleet.turn = 1.0f;
    entry.fleet.vessel = vessel;
    return entry;
}

TEST(Fleets, EvenVesselsKeepTheCourseAndEachFollowsFiveLengthsBehind) {
    FleetEntry entry = fleet_of(sc::Vessel::Tug, 3, 8.0f);
    LiveMesh mesh;
    draw_fleet(mesh, entry, 30.0f);
    ASSERT_EQ(entry.path.size(), 3u);
    const glm::vec3 c = entry.fleet.center;
    const auto radius = [&](glm::vec3 p) { return std::hypot(p.x - c.x, p.z - c.z); };
    const auto angle = [&](glm::vec3 p) { return std::atan2(-(p.z - c.z), p.x - c.x); };
    EXPECT_NEAR(radius(entry.path[0]), 600.0f, 1e-2f);
    EXPECT_NEAR(radius(entry.path[2]), 600.0f, 1e-2f);
    EXPECT_LE(std::abs(radius(entry.path[1]) - 600.0f), 1.2f * 32.0f);
    EXPECT_NEAR(angle(entry.path[0]) - angle(entry.path[1]), 5.0f * 32.0f / 600.0f, 1e-4f);
    // Each hull's facets, then its wake of 10 segments of 6 triangles.
    EXPECT_EQ(mesh.late_vertices.size(), 3u * 10u * 18u);
}

TEST(Fleets, TheWakeStartsHalfALengthBehindAndItsCentreClearsByHalfway) {
    FleetEntry entry = fleet_of(sc::Vessel::Container, 1, 10.0f);
    LiveMesh mesh;
    draw_fleet(mesh, entry, 12.0f);
    ASSERT_EQ(mesh.late_vertices.size(), 180u);
    // Segment j: right arm, left arm, centre strip, corners on slices
    // (j, j, j+1, j, j+1, j+1).
    const std::array<std::size_t, 6> slice_of{0, 0, 1, 0, 1, 1};
    for (std::size_t j = 0; j < 10; ++j)
        for (std::size_t k = 0; k < 6; ++k) {
            const std::size_t slice = j + slice_of[k];
            const std::uint8_t centre = mesh.late_vertices[18 * j + 12 + k].colour[3];
            const std::uint8_t arm = mesh.late_vertices[18 * j + k].colour[3];
            if (slice >= 5) {
                EXPECT_EQ(centre, 0) << slice;
            }
            EXPECT_EQ(arm == 0, slice == 10) << slice;
        }
    EXPECT_GT(mesh.late_vertices[12].colour[3], 100);
    // The first slice's centre edge midpoint lies half a length (115 m) aft.
    const glm::vec3 mid = (mesh.late_vertices[12].position + mesh.late_vertices[13].position) * 0.5f;
    const glm::vec3 ship = entry.path[0];
    EXPECT_NEAR(std::hypot(mid.x - ship.x, mid.z - ship.z), 115.0f, 1.0f);
}

TEST(Fleets, GullsCircleAFishingBoatEvenWhenItStandsStill) {
    FleetEntry entry = fleet_of(sc::Vessel::Fishing, 1, 0.0f);
    const std::size_t hull = entry.fleet.models[0].facets.size();
    for (const float t : {0.0f, 5.0f, 9.5f}) {
        LiveMesh mesh;
        draw_fleet(mesh, entry, t);
        ASSERT_EQ(mesh.vertices.size(), 3 * (hull + 12)) << t;
        for (std::size_t v = 3 * hull; v < mesh.vertices.size(); ++v) {
            const LifeVertex& g = mesh.vertices[v];
            EXPECT_EQ(g.colour, (std::array<std::uint8_t, 4>{244, 244, 242, 255}));
            const glm::vec3 off = g.position - entry.path[0];
            EXPECT_LT(std::hypot(off.x, off.z), 22.0f + 0.45f * 28.0f + 2.0f);
            EXPECT_GT(off.y, 5.0f);
        }
        // A wake of no length: every slice at the same place aft.
        EXPECT_EQ(mesh.late_vertices[3].position, mesh.late_vertices[5].position);
    }
}

FlightEntry flight_of(sc::Craft craft, std::uint32_t count) {
    FlightEntry entry;
    tr::Flight& f = entry.flight;
    f.models = craft == sc::Craft::Plane ? std::vector<tr::Model>{tr::plane(0, true), tr::plane(1, false)}
                                         : std::vector<tr::Model>{tr::jet()};
    f.banner = tr::banner();
    f.seed = 77;
    f.heading = 10.0f;
    f.travel = 2000.0f;
    f.speed = 50.0f;
    f.every = 100.0f;
    f.circling = 0.0f;  // straight passes: the route is the travel
    f.center = glm::vec3(0.0f, 250.0f, 0.0f);
    f.count = count;
    f.craft = craft;
    return entry;
}

TEST(Flights, AnAircraftNearEitherEndIsHalfFadedAmongTheLateTriangles) {
    // 4 % of 2000 m from each end (just inside the far one, 80.25 m short,
    // where the clock's rounding cannot tip it past).
    for (const float t : {1.6f, 38.395f}) {
        FlightEntry entry = flight_of(sc::Craft::Plane, 1);
        LiveMesh mesh;
        draw_flight(mesh, entry, t);
        EXPECT_TRUE(mesh.vertices.empty()) << t;
        ASSERT_FALSE(mesh.late_vertices.empty()) << t;
        std::size_t half = 0;
        for (const LifeVertex& v : mesh.late_vertices) {
            EXPECT_LE(v.colour[3], 128);
            half += v.colour[3] == 128 ? 1 : 0;
        }
        EXPECT_GT(half, mesh.late_vertices.size() / 2) << t;
    }
    FlightEntry gone = flight_of(sc::Craft::Plane, 1);
    LiveMesh mesh;
    draw_flight(mesh, gone, 41.0f);  // past the route
    EXPECT_TRUE(mesh.vertices.empty() && mesh.late_vertices.empty() && gone.path.empty());
}

TEST(Flights, APlaneTowsItsBannerOnAboutHalfItsCyclesAlwaysTheSame) {
    std::size_t towing = 0;
    for (int cycle = 0; cycle < 40; ++cycle) {
        FlightEntry a = flight_of(sc::Craft::Plane, 1), b = flight_of(sc::Craft::Plane, 1);
        LiveMesh ma, mb;
        const float t = 100.0f * static_cast<float>(cycle) + 20.0f;  // mid-pass
        draw_flight(ma, a, t);
        draw_flight(mb, b, t);
        EXPECT_EQ(ma.vertices, mb.vertices);
        const std::size_t facets = ma.vertices.size() / 3;
        const bool banner = facets == 190 + 52 || facets == 144 + 52;
        EXPECT_TRUE(banner || facets == 190 || facets == 144) << facets;
        towing += banner ? 1 : 0;
    }
    EXPECT_GT(towing, 10u);
    EXPECT_LT(towing, 30u);
}

TEST(Flights, AJetFormationFliesOnToLayItsTrails) {
    const float contrail = settings::look_tune::look().contrail_length;
    FlightEntry entry = flight_of(sc::Craft::Jet, 3);
    entry.flight.every = 200.0f;  // long enough for the trails to run out
    LiveMesh mesh;
    // The leader has flown past its route; the last is 2 × 900 m behind.
    const float t = (2000.0f + 900.0f) / 50.0f;
    draw_flight(mesh, entry, t);
    EXPECT_EQ(entry.path.size(), 2u);  // the second and third still on the route
    EXPECT_FALSE(mesh.late_vertices.empty());
    LiveMesh later;
    draw_flight(later, entry, (2000.0f + 1800.0f + contrail) / 50.0f + 0.5f);
    EXPECT_TRUE(later.vertices.empty() && later.late_vertices.empty());
}

TEST(FarTrails, ANewPassStillShowsThePreviousOnesTrail) {
    const float length = 30000.0f;
    const FarTrail trail{{0.0f, 9000.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, length, 600.0f, 0.0f};
    LiveMesh mesh;
    const float t = 100.0f / length * 600.0f;  // 100 m into the pass
    draw_far_trail(mesh, trail, t);
    tr::Visit visit;
    visit.middle = trail.start;
    visit.direction = trail.direction;
    visit.laps = 1;
    visit.travel = length;
    LifeVertices now, before;
    tr::contrails(now, visit, glm::vec3(0.0f), 100.0f);
    tr::contrails(before, visit, glm::vec3(0.0f), length + 100.0f);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(mesh.late_vertices.size(), now.size() + before.size());
    // Well into the pass only its own trail shows.
    LiveMesh later;
    draw_far_trail(later, trail, 0.5f * 600.0f);
    LifeVertices own;
    tr::contrails(own, visit, glm::vec3(0.0f), 0.5f * length);
    EXPECT_EQ(later.late_vertices.size(), own.size());
}

TEST(Parade, TheRowIsCentredOnItsOrigin) {
    const auto parade = parade_from("jet,0,100,0");
    ASSERT_TRUE(parade);
    Parade row = *parade;
    row.models.push_back(row.models[0]);
    LiveMesh mesh;
    draw_parade(mesh, row, 0.0f);
    const std::size_t n = 3 * row.models[0].facets.size();
    ASSERT_EQ(mesh.vertices.size(), 2 * n);
    glm::vec3 first(0.0f), second(0.0f);
    for (std::size_t v = 0; v < n; ++v) {
        first += mesh.vertices[v].position / static_cast<float>(n);
        second += mesh.vertices[n + v].position / static_cast<float>(n);
    }
    EXPECT_NEAR(second.x - first.x, 90.0f, 1e-2f);
    EXPECT_NEAR((first.x + second.x) / 2.0f, 0.0f, 20.0f);
}

}  // namespace
}  // namespace traffic_motion_test
}  // namespace client::life
