// The aerial view following the backdrop car: its lags, when the follow
// takes over and starts afresh, the geometric zoom between the two shots,
// and the car kept in the picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "client/session/camera/aerial_view.hpp"
#include "client/session/camera/backdrop_follow.hpp"
#include "common/panic.hpp"

namespace client::session::camera {
namespace backdrop_follow_test {

constexpr float DT = 1.0f / 60.0f;

// The aerial view of a frame: circling high over the origin.
Shot circling() {
    Shot s;
    s.eye = {0.0f, 300.0f, -400.0f};
    s.target = {0.0f, 0.0f, 0.0f};
    s.fov = 50.0f;
    return s;
}

bool same(const Shot& a, const Shot& b) {
    return a.eye == b.eye && a.target == b.target && a.fov == b.fov && a.up == b.up && a.roll == b.roll;
}

// A car driving along +X at `speed` m/s, `t` s after passing the origin.
FollowedCar driving(float t, float speed) {
    return {{speed * t, 2.0f, 50.0f}, {speed, 0.0f, 0.0f}};
}

TEST(RampLag, HoldsAConstantFollowsARampAndSurvivesTinySteps) {
    // A constant input stays put however the frame is cut.
    for (float dt : {1e-7f, 1.0f / 240.0f, 1.0f / 30.0f})
        EXPECT_FLOAT_EQ(ramp_lag(5.0f, 5.0f, 5.0f, 12.0f, dt), 5.0f) << dt;
    // An input ramping at 1 per second settles 1/rate behind it, whatever the frame rate.
    for (float dt : {1.0f / 240.0f, 1.0f / 30.0f}) {
        float y = 0.0f, u = 0.0f;
        for (int i = 0; i < static_cast<int>(4.0f / dt); ++i) {
            y = ramp_lag(y, u, u + dt, 4.0f, dt);
            u += dt;
        }
        EXPECT_NEAR(u - y, 0.25f, 1e-3f) << dt;
    }
    // Two stages lag twice as far.
    TwoStageLag lag;
    lag.settle(glm::vec3(0.0f));
    float u = 0.0f;
    for (int i = 0; i < 600; ++i) {
        u += DT;
        lag.step({u, u, u}, {12.0f, 12.0f, 6.0f}, DT);
    }
    EXPECT_NEAR(u - lag.second.x, 2.0f / 12.0f, 1e-3f);
    EXPECT_NEAR(u - lag.second.z, 2.0f / 6.0f, 1e-3f) << "each component at its own rate";
}

TEST(GeometricBlend, MovesTheDistanceGeometrically) {
    struct Case {
        float a, b, share, want;
    };
    const float a = 60.0f, b = 600.0f;
    for (const Case& c : std::vector<Case>{
             {a, b, 0.0f, 0.0f},
             {a, b, 1.0f, 1.0f},
             {a, b, 0.5f, (std::sqrt(a * b) - b) / (a - b)},
             {b, a, 0.5f, (std::sqrt(a * b) - a) / (b - a)},
             {100.0f, 100.0005f, 0.3f, 0.3f},  // equal distances blend linearly
         })
        EXPECT_NEAR(geometric_blend(c.a, c.b, c.share), c.want, 1e-6f) << c.a << " " << c.b << " " << c.share;
    // Halfway in share the distance is the geometric mean.
    const float t = geometric_blend(a, b, 0.5f);
    EXPECT_NEAR(b + t * (a - b), std::sqrt(a * b), 1e-3f);
}

TEST(BackdropFollow, CirclesUntilRisenThenBlendsIntoTheFollowShotOver3s) {
    BackdropFollow follow;
    FollowFrame frame;
    frame.dt = DT;
    frame.rise = 0.5f;
    const Shot aerial = circling();
    float t = 0.0f;
    // Still rising: exactly the aerial view, however long.
    for (int i = 0; i < 120; ++i, t += DT) {
        frame.clock = t;
        EXPECT_TRUE(same(follow_backdrop(follow, driving(t, 30.0f), aerial, frame), aerial)) << i;
    }
    EXPECT_EQ(follow.share, 0.0f);
    // Risen: the share grows by dt/3 to 1.
    frame.rise = 1.0f;
    Shot view;
    for (int i = 0; i < 90; ++i, t += DT) {
        frame.clock = t;
        view = follow_backdrop(follow, driving(t, 30.0f), aerial, frame);
    }
    EXPECT_NEAR(follow.share, 0.5f, 1e-4f);
    EXPECT_FALSE(same(view, aerial));
    EXPECT_LT(glm::length(view.eye - view.target), glm::length(aerial.eye - aerial.target));
    for (int i = 0; i < 120; ++i, t += DT) {
        frame.clock = t;
        view = follow_backdrop(follow, driving(t, 30.0f), aerial, frame);
    }
    EXPECT_EQ(follow.share, 1.0f);
    // The follow shot: from 36 to 100 m off (breathing 2 m), 41° above the
    // anchor, the field of view between 19 and 50 degrees.
    const glm::vec3 car = driving(t - DT, 30.0f).position;
    const float off = glm::length(view.eye - view.target);
    EXPECT_GT(off, 20.0f);
    EXPECT_LT(off, 110.0f);
    EXPECT_GT(view.eye.y - car.y, 0.5f * off);
    EXPECT_GE(view.fov, 19.0f);
    EXPECT_LE(view.fov, 50.0f);
    EXPECT_LT(glm::length(view.target - car), 15.0f) << "it looks at the car, leading it a little";
}

TEST(BackdropFollow, KeepsADrivingCarInThePictureAndTurnsRoundIt) {
    BackdropFollow follow;
    FollowFrame frame;
    frame.dt = DT;
    frame.rise = 1.0f;
    const Shot aerial = circling();
    float t = 0.0f;
    float most_off_axis = 0.0f;
    const float bearing_before = follow.bearing;
    for (int i = 0; i < 60 * 30; ++i, t += DT) {
        frame.clock = t;
        // Round a circle of 150 m at 40 m/s: the car turns under the camera.
        const float angle = 40.0f * t / 150.0f;
        const FollowedCar car{{150.0f * std::sin(angle), 5.0f * std::sin(t), 150.0f * std::cos(angle)},
                              {40.0f * std::cos(angle), 5.0f * std::cos(t), -40.0f * std::sin(angle)}};
        const Shot view = follow_backdrop(follow, car, aerial, frame);
        if (follow.share < 1.0f) continue;
        // The car's direction from the eye against the view's: inside the
        // vertical half view (the narrower one) with room to spare.
        const glm::vec3 look = glm::normalize(view.target - view.eye);
        const glm::vec3 seen = glm::normalize(car.position - view.eye);
        most_off_axis = std::max(most_off_axis, std::acos(std::clamp(glm::dot(look, seen), -1.0f, 1.0f)));
        ASSERT_LT(most_off_axis, glm::radians(view.fov) * 0.5f) << "frame " << i;
    }
    EXPECT_GT(most_off_axis, 0.0f);
    EXPECT_NE(follow.bearing, bearing_before) << "the eye swings round the car";
}

TEST(BackdropFollow, AJumpOfTheCarSeedsTheFollowAfreshAndTheViewCirclesAgain) {
    BackdropFollow follow;
    FollowFrame frame;
    frame.dt = DT;
    frame.rise = 1.0f;
    const Shot aerial = circling();
    float t = 0.0f;
    for (int i = 0; i < 60 * 4; ++i, t += DT) {
        frame.clock = t;
        follow_backdrop(follow, driving(t, 30.0f), aerial, frame);
    }
    ASSERT_EQ(follow.share, 1.0f);
    // 30 m/s × dt × 2 + 20 m is the most a frame may move the car unseeded.
    FollowedCar near = driving(t, 30.0f);
    near.position.x += 19.0f;
    follow_backdrop(follow, near, aerial, frame);
    EXPECT_EQ(follow.share, 1.0f) << "19 m further still follows";
    // The recording starts over at the line, far away.
    const FollowedCar line{{-500.0f, 2.0f, 50.0f}, {0.0f, 0.0f, 0.0f}};
    const Shot again = follow_backdrop(follow, line, aerial, frame);
    EXPECT_NEAR(follow.share, DT / 3.0f, 1e-6f) << "seeded to 0, then one frame's growth";
    // Seeded on the car: the follow point and anchor start at it.
    EXPECT_EQ(follow.anchor.input, line.position);
    EXPECT_EQ(follow.position.second, line.position);
    EXPECT_LT(glm::length(again.eye - aerial.eye), 1.0f) << "back to the circling view, nearly";
}

TEST(BackdropFollow, AShotWhoseEyeSitsOnItsTargetStops) {
    BackdropFollow follow;
    Shot flat = circling();
    flat.eye = flat.target;
    common::PanicCatcher catcher;
    try {
        (void)follow_backdrop(follow, driving(0.0f, 10.0f), flat, FollowFrame{});
        ADD_FAILURE() << "a flat aerial view was zoomed from";
    } catch (const common::PanicCaught& caught) {
        const std::string said = caught.what();
        EXPECT_TRUE(said.starts_with("a camera cannot zoom between 0 m and ")) << said;
        EXPECT_TRUE(said.ends_with(" m off what it looks at")) << said;
    }
}

TEST(AerialFollow, TheRigFollowsOnlyWhileABackdropCarIsGiven) {
    AerialView rig = make_aerial_view({{-300, 0, 0}, {300, 0, 0}, {0, 0, 0}}, 0.0f, true);
    ViewInput in;
    in.base.eye = {0.0f, 2.0f, -5.0f};
    in.base.target = {0.0f, 1.0f, 0.0f};
    in.now = 6.0f;
    choose_view(rig, in);
    ASSERT_EQ(rig.view, VIEW_AERIAL);
    // 3 s rising, 3 s blending into the car.
    for (int i = 1; i <= 60 * 7; ++i) {
        in.now = 6.0f + static_cast<float>(i) * DT;
        in.clock = in.now;
        in.backdrop_car = driving(in.now, 25.0f);
        choose_view(rig, in);
    }
    EXPECT_EQ(rig.follow.share, 1.0f);
    const Shot followed = rig.last_view;
    EXPECT_LT(glm::length(followed.target - in.backdrop_car->position), 15.0f);
    EXPECT_EQ(rig.distance, 1.0f) << "the view still owns the screen";
    // The backdrop run is gone: the view circles the whole track again.
    in.backdrop_car.reset();
    in.now += DT;
    const ChosenView circling_again = choose_view(rig, in);
    EXPECT_EQ(rig.follow.share, 0.0f);
    EXPECT_FALSE(rig.follow.primed);
    EXPECT_EQ(circling_again.view.target, rig.centre);
}

}  // namespace backdrop_follow_test
}  // namespace client::session::camera
