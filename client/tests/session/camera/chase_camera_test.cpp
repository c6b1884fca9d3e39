// The chase camera behind and above the car, its smoothing from frame to
// frame, the car drawn between two ticks, and the view of the car standing on
// test_loop's start.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/car/car_mesh/car_nodes.hpp"
#include "client/session/camera/chase_camera.hpp"
#include "client/session/car_placement.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::session::camera {
namespace {

constexpr float NEAR = 1e-4f;

void expect_near(glm::vec3 got, glm::vec3 want, float within = NEAR) {
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
    EXPECT_NEAR(got.z, want.z, within);
}

glm::quat yaw(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 1.0f, 0.0f));
}
glm::quat roll_about_nose(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(0.0f, 0.0f, 1.0f));
}

TEST(ChaseCamera, FirstFrameEyeStandsBehindAndAboveTheNose) {
    struct Case {
        const char* name;
        CameraMode mode;
        glm::quat rotation;
        glm::vec3 velocity;
        glm::vec3 heading;
        glm::vec3 eye;  // with the car at (10, 2, -5)
    };
    const glm::vec3 car(10.0f, 2.0f, -5.0f);
    const float reverse_back = 0.003f * 6.0f + 4.6f;
    const std::vector<Case> cases = {
        {"at rest, chase", CameraMode::Chase, yaw(0.0f), {}, {0, 0, 1}, car + glm::vec3(0.0f, 1.82f, -4.6f)},
        {"at rest, far", CameraMode::Far, yaw(0.0f), {}, {0, 0, 1}, car + glm::vec3(0.0f, 3.12f, -8.0f)},
        {"at rest facing +X",
         CameraMode::Chase,
         yaw(90.0f),
         {},
         {1, 0, 0},
         car + glm::vec3(-4.6f, 1.82f, 0.0f)},
        // Reversing: the view stays behind the nose, not behind the travel;
        // the first eye leads the motion by a 45th of the velocity.
        {"reversing at 6 m/s",
         CameraMode::Chase,
         yaw(0.0f),
         {0.0f, 0.0f, -6.0f},
         {0, 0, 1},
         car + glm::vec3(0.0f, 1.82f, -reverse_back + 6.0f / 45.0f)},
        // Moving forward the heading follows the travel (here the nose too),
        // and the eye drops back by 3 mm per m/s.
        {"forward at 20 m/s",
         CameraMode::Chase,
         yaw(0.0f),
         {0.0f, 0.0f, 20.0f},
         {0, 0, 1},
         car + glm::vec3(0.0f, 1.82f, -(0.06f + 4.6f) - 20.0f / 45.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseCamera chase;
        chase.mode = c.mode;
        const CameraShot shot = chase.update({car, c.rotation, c.velocity}, {1, 4, 1.0f / 60.0f, 78.0f});
        expect_near(chase.heading, c.heading);
        expect_near(shot.eye, c.eye);
        expect_near(shot.target, car + glm::vec3(0.0f, 0.97f, 0.0f) + c.heading);
        expect_near(shot.up, {0.0f, 1.0f, 0.0f});
        EXPECT_NEAR(glm::dot(chase.heading, chase.up), 0.0f, NEAR);
        EXPECT_TRUE(chase.primed);
    }
}

TEST(ChaseCamera, SmoothsSmallStepsAndJumpsOnRespawnsAndNewRuns) {
    struct Case {
        const char* name;
        glm::vec3 moved;    // the car's step after a primed frame at rest
        std::uint32_t key;  // the next frame's run
        bool jumps;         // the eye lands on its wanted place at once
    };
    const std::vector<Case> cases = {
        {"a small step eases", {0.0f, 0.0f, 1.0f}, 1, false},
        {"a 100 m respawn jumps", {0.0f, 0.0f, 100.0f}, 1, true},
        {"a new run jumps", {0.0f, 0.0f, 1.0f}, 2, true},
    };
    const float dt = 1.0f / 60.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChaseCamera chase;
        chase.update({{}, yaw(0.0f), {}}, {1, 4, dt, 78.0f});
        if (c.jumps) chase.accel = 7.0f;  // a respawn or a new run does not carry it over
        const glm::vec3 v(0.0f, 0.0f, 60.0f);
        const CameraShot shot = chase.update({c.moved, yaw(0.0f), v}, {c.key, 4, dt, 78.0f});
        const float back = 0.003f * 60.0f + 4.6f + 0.3f * std::tanh(chase.accel / 5.0f);
        const glm::vec3 wanted = c.moved + glm::vec3(0.0f, 1.82f, -back);
        if (c.jumps) {
            EXPECT_EQ(chase.accel, 0.0f);
            expect_near(shot.eye, wanted - v / 45.0f);
        } else {
            // The eye trails the lead of the two frames' velocities and
            // closes on it by exp(-45 dt) a frame.
            EXPECT_GT(chase.accel, 0.0f);
            const glm::vec3 lag = v / 90.0f;
            expect_near(shot.eye, wanted - lag + std::exp(-45.0f * dt) * lag);
        }
    }
}

TEST(ChaseCamera, UpFollowsTheRoofOnlyPast55DegreesAndLetsGoBelow40) {
    // The car tilts over its nose; each row is one frame's tilt and the up
    // blend after it.
    struct Row {
        float tilt;
        float blend;
    };
    const auto s = [](float x) { return x * x * (3.0f - 2.0f * x); };
    const std::vector<Row> rows = {
        {0.0f, 0.0f},     {50.0f, 0.0f},           {70.0f, s(0.5f)}, {45.0f, s(0.5f)},
        {30.0f, s(0.5f)}, {20.0f, s(1.0f / 3.0f)}, {5.0f, 0.0f},
    };
    ChaseCamera chase;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tilt);
        chase.update({{}, roll_about_nose(row.tilt), {}}, {1, 4, 1.0f / 60.0f, 78.0f});
        EXPECT_NEAR(chase.up_blend, row.blend, NEAR);
    }
    // In the air (no wheel on the ground) the blend decays.
    chase.update({{}, roll_about_nose(80.0f), {}}, {1, 4, 1.0f / 60.0f, 78.0f});
    const float held = chase.up_blend;
    chase.update({{}, roll_about_nose(80.0f), {}}, {1, 1, 0.05f, 78.0f});
    EXPECT_NEAR(chase.up_blend, held * std::exp(-4.0f * 0.05f), NEAR);
}

