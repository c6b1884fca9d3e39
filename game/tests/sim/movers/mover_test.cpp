// Mover poses, motion profiles, bounds and surface speeds.

#include <gtest/gtest.h>

#include "game/sim/movers/mover.hpp"
#include "game/sim/movers/profile.hpp"
#include "game/sim/num/dmath.hpp"
#include "game/tests/sim/panic_text.hpp"

namespace game::sim::movers {
namespace {

using testing::panic_text;

constexpr Vec3 up{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
constexpr Vec3 east{Fixed(1.0), Fixed(0.0), Fixed(0.0)};

Mover mover_of(Motion motion, std::uint64_t period, Vec3 axis = up, Fixed radius = Fixed(1.0)) {
    Mover m;
    m.motion = std::move(motion);
    m.pivot = {Fixed(10.0), Fixed(2.0), Fixed(-3.0)};
    m.axis = axis;
    m.period = period;
    m.radius = radius;
    return m;
}

Profile profile_of(std::initializer_list<Stage> stages) {
    Profile p;
    for (const Stage& s : stages) p.stages[p.count++] = s;
    return p;
}

Stage ease(std::uint32_t ticks, double target) {
    return {StageKind::Ease, ticks, Fixed(target), Fixed(0.0), 0};
}
Stage hold(std::uint32_t ticks) {
    return {StageKind::Hold, ticks, Fixed(0.0), Fixed(0.0), 0};
}
Stage slam(std::uint32_t ticks, double target) {
    return {StageKind::Slam, ticks, Fixed(target), Fixed(0.0), 0};
}

TEST(MoverPose, SpinTurnsAQuarterInAQuarterOfItsCycle) {
    const Mover m = mover_of(Spin{}, 200);
    const MoverPose pose = m.pose(50, 0);
    const dmath::SinCos half = dmath::sin_cos((Fixed(0.25) * Fixed(6.283185307179586)) * Fixed(0.5));
    EXPECT_EQ(pose.orientation, (Quat{Fixed(0.0), half.sin, Fixed(0.0), half.cos}));
    EXPECT_NEAR(pose.orientation.y.to_f64(), 0.7071067811865476, 1e-6);
    EXPECT_EQ(pose.angular_velocity, up * Fixed(6.283185307179586));
    EXPECT_EQ(pose.position, m.pivot);
    // The phase shifts the cycle by whole substeps: a quarter ahead is the same pose.
    Mover ahead = m;
    ahead.phase = 200;
    EXPECT_EQ(ahead.pose(0, 0), pose);
}

TEST(MoverPose, ShuttleAndStreamSlideAlongTheAxis) {
    const Mover shuttle = mover_of(Shuttle{Fixed(4.0)}, 200, east);
    const MoverPose quarter = shuttle.pose(50, 0);  // sin ≈ 1: at the far end, at rest
    EXPECT_NEAR(quarter.position.x.to_f64(), 12.0, 1e-6);
    EXPECT_NEAR(quarter.velocity.x.to_f64(), 0.0, 1e-4);
    EXPECT_EQ(quarter.orientation, Quat::identity());

    const Mover stream = mover_of(Stream{Fixed(8.0)}, 100, east);
    const MoverPose half = stream.pose(50, 0);
    EXPECT_EQ(half.position.x, Fixed(14.0));
    EXPECT_EQ(half.velocity.x, Fixed(16.0));                // 8 m per half second
    EXPECT_EQ(stream.pose(100, 0).position, stream.pivot);  // starts again
}

TEST(MoverPose, RollTurnsAboutTheLevelDirectionAcrossItsAxis) {
    const Mover roll = mover_of(Roll{Fixed(2.0), Fixed(0.5)}, 200, east);
    const MoverPose p = roll.pose(50, 0);  // rolled 1 m along x
    EXPECT_NEAR(p.position.x.to_f64(), 11.0, 1e-6);
    // up × east = -z: a drum rolling towards +x turns about -z, by 1 m / 0.5 m.
    const Fixed rolled = dmath::sin_cos(Fixed(0.25) * Fixed(6.283185307179586)).sin * Fixed(1.0);
    const dmath::SinCos half = dmath::sin_cos((rolled / Fixed(0.5)) * Fixed(0.5));
    EXPECT_EQ(p.orientation.z, -half.sin);
    EXPECT_EQ(p.orientation.w, half.cos);
}

TEST(MoverPose, HolderIsShutThenSlamsOpenAndStaysOpen) {
    const Mover holder = mover_of(Holder{Fixed(2.0), 10, 20, true}, 1, up);
    struct Case {
        std::uint64_t tick;
        std::uint32_t substep;
        double height;  // above the pivot
    };
    for (const Case c : {Case{0, 0, 0.0}, Case{9, 3, 0.0}, Case{10, 0, 0.0}, Case{20, 0, 0.5},
                         Case{29, 3, 1.95}, Case{30, 0, 2.0}, Case{1000, 2, 2.0}}) {
        const MoverPose p = holder.pose(c.tick, c.substep);
        EXPECT_NEAR((p.position.y - holder.pivot.y).to_f64(), c.height, 0.02) << c.tick << "/" << c.substep;
    }
    EXPECT_EQ(holder.pose(30, 0).velocity, Vec3{});
    EXPECT_GT(holder.pose(29, 3).velocity.y, Fixed(0.0));
}

TEST(Profile, EasesHoldsAndSlamsFromWhereTheLastStageEnded) {
    const Profile ease_there_and_back = profile_of({ease(100, 1.0), ease(100, 0.0)});
    const Sample mid = ease_there_and_back.sample(200);
    EXPECT_NEAR(mid.value.to_f64(), 0.5, 1e-6);
    const Fixed expected_rate = ((Fixed(1.5707963267948966) * Fixed(1.0)) *
                                 dmath::sin_cos(Fixed(0.5) * Fixed(3.141592653589793)).sin) /
                                Fixed(0.5);
    EXPECT_EQ(mid.rate, expected_rate);
    EXPECT_EQ(ease_there_and_back.ticks(), 200u);

    const Profile held = profile_of({ease(10, 2.0), hold(10), slam(10, 0.0)});
    EXPECT_EQ(held.sample(50).value, Fixed(2.0));  // inside the hold
    EXPECT_EQ(held.sample(80).value, Fixed(2.0));  // the slam starts from 2
    EXPECT_LT(held.sample(100).value, Fixed(2.0));
    // The top rate bounds every sampled rate.
    for (std::uint64_t e = 0; e < 120; ++e) EXPECT_LE(held.sample(e).rate.abs(), held.top_rate());
}

TEST(Profile, SamplingPastTheCycleIsABrokenInvariant) {
    const Profile p = profile_of({ease(2, 1.0), ease(2, 0.0)});
    EXPECT_EQ(panic_text([&] { (void)p.sample(16); }), "16 substeps is past the 16 in a cycle of this profile");
}

TEST(MoverBounds, HoldTheMoverWhereverItGoes) {
    const Profile stamp = profile_of({hold(10), slam(10, 3.0), ease(10, 0.0)});
    struct Case {
        Motion motion;
        double half;
    };
    const Case cases[] = {
        {Spin{}, 1.0},
        {Shuttle{Fixed(4.0)}, 3.0},
        {Roll{Fixed(4.0), Fixed(0.5)}, 3.0},
        {Stamp{stamp}, 4.0},
        {Cam{stamp, true}, 4.0},
        {Cam{stamp, false}, 1.0},
        {Holder{Fixed(-2.0), 0, 5, true}, 3.0},
        {Holder{Fixed(-2.0), 0, 5, false}, 1.0},
    };
    for (const Case& c : cases) {
        const Mover m = mover_of(c.motion, 30);
        const collision::Box box = m.world_bounds();
        EXPECT_EQ(box.max.x - m.pivot.x, Fixed(c.half)) << kind_word(c.motion);
        EXPECT_EQ(m.pivot.y - box.min.y, Fixed(c.half)) << kind_word(c.motion);
    }
    // A stream without triangles spans the segment it runs along.
    const collision::Box stream = mover_of(Stream{Fixed(5.0)}, 30, east).world_bounds();
    EXPECT_EQ(stream.min, (Vec3{Fixed(10.0), Fixed(2.0), Fixed(-3.0)}));
    EXPECT_EQ(stream.max, (Vec3{Fixed(15.0), Fixed(2.0), Fixed(-3.0)}));
}

TEST(MoverSpeed, BoundsTheSurfaceSpeed) {
    const Fixed omega = Fixed(6.283185307179586) * (Fixed(200.0) / Fixed(200.0));
    EXPECT_EQ(mover_of(Spin{}, 200, up, Fixed(3.0)).top_surface_speed(), omega * Fixed(3.0));
    EXPECT_EQ(mover_of(Shuttle{Fixed(4.0)}, 200).top_surface_speed(), omega * Fixed(2.0));
    EXPECT_EQ(mover_of(Stream{Fixed(4.0)}, 100).top_surface_speed(), Fixed(8.0));
    const Fixed q = ((Fixed(200.0) / Fixed(20.0)) * Fixed(4.0)) * Fixed(1.0001);
    EXPECT_EQ(mover_of(Holder{Fixed(2.0), 0, 20, true}, 1).top_surface_speed(), q);
    EXPECT_EQ(mover_of(Holder{Fixed(2.0), 0, 20, false}, 1, up, Fixed(3.0)).top_surface_speed(),
              q * Fixed(3.0));
    EXPECT_EQ(panic_text([] { (void)mover_of(Spin{}, 0).top_surface_speed(); }), "ratio with zero denominator");
}

}  // namespace
}  // namespace game::sim::movers
