// A thruster lit by the car's touch: its bat counts a touch only on the face
// that the bat swings into when the thrust turns it about its hinge.

#include <gtest/gtest.h>

#include "game/tests/sim/bodies/run/pieces_fixture.hpp"
#include "game/tests/sim/bodies/run/props_scene.hpp"

namespace game::sim::bodies {
namespace {

using testing::at;

// A 2 m bat standing across the right half of the car's way 4 m ahead,
// hinged to the track at its right end by a vertical hinge that lets it turn
// 80° either way, with a thruster at its centre pushing along the world's z
// axis by `thrust_z` (−1: back at the car, +1: away).
testing::PropsScene bat_scene(double thrust_z) {
    testing::PropsScene scene;
    const Vec3 hinge_in_bat = at(1.0, 0, 0);
    BodySpec bat = testing::box_body(at(1.0, 0.3, 0.1), 20.0, at(1.3, 0.6, 4));
    JointSpec hinge;
    hinge.a = 0;
    HingeSpec turns;
    turns.limits = Limits{Fixed(-1.4), Fixed(1.4)};
    hinge.kind = turns;
    hinge.first = {hinge_in_bat, at(0, 1, 0), at(1, 0, 0)};
    hinge.second = {bat.position + hinge_in_bat, at(0, 1, 0), at(1, 0, 0)};
    testing::add_piece(scene.pieces, {bat}, {hinge});

    features::ThrusterSpec thruster;
    thruster.body = 0;
    thruster.piece = 0;
    thruster.point = Vec3{};
    thruster.direction = at(0, 0, thrust_z);
    thruster.force = Fixed(300.0);
    thruster.burn = 20;
    // As the map reader derives it: the hinge's axis times the throw, turned
    // the way the thrust turns the bat.
    const Fixed throw_angle(0.5);
    const Vec3 axis = hinge.first.axis;
    const Fixed torque = axis.dot((thruster.point - hinge_in_bat).cross(thruster.direction));
    thruster.touch = features::Touch{.ticks = 1000,
                                     .throw_angle = throw_angle,
                                     .pivot = hinge_in_bat,
                                     .turn = axis * (torque < Fixed(0.0) ? -throw_angle : throw_angle)};
    scene.pieces.features.thrusters.push_back(thruster);
    scene.start();
    return scene;
}

TEST(ThrusterTouch, CountsOnlyOnTheFaceTheBatSwingsInto) {
    struct Case {
        double thrust_z;
        bool lit;
    };
    // The car drives into the bat's near face: the face the bat swings into
    // when the thrust points back at the car, the opposite face otherwise.
    for (const Case c : {Case{-1.0, true}, Case{1.0, false}}) {
        testing::PropsScene scene = bat_scene(c.thrust_z);
        for (int tick = 0; tick < 240 + 300; ++tick) {
            CarInput in;
            if (tick < 240) {
                in.brake = Fixed(1.0);
            } else {
                in.shift_up = tick == 240;
                in.throttle = Fixed(0.4);
            }
            scene.tick(in);
            if (auto broken = scene.car.insanity()) FAIL() << "tick " << tick << ": " << *broken;
        }
        // The car reached the bat and swung it away about its hinge either way.
        const BodyState& bat = scene.run.pieces[0]->bodies[0];
        EXPECT_GT(bat.position.z.to_f64(), 4.5) << c.thrust_z;
        EXPECT_EQ(scene.run.features->thrusters[0].started, c.lit) << c.thrust_z;
    }
}

}  // namespace
}  // namespace game::sim::bodies
