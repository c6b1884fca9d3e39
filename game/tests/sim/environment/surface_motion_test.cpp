#include "game/sim/environment/surface_motion.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/environment/surface_motion_params.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim {
namespace {

using game::tests::v;

// A 10 m cube around `center`.
track::Obb cube(Vec3 center) {
    return {center, v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), Fixed(5), Fixed(5), Fixed(5)};
}

SurfaceZone belt(Vec3 direction, std::uint8_t speed_index = 0, Vec3 center = {}) {
    return {SurfaceZone::Kind::Conveyor, speed_index, direction, cube(center)};
}

const std::array<Fixed, 2> speeds{Fixed(4.0), Fixed(1.5)};
const Vec3 up = v(0, 1, 0);

TEST(SurfaceVelocity, SumsTheBeltsThatHoldThePointAlongTheContactPlane) {
    const SurfaceZone bumper{SurfaceZone::Kind::Bumper, 0, v(1, 0, 0), cube({})};
    const struct {
        const char* what;
        std::vector<SurfaceZone> zones;
        Vec3 normal;
        Vec3 velocity;
    } cases[] = {
        {"no zones", {}, up, Vec3{}},
        {"one belt along x", {belt(v(1, 0, 0))}, up, v(4, 0, 0)},
        {"the slow speed", {belt(v(0, 0, 1), 1)}, up, v(0, 0, 1.5)},
        {"two overlapping belts add up", {belt(v(1, 0, 0)), belt(v(0, 0, 1), 1)}, up, v(4, 0, 1.5)},
        {"a belt elsewhere", {belt(v(1, 0, 0), 0, v(20, 0, 0))}, up, Vec3{}},
        {"bumpers carry nothing", {bumper}, up, Vec3{}},
        {"a belt running into the contact", {belt(up)}, up, Vec3{}},
        // On a wall facing +x the belt along x+z keeps only its z part.
        {"laid into the contact plane", {belt(v(0.6, 0, 0.8))}, v(1, 0, 0), v(0, 0, 4)},
    };
    for (const auto& c : cases) {
        const Vec3 got = surface_motion::surface_velocity(c.zones, speeds, v(1, 0, 1), c.normal);
        EXPECT_NEAR(got.x.to_f64(), c.velocity.x.to_f64(), 1e-12) << c.what;
        EXPECT_NEAR(got.y.to_f64(), c.velocity.y.to_f64(), 1e-12) << c.what;
        EXPECT_NEAR(got.z.to_f64(), c.velocity.z.to_f64(), 1e-12) << c.what;
    }
}

TEST(SurfaceVelocity, AZoneNamingNoBeltSpeedIsABrokenTrack) {
    const common::PanicCatcher catcher;
    const std::vector<SurfaceZone> zones{belt(v(1, 0, 0), 2)};
    try {
        surface_motion::surface_velocity(zones, speeds, v(0, 0, 0), up);
        FAIL() << "no panic";
    } catch (const common::PanicCaught& e) {
        EXPECT_STREQ(e.what(), "a conveyor zone's speed index 2 names none of the 2 belt speeds");
    }
}

TEST(SurfaceMotionParams, BeltSpeedsAndDebugForm) {
    const SurfaceMotionParams params{Fixed(6), Fixed(2), Fixed(0.5), Fixed(1), Fixed(3), Fixed(0.25)};
    EXPECT_EQ(params.belt_speeds(), (std::array<Fixed, 2>{Fixed(6), Fixed(2)}));
    EXPECT_EQ(params.debug(),
              "SurfaceMotionParams { conveyor_speed: 6.000000, conveyor_slow_speed: 2.000000, conveyor_grip: "
              "0.500000, conveyor_pull: 1.000000, bumper_kick: 3.000000, bumper_restitution: 0.250000 }");
}

}  // namespace
}  // namespace game::sim
