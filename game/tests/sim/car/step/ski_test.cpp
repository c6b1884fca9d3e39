#include "game/sim/car/step/ski.hpp"

#include <gtest/gtest.h>

#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

// A plain (±200 m) under a 1 m pool that also reaches out over nothing.
collision::CollisionWorld pool_world() {
    collision::CollisionWorld world = testing::flat_world();
    const track::Obb box{v3(300, 0.5, 0), v3(1, 0, 0), v3(0, 1, 0), v3(0, 0, 1),
                         Fixed(400.0),    Fixed(0.5),  Fixed(50.0)};
    world.water.push_back(WaterVolume::from_obb(box, false).value());
    return world;
}

TEST(SkiOnWater, PlanesOverABedAndGivesNoContactOverNothing) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = pool_world();
    solver::Body hub;
    hub.velocity = v3(0, 0, 12);
    const Vec3 axle = v3(1, 0, 0);
    const Fixed bound(20.0);

    hub.position = v3(0, 0.6, 0);
    const auto over_bed = ski_on_water(params, 0, hub, axle, world, bound);
    ASSERT_TRUE(over_bed);
    EXPECT_EQ(over_bed->normal, v3(0, 1, 0));
    EXPECT_EQ(over_bed->max_friction, bound);
    EXPECT_EQ(over_bed->feature, 4294967294u);
    EXPECT_TRUE(over_bed->linear_first_tangent);
    EXPECT_TRUE(over_bed->world_arm);
    EXPECT_EQ(over_bed->separation0,
              -params.ski.water_draught.min(Fixed(1.0) - (Fixed(0.6) - params.wheels[0].radius)));
    EXPECT_EQ(over_bed->surface, track::SurfaceKind::Asphalt);

    hub.position = v3(600, 0.6, 0);
    EXPECT_FALSE(ski_on_water(params, 0, hub, axle, world, bound)) << "water over nothing carries no ski";

    hub.position = v3(0, 0.6, 0);
    hub.velocity = v3(0, 0, 0);
    EXPECT_FALSE(ski_on_water(params, 0, hub, axle, world, bound)) << "a ski standing still does not lift";
}

}  // namespace
}  // namespace game::sim::car::step
