// Sky holograms: the wander without a car, the escort of a car and how it
// dissolves when the car stands still, the floors, the speed limits and the
// drawn pyramids.

#include <gtest/gtest.h>

#include <cmath>

#include "client/life/swarms.hpp"
#include "client/settings/look_tune/look_tune.hpp"

namespace client::life {
namespace holograms_test {
namespace {

using settings::look_tune::LookTune;

const LookTune stock = LookTune::stock();

Holograms group_of(std::uint32_t pyramids, float radius = 300.0f, std::uint64_t seed = 9) {
    Holograms group;
    group.pyramids = build_pyramids(pyramids, seed, radius);
    group.pushes.assign(pyramids, glm::vec3(0.0f));
    group.wander_seed = group.event_seed = seed;
    group.event_counter = 22 * std::uint64_t{pyramids};
    group.origin = glm::vec3(0.0f, 50.0f, 0.0f);
    group.wander_scale = radius;
    return group;
}

TEST(Holograms, WithoutACarTheyWanderRoundTheOriginAboveTheFloor) {
    Holograms group = group_of(12);
    const float reach = 300.0f * stock.holo_wander + 90.0f + 120.0f;  // wander radius and slot spreads
    for (int step = 0; step < 30 * 60; ++step) {
        step_holograms(group, stock);
        for (const Pyramid& p : group.pyramids) {
            EXPECT_GE(p.position.y, -70.0f);
            const float speed = glm::length(p.velocity);
            EXPECT_GE(speed, 3.0f - 1e-3f);
            EXPECT_LE(speed, 130.0f + 1e-3f);
        }
    }
    EXPECT_EQ(group.wander_weight, 0.0f);  // untouched without a car
    float mean_height = 0.0f;
    for (const Pyramid& p : group.pyramids) {
        EXPECT_LT(std::hypot(p.position.x, p.position.z), reach + 200.0f);
        mean_height += p.position.y / 12.0f;
    }
    EXPECT_GE(mean_height, -40.0f - 30.0f);  // their targets stay at or above −40 m
}

TEST(Holograms, TheEscortHoldsThreeSecondsThenDissolvesAndComesBackQuickly) {
    Holograms group = group_of(6);
    group.car_seen = true;
    group.car_position = glm::vec3(0.0f);
    group.car_velocity = glm::vec3(20.0f, 0.0f, 0.0f);
    for (int step = 0; step < 60; ++step) step_holograms(group, stock);
    EXPECT_EQ(group.wander_weight, 0.0f);
    EXPECT_GT(group.heading.x, 0.99f);  // turned to the car's way

    group.car_velocity = glm::vec3(0.0f);
    struct Case {
        int steps;  // since the car stopped
        float weight;
    };
    const Case stopped[] = {{30, 0.0f}, {90, 0.0f}, {135, 0.5f}, {180, 1.0f}, {240, 1.0f}};
    int done = 0;
    for (const Case& c : stopped) {
        for (; done < c.steps; ++done) step_holograms(group, stock);
        EXPECT_NEAR(group.wander_weight, c.weight, 0.012f) << c.steps;
    }
    group.car_velocity = glm::vec3(0.0f, 0.0f, 15.0f);
    // Back by 1/45 a step: 45 steps, 1.5 s.
    const Case moving[] = {{1, 1.0f - 1.0f / 45.0f}, {22, 1.0f - 22.0f / 45.0f}, {45, 0.0f}};
    done = 0;
    for (const Case& c : moving) {
        for (; done < c.steps; ++done) step_holograms(group, stock);
        EXPECT_NEAR(group.wander_weight, c.weight, 1e-4f) << c.steps;
    }
    EXPECT_LT(group.wander_weight, 1e-6f);  // back within 1.5 s
    EXPECT_EQ(group.still_time, 0.0f);
}

TEST(Holograms, ABodyWithNothingToSteerItLeavesAlongXAtTheLeastSpeed) {
    LookTune idle = stock;
    idle.holo_steer = 0.0f;
    Holograms group = group_of(1);
    Pyramid& p = group.pyramids[0];
    p.position = glm::vec3(5.0f, 0.0f, 5.0f);
    p.velocity = glm::vec3(0.0f);
    step_holograms(group, idle);
    EXPECT_EQ(group.pyramids[0].velocity, glm::vec3(3.0f, 0.0f, 0.0f));
    EXPECT_NEAR(group.pyramids[0].position.x, 5.1f, 1e-5f);
}

TEST(Holograms, TwinsDoNotPushAndABodyBelowItsFloorIsPutOnIt) {
    Holograms twins = group_of(2);
    twins.pyramids[1] = twins.pyramids[0];
    step_holograms(twins, stock);
    EXPECT_EQ(twins.pushes[0], twins.pushes[1]);
    EXPECT_TRUE(std::isfinite(twins.pushes[0].x) && std::isfinite(twins.pushes[0].y));

    Holograms low = group_of(1);
    low.origin = glm::vec3(0.0f);
    low.car_seen = true;
    low.car_position = glm::vec3(0.0f, 10.0f, 0.0f);
    low.car_velocity = glm::vec3(0.0f);
    low.pyramids[0].grounded = true;
    low.pyramids[0].ground_height = 40.0f;
    low.pyramids[0].position = glm::vec3(0.0f, -100.0f, 0.0f);
    low.pyramids[0].velocity = glm::vec3(0.0f, -50.0f, 0.0f);
    step_holograms(low, stock);
    // The higher of ground + 20 and car + 25, lifted by the body's own size.
    const float floor = 40.0f + 20.0f + low.pyramids[0].lift;
    EXPECT_FLOAT_EQ(low.pyramids[0].position.y, floor);
    EXPECT_GE(low.pyramids[0].velocity.y, 0.0f);
}

TEST(Holograms, FastCarsDoNotDragThemPastTheGreatestSpeed) {
    Holograms group = group_of(8);
    group.car_seen = true;
    group.car_velocity = glm::vec3(0.0f, 0.0f, 250.0f);
    for (int step = 0; step < 300; ++step) {
        group.car_position += group.car_velocity * life_step;
        step_holograms(group, stock);
        for (const Pyramid& p : group.pyramids) {
            EXPECT_LE(glm::length(p.velocity), 130.0f + 1e-3f);
            EXPECT_GE(glm::length(p.velocity), 3.0f - 1e-3f);
        }
    }
}

TEST(Holograms, EachIsDrawnAsSixTrianglesWithWireEdgeWeights) {
    Holograms group = group_of(3);
    step_holograms(group, stock);
    const std::uint64_t before = group.event_counter;
    draw_holograms(group, 0.5f);
    EXPECT_EQ(group.event_counter, before + 3);  // one flicker each
    ASSERT_EQ(group.mesh.vertices.size(), 3u * 18u);
    ASSERT_EQ(group.path.size(), 3u);
    const Pyramid& p = group.pyramids[0];
    EXPECT_EQ(group.path[0], p.previous_position + (p.position - p.previous_position) * 0.5f + group.origin);
    const std::array<glm::vec3, 3> side{glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)};
    const std::array<glm::vec3, 3> base{glm::vec3(1, 0, 0), glm::vec3(1, 1, 0), glm::vec3(1, 0, 1)};
    for (std::size_t v = 0; v < 18; ++v) {
        const LifeVertex& x = group.mesh.vertices[v];
        EXPECT_EQ(x.extra, v < 12 ? side[v % 3] : base[v % 3]) << v;
        EXPECT_EQ(x.colour[0], p.colour[0]);
        EXPECT_GE(x.colour[3], 224);  // a faint flicker at most
        EXPECT_NEAR(glm::length(x.normal), 1.0f, 1e-4f);
    }
    // The apex stands 0.75 × length (with the pulse) from the drawn centre.
    const float apex = glm::length(group.mesh.vertices[0].position - group.path[0]);
    EXPECT_NEAR(apex, 0.75f * p.length, 0.05f * 0.75f * p.length + 1e-3f);
}

}  // namespace
}  // namespace holograms_test
}  // namespace client::life
