// The camera rig: the fly-over's route and centre, its framing, when the idle
// aerial view takes over, the free camera flown from its inputs and its
// toggle, and the blend back to the car.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "client/session/camera/aerial_view.hpp"
#include "common/panic.hpp"

namespace client::session::camera {
namespace aerial_view_test {

std::vector<glm::vec3> line_of(std::size_t n) {
    std::vector<glm::vec3> points;
    for (std::size_t i = 0; i < n; ++i) points.push_back({static_cast<float>(i), 0.0f, 0.0f});
    return points;
}

Shot behind_car() {
    Shot s;
    s.eye = {0.0f, 2.0f, -5.0f};
    s.target = {0.0f, 1.0f, 0.0f};
    s.fov = 70.0f;
    return s;
}

bool finite(const Shot& s) {
    for (float v : {s.eye.x, s.eye.y, s.eye.z, s.target.x, s.target.y, s.target.z, s.fov})
        if (!std::isfinite(v)) return false;
    return true;
}

TEST(AerialRoute, ThinsToAtMostFourHundredEveryStrideFromTheFirst) {
    struct Case {
        std::size_t gathered, kept;
        float second;  // x of the second kept point: the stride
    };
    for (const Case c :
         {Case{400, 400, 1.0f}, Case{401, 201, 2.0f}, Case{801, 267, 3.0f}, Case{2, 2, 1.0f}}) {
        SCOPED_TRACE(c.gathered);
        const auto kept = thin_route(line_of(c.gathered));
        ASSERT_EQ(kept.size(), c.kept);
        EXPECT_EQ(kept[0].x, 0.0f);
        EXPECT_EQ(kept[1].x, c.second);
    }
}

TEST(AerialRoute, CentreIsTheUpperMedianOfEachAxis) {
    const AerialView two = make_aerial_view({{5.0f, 1.0f, -3.0f}, {-2.0f, 7.0f, 4.0f}}, 0.0f, true);
    EXPECT_EQ(two.centre, glm::vec3(5.0f, 7.0f, 4.0f));
    // A far outlier moves a box centre but not the median.
    const AerialView three = make_aerial_view({{0, 0, 0}, {1, 1, 1}, {1000, -500, 2}}, 3.0f, false);
    EXPECT_EQ(three.centre, glm::vec3(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(three.last_input_at, 3.0f);
    EXPECT_EQ(three.run_started_at, 3.0f);
    EXPECT_FALSE(three.idle_view_allowed);
    common::PanicCatcher catcher;
    try {
        make_aerial_view({}, 0.0f, true);
        ADD_FAILURE() << "a route without points was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_EQ(std::string(caught.what()), "the aerial view needs at least one point of the route");
    }
}

TEST(AerialFraming, NeverBelowEightyAndReframedOnlyWhenTheAspectChanges) {
    AerialView small = make_aerial_view({{0, 0, 0}, {1, 0, 1}}, 0.0f, true);
    EXPECT_EQ(framing_distance(small, 16.0f / 9.0f), 80.0f);

    AerialView wide = make_aerial_view({{-300, 0, 0}, {300, 0, 0}, {0, 0, 0}}, 0.0f, true);
    const float d = framing_distance(wide, 16.0f / 9.0f);
    EXPECT_GT(d, 300.0f);
    EXPECT_EQ(wide.framing_passes, 1u);
    // The same aspect reuses the pass, even after the route has changed.
    wide.route.push_back({5000.0f, 0.0f, 0.0f});
    EXPECT_EQ(framing_distance(wide, 16.0f / 9.0f), d);
    EXPECT_EQ(wide.framing_passes, 1u);
    // A narrower screen needs to stand further out.
    wide.route.pop_back();
    EXPECT_GT(framing_distance(wide, 1.0f), d);
    EXPECT_EQ(wide.framing_passes, 2u);
}

TEST(AerialStart, WaitsForSixIdleSecondsOrFourAfterTheFinish) {
    struct Case {
        std::string name;
        float now;
        bool allowed, permitted, blocked;
        std::optional<float> pending;
        bool starts;
    };
    const Case cases[] = {
        {"idle 5.9 s", 15.9f, true, true, false, {}, false},
        {"idle 6 s", 16.0f, true, true, false, {}, true},
        {"room race", 30.0f, true, false, false, {}, false},
        {"idle camera off", 30.0f, false, true, false, {}, false},
        {"car driven", 30.0f, true, true, true, {}, false},
        {"3.9 s after the finish", 23.9f, true, true, true, 20.0f, false},
        {"4 s after the finish", 24.0f, true, true, true, 20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AerialView rig = make_aerial_view({{0, 0, 0}, {100, 0, 100}}, 0.0f, c.allowed);
        rig.last_input_at = 10.0f;
        rig.run_started_at = 8.0f;
        rig.idle_blocked = c.blocked;
        rig.idle_pending = c.pending;
        ViewInput in;
        in.base = behind_car();
        in.now = c.now;
        in.permitted = c.permitted;
        const ChosenView chosen = choose_view(rig, in);
        EXPECT_EQ(rig.view == VIEW_AERIAL, c.starts);
        EXPECT_TRUE(finite(chosen.view));
        // The first aerial frame is still the car's view: the rise starts at 0.
        EXPECT_EQ(chosen.view.eye, in.base.eye);
    }
}

TEST(AerialStart, RisesToCircleTheTrackContinuously) {
    AerialView rig = make_aerial_view({{-200, 0, 0}, {200, 0, 0}, {0, 0, 0}}, 0.0f, true);
    ViewInput in;
    in.base = behind_car();
    in.now = 6.0f;
    choose_view(rig, in);
    ASSERT_EQ(rig.view, VIEW_AERIAL);
    const float d = framing_distance(rig, in.aspect);
    glm::vec3 last = rig.last_view.eye;
    float most_step = 0.0f;
    for (int frame = 1; frame <= 60 * 20; ++frame) {
        in.now = 6.0f + static_cast<float>(frame) / 60.0f;
        const ChosenView v = choose_view(rig, in);
        ASSERT_TRUE(finite(v.view));
        most_step = std::max(most_step, glm::length(v.view.eye - last));
        last = v.view.eye;
    }
    // After the rise the eye circles the centre at the framing distance.
    EXPECT_NEAR(glm::length(last - rig.centre), d, 0.01f * d);
    EXPECT_EQ(rig.last_view.target, rig.centre);
    EXPECT_NEAR(rig.distance, 1.0f, 1e-6f);
    // No frame jumps: the rise and the circle move a bounded way per frame.
    EXPECT_LT(most_step, 0.02f * d);
}

TEST(AerialStart, DriverInputEndsItAndTheViewBlendsBackInOneSecond) {
    AerialView rig = make_aerial_view({{-200, 0, 0}, {200, 0, 0}}, 0.0f, true);
    ViewInput in;
    in.base = behind_car();
    for (int frame = 0; frame <= 60 * 10; ++frame) {
        in.now = 6.0f + static_cast<float>(frame) / 60.0f;
        choose_view(rig, in);
    }
    const Shot high = rig.last_view;
    end_aerial(rig, in.now);
    EXPECT_EQ(rig.view, VIEW_CAR);
    ASSERT_TRUE(rig.blend_from.has_value());
    const float ended = in.now;
    in.now = ended + 0.5f;
    const ChosenView half = choose_view(rig, in);
    EXPECT_NEAR(half.taken_share, 0.5f, 1e-5f);
    EXPECT_NEAR(half.view.eye.y, (high.eye.y + in.base.eye.y) / 2.0f, 1e-2f);
    in.now = ended + 1.0f;
    const ChosenView back = choose_view(rig, in);
    EXPECT_EQ(back.view.eye, in.base.eye);
    EXPECT_EQ(back.taken_share, 0.0f);
    EXPECT_FALSE(rig.blend_from.has_value());
}

TEST(FreeCamera, FliesFromItsInputs) {
    struct Case {
        std::string name;
        FreeInput input;
        glm::vec3 direction;  // of the travel after a second
        float speed;
    };
    FreeInput ahead;
    ahead.forward = 1.0f;
    FreeInput fast = ahead;
    fast.fast = true;
    FreeInput right;
    right.right = 1.0f;
    FreeInput diagonal;
    diagonal.forward = 1.0f;
    diagonal.right = 1.0f;
    diagonal.vertical = 1.0f;
    const Case cases[] = {
        {"ahead", ahead, {0, 0, 1}, 30.0f},
        {"fast", fast, {0, 0, 1}, 150.0f},
        {"right", right, {-1, 0, 0}, 30.0f},  // heading 0 looks along +Z; its side axis is (−cos, 0, sin)
        {"diagonal kept to one", diagonal, glm::normalize(glm::vec3(-1, 1, 1)), 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreeCamera free;
        for (int frame = 0; frame < 60; ++frame) step_free(free, c.input, 1.0f / 60.0f);
        EXPECT_NEAR(glm::length(free.velocity), c.speed * (1.0f - std::exp(-1.0f / 0.12f)), 0.01f * c.speed);
        EXPECT_GT(glm::dot(glm::normalize(free.position), c.direction), 0.999f);
    }
}

TEST(FreeCamera, PitchAndSpeedStayInTheirBounds) {
    FreeCamera free;
    FreeInput up;
    up.mouse = {0.0f, 1000.0f};
    up.wheel_steps = 40.0f;
    step_free(free, up, 1.0f / 60.0f);
    EXPECT_EQ(free.pitch, 1.5f);
    EXPECT_EQ(free.speed_scale, 10.0f);
    FreeInput down;
    down.mouse = {250.0f, -5000.0f};
    down.wheel_steps = -80.0f;
    const Shot shot = step_free(free, down, 1.0f / 60.0f);
    EXPECT_EQ(free.pitch, -1.5f);
    EXPECT_EQ(free.speed_scale, 0.1f);
    EXPECT_NEAR(free.yaw, -1.0f, 1e-6f);  // mouse right turns the heading by −0.004 a count
    EXPECT_NEAR(glm::length(shot.target - shot.eye), 10.0f, 1e-4f);
}

TEST(FreeCameraToggle, EntersFromTheLastViewAndRestartsAnUndrivenRunOnLeaving) {
    AerialView rig = make_aerial_view({{0, 0, 0}, {1, 0, 0}}, 0.0f, true);
    // Never placed a view: only the input time moves.
    EXPECT_FALSE(toggle_free_camera(rig, 1.0f, false, false));
    EXPECT_EQ(rig.view, VIEW_CAR);
    EXPECT_EQ(rig.last_input_at, 1.0f);

    struct Case {
        std::string name;
        glm::vec3 target;
        float yaw, pitch;
    };
    const Case cases[] = {
        {"along +X", {11, 2, 3}, 1.5707964f, 0.0f},
        {"on the eye", {1, 2, 3}, 0.0f, 0.0f},
        {"straight above", {1, 12, 3}, 0.0f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.view = VIEW_CAR;
        rig.last_view_known = true;
        rig.last_view.eye = {1, 2, 3};
        rig.last_view.target = c.target;
        rig.last_view.fov = 64.0f;
        EXPECT_FALSE(toggle_free_camera(rig, 2.0f, false, false));
        EXPECT_EQ(rig.view, VIEW_FREE);
        EXPECT_EQ(rig.free.position, glm::vec3(1, 2, 3));
        EXPECT_NEAR(rig.free.yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(rig.free.pitch, c.pitch, 1e-5f);
        EXPECT_EQ(rig.free.fov, 64.0f);
    }

    struct Leave {
        std::string name;
        bool room_racing, status, blocked;
        std::optional<float> pending;
        bool afresh;
    };
    const Leave leaves[] = {
        {"nobody drove", false, false, false, {}, true}, {"room race", true, false, false, {}, false},
        {"status shown", false, true, false, {}, false}, {"car driven", false, false, true, {}, false},
        {"finished", false, false, false, 4.0f, false},
    };
    for (const Leave& l : leaves) {
        SCOPED_TRACE(l.name);
        rig.view = VIEW_FREE;
        rig.distance = 0.4f;
        rig.idle_blocked = l.blocked;
        rig.idle_pending = l.pending;
        EXPECT_EQ(toggle_free_camera(rig, 9.0f, l.room_racing, l.status), l.afresh);
        EXPECT_EQ(rig.view, VIEW_CAR);
        ASSERT_TRUE(rig.blend_from.has_value());
        EXPECT_EQ(rig.blend_from->started_at, 9.0f);
        EXPECT_EQ(rig.blend_from->distance, 0.4f);
    }
}

TEST(FreeCameraToggle, TheFreeViewTakesTheWholeScreenAndItsShareFades) {
    AerialView rig = make_aerial_view({{0, 0, 0}, {1, 0, 0}}, 0.0f, true);
    ViewInput in;
    in.base = behind_car();
    in.now = 1.0f;
    choose_view(rig, in);
    toggle_free_camera(rig, 1.0f, false, false);
    rig.distance = 1.0f;
    in.free.forward = 1.0f;
    for (int frame = 0; frame < 36; ++frame) {
        in.now += 1.0f / 60.0f;
        const ChosenView v = choose_view(rig, in);
        EXPECT_EQ(v.taken_share, 1.0f);
        EXPECT_EQ(v.view.eye, rig.free.position);
    }
    EXPECT_NEAR(rig.distance, std::exp(-1.0f), 1e-3f);  // 0.6 s of fading
    // Far from where the chase view stood.
    EXPECT_GT(glm::length(rig.free.position - in.base.eye), 5.0f);
}

}  // namespace aerial_view_test
}  // namespace client::session::camera
