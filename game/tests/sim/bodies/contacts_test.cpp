#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sim/bodies/contacts.hpp"
#include "game/tests/sim/bodies/body_scene.hpp"

namespace game::sim::bodies {
namespace {

using testing::BodyScene;
using testing::v;

collision::Triangle facing(Vec3 a, Vec3 b, Vec3 c) {
    return *collision::make_triangle(a, b, c, track::SurfaceKind{});
}

TEST(BodyContacts, MoverPushCapIsSharedByItsContacts) {
    // A 48 kg ball in the corner of a moving mover touches its floor and two
    // walls: the cap of 1500 m/s² over a substep is 90 N s, 30 per contact.
    BodyScene scene;
    const auto ball = scene.add_ball(Fixed(0.5), Fixed(48), v(0.49, 0.49, 0.49));
    scene.solver.slots[ball].triangles.clear();
    const collision::CollisionWorld corner = collision::CollisionWorld::hierarchy({
        facing(v(0, 0, 0), v(0, 0, 2), v(2, 0, 0)),  // floor, facing +y
        facing(v(0, 0, 0), v(0, 2, 0), v(0, 0, 2)),  // wall, facing +x
        facing(v(0, 0, 0), v(2, 0, 0), v(0, 2, 0)),  // wall, facing +z
    });
    const MoverTouch mover{&corner,          Fixed(3),   false,      false,
                           Quat::identity(), v(0, 0, 0), v(1, 0, 0), v(0, 0, 0)};
    scene.solver.pose_base = 1;
    Dynamics d = scene.dynamics();
    gather_contacts(d, {&mover, 1});
    const Slot& slot = scene.solver.slots[ball];
    ASSERT_EQ(slot.contacts.size(), 3u);
    for (const solver::Contact& c : slot.contacts) {
        EXPECT_NEAR(c.max_impulse.to_f64(), 30.0, 1e-12);
        EXPECT_EQ(c.feature, 1u << 24);  // a ball's contacts name the pose only
        EXPECT_EQ(c.surface_velocity, v(1, 0, 0));
    }
    EXPECT_TRUE(slot.touched);
}

TEST(BodyContacts, StillHolderAndOpenedHolder) {
    struct Case {
        std::string name;
        bool open;
        Vec3 velocity;
        std::size_t contacts;
        bool touched;
    };
    const std::vector<Case> cases{
        {"still holder", false, v(0, 0, 0), 1, false},
        {"moving holder", false, v(0, 1, 0), 1, true},
        {"opened holder", true, v(0, 0, 0), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyScene scene;
        const auto ball = scene.add_ball(Fixed(0.5), Fixed(10), v(0, 0.49, 0));
        scene.solver.slots[ball].triangles.clear();
        const collision::CollisionWorld pad = collision::CollisionWorld::hierarchy({
            facing(v(-1, 0, -1), v(-1, 0, 1), v(1, 0, -1)),
        });
        const MoverTouch holder{&pad,       Fixed(2),   true,      c.open, Quat::identity(),
                                v(0, 0, 0), c.velocity, v(0, 0, 0)};
        scene.solver.pose_base = 1;
        Dynamics d = scene.dynamics();
        gather_contacts(d, {&holder, 1});
        EXPECT_EQ(scene.solver.slots[ball].contacts.size(), c.contacts);
        EXPECT_EQ(scene.solver.slots[ball].touched, c.touched);
    }
}

TEST(BodyContacts, BounceOnlyAboveTheThreshold) {
    struct Case {
        double speed;
        double bounce;
    };
    for (const Case& c : std::vector<Case>{{0.8, 0}, {3, 1.5}}) {
        SCOPED_TRACE(c.speed);
        BodyScene scene;
        scene.params.materials[static_cast<std::size_t>(Material::Rubber)].restitution = Fixed(0.5);
        const auto ball = scene.add_ball(Fixed(0.5), Fixed(10), v(0, 0.49, 0));
        scene.solver.bodies[ball].velocity = v(0, -c.speed, 0);
        Dynamics d = scene.dynamics();
        gather_contacts(d, {});
        const Slot& slot = scene.solver.slots[ball];
        ASSERT_EQ(slot.contacts.size(), 1u);  // one per face: the smooth diagonal adds none
        EXPECT_EQ(slot.contacts[0].feature, 4294967294u);
        EXPECT_EQ(slot.bounces[0].to_f64(), c.bounce);
    }
}

TEST(BodyContacts, WarmStartOnlyNearTheLastPlace) {
    struct Case {
        std::string name;
        Vec3 moved;
        bool carried;
    };
    const std::vector<Case> cases{
        {"same place", v(0, 0, 0), true},
        {"moved 4 cm", v(0.04, 0, 0), true},
        {"moved 5 cm", v(0.05, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyScene scene;
        const auto ball = scene.add_ball(Fixed(0.5), Fixed(10), v(0, 0.49, 0));
        Dynamics d = scene.dynamics();
        gather_contacts(d, {});
        Slot& slot = scene.solver.slots[ball];
        ASSERT_EQ(slot.contacts.size(), 1u);
        // The contact solved to some impulse; its point then moves on the body.
        slot.contacts[0].impulse = {Fixed(2), Fixed(0.5), Fixed(0)};
        slot.contacts[0].arm_a = slot.contacts[0].arm_a + c.moved;
        scene.solver.bodies[ball].velocity = {};
        gather_contacts(d, {});
        EXPECT_EQ(slot.contacts[0].impulse[0], Fixed(c.carried ? 2.0 : 0.0));
    }
}

TEST(BodyContacts, SleepingBodyGathersNothingButPairsStillCount) {
    BodyScene scene;
    const auto low = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 0.49, 0));
    const auto high = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 1.48, 0));
    scene.solver.slots[low].asleep = true;
    scene.place_all();
    Dynamics d = scene.dynamics();
    gather_contacts(d, {});
    const Slot& slot = scene.solver.slots[low];
    // No floor contact, but the box resting on it is its contact, seen from
    // below: the normal points from the upper box down to the sleeping one.
    ASSERT_EQ(slot.contacts.size(), 4u);
    for (const solver::Contact& c : slot.contacts) {
        EXPECT_EQ(c.other, std::optional<std::uint64_t>{high});
        EXPECT_EQ(c.normal, v(0, -1, 0));
        EXPECT_EQ(c.feature, 2147483648u | 1u);
    }
    // The upper box is far off the floor, and its pair belongs to the lower slot.
    EXPECT_TRUE(scene.solver.slots[high].contacts.empty());
}

}  // namespace
}  // namespace game::sim::bodies
