// Features at work with a car, stepped as a race tick steps them: a turret's
// shells reach a car standing in front of it, a thruster lifts its box,
// and a push zone pushes the car.

#include <gtest/gtest.h>

#include "game/tests/sim/bodies/run/props_scene.hpp"
#include "game/tests/sim/features/feature_scene.hpp"

namespace game::sim::features {
namespace {

using testing::v;

CarInput braking() {
    CarInput in;
    in.brake = Fixed(1.0);
    return in;
}

bodies::testing::PropsScene with_car(testing::FeatureScene& features) {
    bodies::testing::PropsScene scene;
    scene.pieces = features.pieces;
    scene.start();
    return scene;
}

TEST(FeaturesWithCar, TurretShellsReachAStandingCar) {
    testing::FeatureScene f;
    const std::size_t shells = f.add_piece({v(30, 0.25, 40), v(31, 0.25, 40)});
    PoolSpec& pool = f.add_pool(shells, v(0, 1.5, 25), testing::turn(v(0, 1, 0), 180), Fixed(30));
    pool.turret = testing::FeatureScene::turret(90);
    pool.turret->reach = Fixed(0.5);
    pool.turret->reload = 150;
    pool.life = 600;
    bodies::testing::PropsScene scene = with_car(f);

    double nearest = 1e9;
    for (int tick = 0; tick < 240 + 450; ++tick) {
        scene.tick(braking());
        for (const bodies::BodyState& shell : scene.run.pieces[shells]->bodies) {
            if (shell.lost) continue;
            nearest = std::min(nearest, (shell.position - scene.car.position).length().to_f64());
        }
    }
    ASSERT_TRUE(scene.run.features->pools[0].last_shot.has_value());
    // A shell came down on the car: within its own size of the car's centre.
    EXPECT_LT(nearest, 1.5);
}

TEST(FeaturesWithCar, ThrusterLiftsItsBoxWhileItBurns) {
    testing::FeatureScene f;
    const std::size_t box = f.add_piece({v(8, 0.25, 5)});
    // 40 N up on 2 kg for half a second: 10.19 m/s² net, 1.27 m up.
    f.add_thruster(box, 0, v(0, 1, 0), Fixed(40), 100, f.timer_at(10));
    bodies::testing::PropsScene scene = with_car(f);

    std::vector<double> heights;
    Vec3 top;
    for (int tick = 0; tick < 240 + 500; ++tick) {
        scene.tick(braking());
        heights.push_back(scene.run.pieces[box]->bodies[0].position.y.to_f64());
        if (tick == 240 + 110) top = scene.run.pieces[box]->bodies[0].position;
    }
    // Still until its timer fires at race tick 10, rising from tick 11 on.
    EXPECT_EQ(heights[240 + 10], 0.25);
    EXPECT_GT(heights[240 + 11], 0.25);
    EXPECT_NEAR(heights[240 + 110], 0.25 + 0.5 * (20 - 9.81) * 0.25, 0.05);
    // Then it falls back.
    EXPECT_LT(heights.back(), 0.3);
    // Straight up.
    EXPECT_NEAR(top.x.to_f64(), 8.0, 1e-3);
    EXPECT_NEAR(top.z.to_f64(), 5.0, 1e-3);
    EXPECT_EQ(scene.run.features->thrusters[0], (ThrusterRun{.started = true, .start = 11}));
}

TEST(FeaturesWithCar, PushZoneMovesTheCar) {
    testing::FeatureScene f;
    f.add_zone(v(0, 1, 0), v(3, 2, 4), v(0, 0, 6));
    bodies::testing::PropsScene scene = with_car(f);
    const Vec3 start = scene.car.position;
    // Nothing driving, no brake: only the zone moves it, during the
    // countdown too.
    for (int tick = 0; tick < 200; ++tick) scene.tick(CarInput{});
    EXPECT_GT((scene.car.position.z - start.z).to_f64(), 0.5);
    EXPECT_NEAR(scene.car.position.x.to_f64(), start.x.to_f64(), 0.05);
}

}  // namespace
}  // namespace game::sim::features
