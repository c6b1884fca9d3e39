// The camera check a scenario reads: the drawn view is judged from the same
// pivot the track clearance keeps the sight from, inside the near plane it
// was drawn with, and the unguarded eye beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "client/session/camera/camera_check.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/camera/near_plane.hpp"
#include "common/panic.hpp"
#include "game/tests/collision/samples.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "game/tests/support/numbers.hpp"

namespace client::session::camera {
namespace camera_check_test {

using game::sim::collision::CollisionWorld;
using game::sim::collision::testing::record;
using game::tests::v;

constexpr float ASPECT = 16.0f / 9.0f;
constexpr float FOV = 78.0f;

// A wall across the view behind the car at z = -3.
CollisionWorld wall_behind() {
    return CollisionWorld::hierarchy({
        record(v(-50, -10, -3), v(50, -10, -3), v(50, 40, -3), game::track::SurfaceKind::Wall),
        record(v(-50, -10, -3), v(50, 40, -3), v(-50, 40, -3), game::track::SurfaceKind::Wall),
    });
}

// The view a frame draws from `eye` toward a point over the car at the origin.
JudgedView looking(glm::vec3 eye, float near) {
    JudgedView view;
    view.eye = eye;
    view.target = {0.0f, 0.97f, 1.0f};
    view.rotation = look_rotation(eye, view.target, view.up, 0.0f);
    view.near = near;
    view.fov = FOV;
    view.aspect = ASPECT;
    view.unguarded_eye = eye;
    return view;
}

TEST(ViewBlocked, TellsTheSightAndTheNearPlaneApart) {
    const CollisionWorld wall = wall_behind();
    const glm::vec3 car(0.0f), up(0.0f, 1.0f, 0.0f);
    struct Case {
        const char* what;
        glm::vec3 eye;
        float near;
        std::optional<std::string> said;
    };
    const Case cases[] = {
        {"in front of the wall, far enough off it", {0.0f, 1.82f, -1.5f}, 1.0f, std::nullopt},
        {"behind the wall", {0.0f, 1.82f, -4.6f}, 1.0f, "the track stands between the car and the eye"},
        // Looking away from the wall with it 0.2 m behind: nothing ahead.
        {"backed onto the wall", {0.0f, 1.82f, -2.8f}, 1.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        const JudgedView view = looking(c.eye, c.near);
        const auto said = view_blocked(wall, car, up, view.eye, view.rotation, FOV, ASPECT, c.near);
        EXPECT_EQ(said ? std::optional<std::string>(*said) : std::nullopt, c.said) << c.what;
    }
    // Looking straight at the wall 0.5 m off it: a near plane of 1 m reaches
    // into it, one of 0.2 m does not.
    const glm::vec3 eye(0.0f, 1.0f, -2.5f);
    const glm::quat at_wall = look_rotation(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f), up, 0.0f);
    const auto inside = view_blocked(wall, {0.0f, 0.4f, -1.0f}, up, eye, at_wall, FOV, ASPECT, 1.0f);
    ASSERT_TRUE(inside);
    EXPECT_STREQ(*inside, "the track reaches inside the near plane");
    EXPECT_FALSE(view_blocked(wall, {0.0f, 0.4f, -1.0f}, up, eye, at_wall, FOV, ASPECT, 0.2f));
}

TEST(CameraCheck, CountsFramesKeepsTheFirstFailureAndTheExtremes) {
    const CollisionWorld wall = wall_behind();
    CameraCheck check;
    // A clear frame drawn with a near plane of 0.6 m and a lift of 0.3 m.
    JudgedView clear = looking({0.0f, 1.82f, -1.5f}, 0.6f);
    clear.lift = 0.3f;
    check.judge(wall, clear);
    EXPECT_EQ(check.frames, 1u);
    EXPECT_EQ(check.min_near, 0.6f) << "the first frame sets it";
    EXPECT_EQ(check.max_lift, 0.3f);
    EXPECT_FALSE(check.failure);

    // The guard failed: the drawn eye is behind the wall; the unguarded one
    // with it.
    JudgedView through = looking({0.0f, 1.82f, -4.6f}, 0.8f);
    through.car = {0.0f, 0.0f, 0.0f};
    check.judge(wall, through);
    // The guard held: the eye was cleared, the unguarded eye was behind.
    JudgedView guarded = looking({0.0f, 1.82f, -1.5f}, 0.4f);
    guarded.unguarded_eye = {0.0f, 1.82f, -4.6f};
    check.judge(wall, guarded);
    JudgedView later = looking({0.0f, 2.5f, -4.0f}, 1.0f);
    check.judge(wall, later);

    EXPECT_EQ(check.frames, 4u);
    EXPECT_EQ(check.blocked, 2u);
    EXPECT_EQ(check.unguarded_blocked, 3u);
    EXPECT_EQ(check.min_near, 0.4f);
    EXPECT_EQ(check.max_lift, 0.3f);
    ASSERT_TRUE(check.failure);
    EXPECT_EQ(*check.failure,
              "the track stands between the car and the eye with the car at [0.00, 0.00, 0.00], the eye at "
              "[0.00, 1.82, -4.60] and the near plane at 0.800 m");

    // A counter at the top stops the program rather than wrapping to 0.
    CameraCheck full;
    full.frames = std::numeric_limits<std::uint32_t>::max();
    common::PanicCatcher catcher;
    try {
        full.judge(wall, clear);
        ADD_FAILURE() << "the count wrapped";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "attempt to add with overflow");
    }
}

// The lap scenario once reported a chase frame beside the start that
// "looked through the track" while the guard had kept it clear: the
// scenario judged the sight from 0.5 m straight over the car, the guard
// keeps it from 0.6 m along the camera's up. With the eye just over the
// start straight's barrier (1.2 m tall, its face at z = 46.25) behind a car
// whose nose points at the infield, the two lines fall on either side of
// the barrier's top edge. The check now judges the sight the guard keeps.
TEST(CameraCheck, JudgesTheSightTheGuardKeepsBesideTestLoopsStart) {
    const CollisionWorld& world = game::sim::car::step::testing::test_loop().collision;
    const glm::quat to_infield = glm::angleAxis(glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    for (const float z : {44.35f, 44.4f, 44.45f, 44.5f}) {
        // The car stands still, so the camera settles behind its nose,
        // 4.6 m back and 1.82 m up, over the barrier.
        const Focus car{{-20.0f, 0.14f, z}, to_infield, glm::vec3(0.0f)};
        ChaseCamera chase;
        FrameInput in;
        in.world = &world;
        in.dt = 0.1f;  // a long first frame
        CameraShot shot;
        for (int frame = 0; frame < 3; ++frame) shot = chase.update(car, in);
        ASSERT_GT(shot.eye.z, 46.75f) << z << ": the eye stands behind the barrier";
        EXPECT_EQ(chase.lift, 0.0f) << z;
        EXPECT_EQ(chase.pull_in, 0.0f) << z << ": the sight passes over the barrier's top";

        // From 0.5 m straight over the car the line clips the barrier's top.
        const glm::vec3 low = car.position + glm::vec3(0.0f, 0.5f, 0.0f);
        const float reach = glm::length(shot.eye - low);
        EXPECT_TRUE(cast(world, low, (shot.eye - low) / reach, reach)) << z << ": not the case that failed";

        CameraCheck check;
        JudgedView view;
        view.car = car.position;
        view.up = chase.up;
        view.eye = shot.eye;
        view.rotation = look_rotation(shot.eye, shot.target, shot.up, shot.roll);
        view.fov = shot.fov;
        view.aspect = ASPECT;
        view.near = near_plane(&world, shot, CameraMode::Chase, 0.0f, 0.0f, ASPECT);
        view.unguarded_eye = chase.unguarded_eye;
        view.target = shot.target;
        check.judge(world, view);
        EXPECT_EQ(check.blocked, 0u) << z << ": " << check.failure.value_or("");
        EXPECT_EQ(check.unguarded_blocked, 0u) << z;
    }
}

}  // namespace camera_check_test
}  // namespace client::session::camera
