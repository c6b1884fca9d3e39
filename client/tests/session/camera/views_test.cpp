// The camera modes other than chase and far for a car at a known pose, the
// order the camera key steps through them, and the blend of two views.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "client/session/camera/depth_of_field.hpp"
#include "client/session/camera/views.hpp"

namespace client::session::camera {
namespace views_test {

constexpr float WITHIN = 1e-4f;

void expect_at(glm::vec3 got, glm::vec3 want) {
    EXPECT_NEAR(got.x, want.x, WITHIN);
    EXPECT_NEAR(got.y, want.y, WITHIN);
    EXPECT_NEAR(got.z, want.z, WITHIN);
}

bool finite(const Shot& s) {
    for (float v : {s.eye.x, s.eye.y, s.eye.z, s.target.x, s.target.y, s.target.z, s.fov, s.up.x, s.up.y,
                    s.up.z, s.roll})
        if (!std::isfinite(v)) return false;
    return true;
}

// A car at (10, 2, −5) turned 90° so its nose points along +X.
ModeInput car_along_x() {
    ModeInput in;
    in.focus.position = {10.0f, 2.0f, -5.0f};
    in.focus.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    in.heading = {1.0f, 0.0f, 0.0f};
    in.up = {0.0f, 1.0f, 0.0f};
    in.fov_degrees = 70.0f;
    in.fov_boost = 2.0f;
    return in;
}

TEST(CameraModes, KeyStepsThroughTheDrivingModesAndOrbitGoesToChase) {
    CameraMode mode = CameraMode::Chase;
    const CameraMode order[] = {CameraMode::Hood, CameraMode::Far, CameraMode::Top, CameraMode::Chase};
    for (CameraMode want : order) {
        mode = next_mode(mode);
        EXPECT_EQ(mode, want);
    }
    EXPECT_EQ(next_mode(CameraMode::Orbit), CameraMode::Chase);
}

TEST(CameraModes, EachEyeStandsWhereItsModeSaysForACarAlongX) {
    struct Case {
        std::string name;
        CameraMode mode;
        float orbit_angle;
        glm::vec3 eye;
        glm::vec3 target;
        float fov;
    };
    const glm::vec3 car(10.0f, 2.0f, -5.0f);
    const Case cases[] = {
        // On the bonnet: 1.4 m ahead along the nose and 0.54 m up, looking 10 m on.
        {"hood", CameraMode::Hood, 0.0f, car + glm::vec3(1.4f, 0.54f, 0.0f),
         car + glm::vec3(11.4f, 0.64f, 0.0f), 76.0f},
        // Straight above, a hair behind so the view has a heading.
        {"top", CameraMode::Top, 0.0f, car + glm::vec3(-0.01f, 40.0f, 0.0f), car, 60.0f},
        // Orbit at angle 0 stands behind the car, a quarter turn later on its left.
        {"orbit behind", CameraMode::Orbit, 0.0f, car + glm::vec3(-4.2f, 1.1f, 0.0f),
         car + glm::vec3(0.0f, 0.15f, 0.0f), 50.0f},
        {"orbit a quarter on", CameraMode::Orbit, glm::radians(90.0f), car + glm::vec3(0.0f, 1.1f, 4.2f),
         car + glm::vec3(0.0f, 0.15f, 0.0f), 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModeInput in = car_along_x();
        in.orbit_angle = c.orbit_angle;
        const std::optional<Shot> shot = mode_shot(c.mode, in);
        ASSERT_TRUE(shot.has_value());
        EXPECT_TRUE(finite(*shot));
        expect_at(shot->eye, c.eye);
        expect_at(shot->target, c.target);
        EXPECT_NEAR(shot->fov, c.fov, WITHIN);
        expect_at(shot->up, {0.0f, 1.0f, 0.0f});
    }
}

TEST(CameraModes, ChaseAndFarAreTheChaseCamerasOwn) {
    EXPECT_FALSE(mode_shot(CameraMode::Chase, car_along_x()).has_value());
    EXPECT_FALSE(mode_shot(CameraMode::Far, car_along_x()).has_value());
}

TEST(CameraModes, OrbitAroundAPointHoldsItsAngle) {
    ModeInput in = car_along_x();
    in.orbit_angle = 1.0f;  // held still, so the running angle is not used
    in.orbit_around = OrbitPoint{{1.0f, 2.0f, 3.0f}, 10.0f, 0.35f, 90.0f};
    const Shot shot = *mode_shot(CameraMode::Orbit, in);
    expect_at(shot.eye, {11.0f, 5.5f, 3.0f});
    expect_at(shot.target, {1.0f, 2.0f, 3.0f});
    in.orbit_around->hold_angle_deg.reset();
    const Shot running = *mode_shot(CameraMode::Orbit, in);
    expect_at(running.eye, {1.0f + 10.0f * std::sin(1.0f), 5.5f, 3.0f + 10.0f * std::cos(1.0f)});
}

Shot shot_of(glm::vec3 eye, glm::vec3 target, float fov, glm::vec3 up, float roll) {
    Shot s;
    s.eye = eye;
    s.target = target;
    s.fov = fov;
    s.up = up;
    s.roll = roll;
    return s;
}

TEST(ShotBlend, MovesByTheShareAndLiftsTheEyeFirst) {
    const Shot from = shot_of({0, 0, 0}, {0, 0, 10}, 40.0f, {0, 1, 0}, 0.0f);
    const Shot to = shot_of({10, 100, 0}, {10, 0, 10}, 60.0f, {1, 0, 0}, 10.0f);
    struct Case {
        bool lift;
        float t;
        glm::vec3 eye;
        float fov;
    };
    const Case cases[] = {
        {false, 0.5f, {5.0f, 50.0f, 0.0f}, 50.0f},
        {true, 0.5f, {5.0f, 75.0f, 0.0f}, 50.0f},  // three quarters of the height at half way
        {false, 0.0f, {0.0f, 0.0f, 0.0f}, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Shot got = toward(from, to, c.lift, c.t);
        expect_at(got.eye, c.eye);
        EXPECT_NEAR(got.fov, c.fov, WITHIN);
        EXPECT_NEAR(glm::length(got.up), 1.0f, WITHIN);
    }
    // At the end the result is exactly the destination, up included.
    const Shot end = toward(from, to, true, 1.0f);
    EXPECT_EQ(end.eye, to.eye);
    EXPECT_EQ(end.up, to.up);
    EXPECT_EQ(end.roll, to.roll);
    // Opposite ups that cancel leave the destination's.
    const Shot down = shot_of({0, 0, 0}, {0, 0, 1}, 50.0f, {0, -1, 0}, 0.0f);
    EXPECT_EQ(toward(from, down, false, 0.5f).up, down.up);
}

TEST(DepthOfField, OnlyATakenOverViewSoftensAndNeverNearerThan550m) {
    struct Case {
        float look_distance;  // m from the eye to the point looked at
        float taken;
        float start, strength;
    };
    const Case cases[] = {
        {5.0f, 0.0f, 550.0f, 0.0f},      // the car's own view: sharp
        {5.0f, 0.4f, 550.0f, 0.2f},      // half the share
        {600.0f, 1.0f, 660.0f, 0.5f},    // the aerial view looking far off
        {1000.0f, 3.0f, 1100.0f, 1.0f},  // a share past 2 still gives at most 1
        {0.0f, -1.0f, 550.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const Shot view = shot_of({0, 0, 0}, {0, 0, c.look_distance}, 50.0f, {0, 1, 0}, 0.0f);
        const DepthOfField dof = depth_of_field(view, c.taken);
        EXPECT_FLOAT_EQ(dof.start, c.start) << c.look_distance << " " << c.taken;
        EXPECT_FLOAT_EQ(dof.strength, c.strength) << c.look_distance << " " << c.taken;
    }
}

}  // namespace views_test
}  // namespace client::session::camera