TEST(ChaseCamera, FieldOfViewWidensWithSpeed) {
    ChaseCamera chase;
    const CameraShot slow = chase.update({{}, yaw(0.0f), {}}, {1, 4, 1.0f / 60.0f, 78.0f});
    EXPECT_EQ(slow.fov, 78.0f);
    ChaseCamera fast;
    const CameraShot quick = fast.update({{}, yaw(0.0f), {0.0f, 0.0f, 80.0f}}, {1, 4, 1.0f / 60.0f, 78.0f});
    EXPECT_NEAR(quick.fov, 83.0f, NEAR);
}

TEST(CameraMath, TurnTowardAndLookRotation) {
    const glm::vec3 x(1.0f, 0.0f, 0.0f), y(0.0f, 1.0f, 0.0f), z(0.0f, 0.0f, 1.0f);
    expect_near(turn_toward(x, x, y, 0.5f), x);
    expect_near(turn_toward(x, z, y, 0.5f), glm::normalize(x + z));
    expect_near(turn_toward(x, z, y, 1.0f), z);
    // Opposites: the turn goes about the hint, a quarter turn at one half.
    expect_near(turn_toward(x, -x, y, 0.5f), -z);
    expect_near(turn_toward(x, -x, z, 0.5f), y);

    const glm::quat same = look_rotation({}, {0.0f, 0.0f, 5.0f}, y, 0.0f);
    EXPECT_NEAR(std::abs(same.w), 1.0f, NEAR);
    const glm::quat on_target = look_rotation({1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f}, y, 10.0f);
    EXPECT_EQ(on_target, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    const glm::vec3 eye(3.0f, 4.0f, -2.0f), target(-1.0f, 1.0f, 6.0f);
    const glm::quat q = look_rotation(eye, target, y, 0.0f);
    expect_near(q * z, glm::normalize(target - eye));
    EXPECT_GT((q * y).y, 0.0f);
    EXPECT_NEAR(glm::dot(q * x, y), 0.0f, NEAR);  // no roll: right stays level
    const glm::quat rolled = look_rotation(eye, target, y, 30.0f);
    expect_near(rolled * z, glm::normalize(target - eye));
    EXPECT_NEAR(glm::dot(rolled * y, q * y), std::cos(glm::radians(30.0f)), NEAR);
}

TEST(CarBetweenTicks, BlendsFromTheTickStartToTheState) {
    car::car_mesh::CarPose from;
    from.position = {1.0f, 2.0f, 3.0f};
    from.wheels.steer = {0.0f, 0.0f, 0.0f, 0.0f};
    car::car_mesh::CarPose to;
    to.position = {3.1f, 6.0f, -1.7f};
    to.orientation = yaw(90.0f);
    to.wheels.steer = {0.4f, 0.4f, 0.0f, 0.0f};
    to.wheels.centres[0] = {0.8f, 0.3f, 1.3f};

    const car::car_mesh::CarPose at_end = session::blend_pose(from, to, 1.0f);
    EXPECT_EQ(at_end.position, to.position);  // exactly on the state
    expect_near(at_end.orientation * glm::vec3(0, 0, 1), to.orientation * glm::vec3(0, 0, 1));
    EXPECT_EQ(at_end.wheels.centres[0], to.wheels.centres[0]);

    const car::car_mesh::CarPose at_start = session::blend_pose(from, to, 0.0f);
    expect_near(at_start.position, from.position);
    expect_near(at_start.orientation * glm::vec3(0, 0, 1), {0.0f, 0.0f, 1.0f});
    EXPECT_NEAR(at_start.wheels.steer[0], 0.0f, NEAR);

    const car::car_mesh::CarPose half = session::blend_pose(from, to, 0.5f);
    expect_near(half.position, (from.position + to.position) * 0.5f);
    expect_near(half.orientation * glm::vec3(0, 0, 1), yaw(45.0f) * glm::vec3(0, 0, 1));
    EXPECT_NEAR(half.wheels.steer[0], 0.2f, NEAR);

    // The saved tick start keeps its rotation as x, y, z, w.
    session::Pose saved;
    saved.position = {1.0, 2.0, 3.0};
    const double h = std::sqrt(0.5);
    saved.rotation = {0.0, h, 0.0, h};
    const car::car_mesh::CarPose start = session::tick_start_pose(saved, to.wheels);
    expect_near(start.position, {1.0f, 2.0f, 3.0f});
    expect_near(start.orientation * glm::vec3(0, 0, 1), {1.0f, 0.0f, 0.0f});
}

TEST(ChaseCamera, LooksAtTheCarOnTestLoopsStart) {
    auto loaded = game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto params = game::sim::car::CarParams::gt_v10();
    const game::race::RunState run = game::race::RunState::at_start(params, *loaded);
    const car::car_mesh::CarPose pose = car::car_mesh::car_pose(run.car, params);

    ChaseCamera chase;
    CameraShot shot;
    for (int frame = 0; frame < 120; ++frame) {
        shot = chase.update({pose.position, pose.orientation, {}}, {1, 4, 1.0f / 60.0f, 78.0f});
    }
    const glm::quat view = look_rotation(shot.eye, shot.target, shot.up, shot.roll);
    const glm::vec3 to_car = glm::normalize(pose.position - shot.eye);
    // The car sits in the middle of the picture, a little below its centre.
    EXPECT_GT(glm::dot(view * glm::vec3(0, 0, 1), to_car), std::cos(glm::radians(15.0f)));
    EXPECT_LT(glm::dot(view * glm::vec3(0, 1, 0), to_car), 0.0f);
    // Behind the nose and above the car, 4.6 m back along the ground.
    const glm::vec3 nose = pose.orientation * glm::vec3(0, 0, 1);
    EXPECT_GT(glm::dot(pose.position - shot.eye, nose), 4.0f);
    EXPECT_GT(shot.eye.y, pose.position.y + 1.0f);
}

TEST(GhostLook, ClearsAwayAsThePlayersCarDrivesIntoIt) {
    struct Case {
        float metres, opacity;
    };
    for (const Case& c :
         std::vector<Case>{{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.5f}, {3.0f, 1.0f}, {50.0f, 1.0f}})
        EXPECT_FLOAT_EQ(ghost_opacity(c.metres), c.opacity) << c.metres;
}

}  // namespace
}  // namespace client::session::camera
