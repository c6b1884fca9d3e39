// The chase camera against the track and rough ground: the eye raised over
// floors and pulled in from walls, the shake noise and its roll.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "client/session/camera/chase_camera.hpp"
#include "common/panic.hpp"
#include "game/tests/collision/samples.hpp"
#include "game/tests/support/numbers.hpp"

namespace client::session::camera {
namespace chase_clearance_test {

using game::sim::collision::CollisionWorld;
using game::sim::collision::testing::record;
using game::tests::v;

// A plane behind the car (which stands at the origin, nose along +Z): from
// z = -2 back to z = -60 it rises `rise` metres per metre.
CollisionWorld slope_behind(double rise, game::track::SurfaceKind kind = game::track::SurfaceKind::Grass) {
    const double far_y = 58.0 * rise;
    return CollisionWorld::hierarchy({
        record(v(-50, 0, -2), v(50, 0, -2), v(50, far_y, -60), kind),
        record(v(-50, 0, -2), v(50, far_y, -60), v(-50, far_y, -60), kind),
    });
}

// A wall across the view behind the car at z = -3.
CollisionWorld wall_behind() {
    return CollisionWorld::hierarchy({
        record(v(-50, -10, -3), v(50, -10, -3), v(50, 40, -3), game::track::SurfaceKind::Wall),
        record(v(-50, -10, -3), v(50, 40, -3), v(-50, 40, -3), game::track::SurfaceKind::Wall),
    });
}

constexpr glm::vec3 CAR{0.0f, 0.0f, 0.0f};
constexpr glm::vec3 EYE{0.0f, 1.82f, -4.6f};  // the chase eye at rest
constexpr float DT = 1.0f / 60.0f;

TEST(ChaseClearance, FloorsLiftTheEyeWallsPullItIn) {
    {
        // Open ground: the eye stays where it is.
        ChaseCamera chase;
        const CollisionWorld flat = slope_behind(0.0);
        EXPECT_EQ(chase.clear(flat, CAR, EYE, DT, false), EYE);
        EXPECT_EQ(chase.lift, 0.0f);
        EXPECT_EQ(chase.pull_in, 0.0f);
    }
    {
        // A bank rising at 45° behind hides the eye: it rises until it has
        // 1.2 m over the bank, at once.
        ChaseCamera chase;
        const glm::vec3 eye = chase.clear(slope_behind(1.0), CAR, EYE, DT, false);
        EXPECT_NEAR(chase.lift, 2.487f, 0.01f);
        EXPECT_EQ(eye.x, EYE.x);
        EXPECT_EQ(eye.z, EYE.z);
        const float over = (eye.y + eye.z + 2.0f) / std::sqrt(2.0f);  // along the bank's normal
        EXPECT_GE(over, 1.2f);
        // The bank gone, the eye settles back at 3 a second, not at once.
        const CollisionWorld flat = slope_behind(0.0);
        const glm::vec3 next = chase.clear(flat, CAR, EYE, DT, false);
        EXPECT_GT(chase.lift, 2.0f);
        EXPECT_LT(chase.lift, 2.487f);
        EXPECT_GT(next.y, EYE.y);
    }
    for (const double rise : {1.3, 1.6, 1.7}) {
        // Steeper banks (still floors, under 60°): the eye clears each by
        // 1.2 m along its normal, or stops at a lift of 6 m.
        ChaseCamera chase;
        const glm::vec3 eye = chase.clear(slope_behind(rise), CAR, EYE, DT, false);
        const glm::vec3 normal = glm::normalize(glm::vec3(0.0f, 1.0f, static_cast<float>(rise)));
        const float over = glm::dot(eye - glm::vec3(0.0f, 0.0f, -2.0f), normal);
        EXPECT_LE(chase.lift, 6.0f) << rise;
        EXPECT_TRUE(chase.lift == 6.0f || over >= 1.2f - 1e-3f) << rise << ": " << over;
        EXPECT_GT(chase.lift, 2.487f) << rise;
    }
    {
        // A wall behind lifts nothing (it is no floor) but pulls the eye in
        // to 0.5 m off it.
        ChaseCamera chase;
        const glm::vec3 eye = chase.clear(wall_behind(), CAR, EYE, DT, false);
        EXPECT_EQ(chase.lift, 0.0f);
        EXPECT_GT(chase.pull_in, 2.0f);
        EXPECT_NEAR(eye.z, -2.5f, 0.01f);
        // Pulled straight toward the pivot 0.6 m over the car.
        const glm::vec3 pivot(0.0f, 0.6f, 0.0f);
        EXPECT_NEAR(glm::dot(glm::normalize(eye - pivot), glm::normalize(EYE - pivot)), 1.0f, 1e-5f);
    }
    {
        // The orbit eye is never pulled nearer than 1 m to the pivot.
        ChaseCamera chase;
        const CollisionWorld close = CollisionWorld::hierarchy({
            record(v(-50, -10, -0.3), v(50, -10, -0.3), v(50, 40, -0.3), game::track::SurfaceKind::Wall),
            record(v(-50, -10, -0.3), v(50, 40, -0.3), v(-50, 40, -0.3), game::track::SurfaceKind::Wall),
        });
        const glm::vec3 eye = chase.clear(close, CAR, EYE, DT, true);
        EXPECT_NEAR(glm::length(eye - glm::vec3(0.0f, 0.6f, 0.0f)), 1.0f, 1e-4f);
    }
}

TEST(ChaseClearance, TheUpdateKeepsTheEyeClearWhenGivenTheTrack) {
    const CollisionWorld wall = wall_behind();
    ChaseCamera chase;
    FrameInput in;
    in.world = &wall;
    const CameraShot shot = chase.update(Focus{}, in);
    EXPECT_NEAR(shot.eye.z, -2.5f, 0.01f);
    // Only the drawn eye is cleared; the smoothed eye behind it stays.
    EXPECT_LT(chase.eye.z, -4.0f);
}

TEST(CameraCast, HitsFaceTheRayAndNonFiniteValuesStop) {
    const CollisionWorld wall = wall_behind();
    const auto hit = cast(wall, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit->point.z, -3.0f, 1e-4f);
    EXPECT_GT(hit->normal.z, 0.99f) << "turned against the ray";
    EXPECT_FALSE(cast(wall, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, 2.5f)) << "beyond the reach";
    common::PanicCatcher catcher;
    try {
        (void)cast(wall, {0.0f, NAN, 0.0f}, {0.0f, 0.0f, -1.0f}, 1.0f);
        ADD_FAILURE() << "a NaN was cast";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "from_f32 of a non-finite value");
    }
}

TEST(CameraShake, TheWaveRepeatsEvery600sAndStaysInBounds) {
    float lowest = 1.0f, highest = -1.0f;
    for (std::uint32_t axis = 0; axis < 5; ++axis) {
        for (float t : {0.0f, 0.25f, 1.5f, 37.25f, 123.5f}) {
            EXPECT_EQ(ChaseCamera::shake_wave(axis, t), ChaseCamera::shake_wave(axis, t + 600.0f))
                << axis << " " << t;
        }
        for (int i = 0; i < 2000; ++i) {
            const float w = ChaseCamera::shake_wave(axis, static_cast<float>(i) * 0.013f);
            lowest = std::min(lowest, w);
            highest = std::max(highest, w);
        }
    }
    EXPECT_GE(lowest, -1.0f);
    EXPECT_LE(highest, 1.0f);
    EXPECT_GT(highest - lowest, 0.8f) << "it moves";
}

TEST(CameraShake, RoughGroundPast250KmhShakesTheViewWithinItsBounds) {
    const glm::vec3 eye(0.0f, 2.0f, -5.0f), target(0.0f, 1.0f, 1.0f);
    ChaseCamera still;
    EXPECT_EQ(still.shaken(eye, target), std::make_pair(eye, target)) << "no shake, no change";

    // 330 km/h over rough ground: full shake; slower than 250 km/h none.
    const auto run = [](float speed, float roughness, bool on) {
        ChaseCamera chase;
        FrameInput in;
        in.roughness = roughness;
        in.shake_on = on;
        Focus car;
        float roll = 0.0f;
        for (int i = 0; i < 120; ++i) {
            car.position = {0.0f, 0.0f, speed * static_cast<float>(i) * DT};
            car.velocity = {0.0f, 0.0f, speed};
            roll = std::max(roll, std::abs(chase.update(car, in).roll));
        }
        return std::pair{chase.shake, roll};
    };
    const auto [fast, fast_roll] = run(91.7f, 0.0044f, true);
    EXPECT_NEAR(fast, 1.0f, 1e-4f);
    EXPECT_GT(fast_roll, 0.0f);
    EXPECT_LE(fast_roll, 0.2f);
    EXPECT_EQ(run(60.0f, 0.0044f, true).first, 0.0f) << "below 250 km/h";
    EXPECT_EQ(run(91.7f, 0.0044f, false).first, 0.0f) << "switched off";
    EXPECT_NEAR(run(91.7f, 0.0011f, true).first, std::sqrt(0.25f), 1e-3f) << "a quarter of the roughness";

    ChaseCamera shaking;
    shaking.shake = 1.0f;
    shaking.shake_time = 12.3f;
    const auto [e, t] = shaking.shaken(eye, target);
    EXPECT_LE(glm::length(e - eye), 0.0156f * std::sqrt(2.0f) + 1e-6f);
    const float turned =
        std::acos(std::clamp(glm::dot(glm::normalize(t - e), glm::normalize(target - eye)), -1.0f, 1.0f));
    EXPECT_LE(turned, 0.004363323f * std::sqrt(2.0f) + 1e-4f);
    EXPECT_GT(glm::length(e - eye), 0.0f);
}

}  // namespace chase_clearance_test
}  // namespace client::session::camera
