#include <gtest/gtest.h>

#include <algorithm>

#include "game/sim/bodies/work.hpp"
#include "game/sim/features/zones.hpp"
#include "game/tests/sim/features/feature_scene.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::features {
namespace {

using testing::FeatureScene;
using testing::v;

using game::tests::f;

constexpr std::uint64_t countdown = 240;

TEST(PushZone, PushesTheCarWhileItActs) {
    struct Case {
        const char* name;
        Vec3 car;
        std::int64_t t;
        double fade;
        bool timed;
        double factor;
    };
    // A box 4 m wide and 2 m high standing on the ground at the origin; a
    // timed zone's timer fired at race tick 1000 and it acts for 200 ticks.
    const Case cases[] = {
        {"inside, during the countdown", v(0, 1, 0), -240, 0, false, 1},
        {"outside", v(0, 1, 2.5), 10, 0, false, 0},
        {"on a face", v(2, 1, 0), 10, 0, false, 1},
        {"on its top with a fade", v(0, 2, 0), 10, 1, false, 0},
        {"half way into the fade", v(0, 1.5, 0), 10, 1, false, 0.5},
        {"on its bottom with a fade", v(0, 0, 0), 10, 1, false, 1},
        {"timed, during the countdown", v(0, 1, 0), -5, 0, true, 0},
        {"timed, as it fires", v(0, 1, 0), 1000, 0, true, 0},
        {"timed, the tick after", v(0, 1, 0), 1001, 0, true, 1},
        {"timed, its last tick", v(0, 1, 0), 1200, 0, true, 1},
        {"timed, after its on-time", v(0, 1, 0), 1201, 0, true, 0},
    };
    for (const Case& c : cases) {
        FeatureScene scene;
        ZoneSpec& zone = scene.add_zone(v(0, 1, 0), v(2, 1, 2), v(0, 10, 4));
        zone.fade = f(c.fade);
        if (c.timed) {
            zone.timer = scene.timer_at(1000);
            zone.on = 200;
        }
        FeaturesRun run = FeaturesRun::make(scene.pieces);
        if (c.timed) run.timers[0] = {.started = true, .start = 1000, .fired = true, .last = 1000};
        const Vec3 push = car_push(scene.pieces.features, run, c.car, c.t);
        EXPECT_EQ(push, v(0, 10, 4) * f(c.factor)) << c.name;
    }
}

TEST(PushZone, WakesThePiecesItReachesButNotHeldOnes) {
    FeatureScene scene;
    const std::size_t inside = scene.add_piece({v(1, 0.25, 0)});
    const std::size_t held = scene.add_piece({v(-1, 0.25, 0)}, true);
    const std::size_t away = scene.add_piece({v(10, 0.25, 0)});
    scene.add_zone(v(0, 1, 0), v(2, 1, 2), v(0, 20, 0));
    scene.add_zone(v(10, 1, 0), v(2, 1, 2), v(0, 0, 0)).car = false;  // pushes nothing
    bodies::PiecesRun run = scene.run();
    bodies::Work work;
    car::CarState car;
    car.position = v(0, 0.5, 0);

    const Vec3 push = work.prepare(scene.pieces, scene.floor, run, car, 0);
    EXPECT_EQ(push, v(0, 20, 0));
    EXPECT_EQ(work.solver.body_zones, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(run.pieces[inside]->awake);
    EXPECT_FALSE(run.pieces[held]->awake);
    EXPECT_FALSE(run.pieces[away]->awake);
}

// Race ticks from..to of a run, with its features' work before and after
// each tick and nothing simulated in between; `during` sees each tick's
// work buffer after `prepare`.
template <class During>
void race(const FeatureScene& scene, bodies::PiecesRun& run, bodies::Work& work, std::uint64_t from,
          std::uint64_t to, During during) {
    car::CarState car;
    for (std::uint64_t t = from; t <= to; ++t) {
        work.prepare(scene.pieces, scene.floor, run, car, t + countdown);
        during(t);
        work.after_step(scene.pieces, run, t + countdown);
    }
}

bool pushed(const bodies::Work& work, std::size_t body) {
    return std::any_of(work.solver.pushes.begin(), work.solver.pushes.end(),
                       [&](const bodies::Push& p) { return p.body == body; });
}

TEST(Thruster, BurnsTheTicksAfterItsTimerFires) {
    FeatureScene scene;
    scene.add_piece({v(30, 0.25, 0)});
    const std::size_t piece = scene.add_piece({v(0, 0.25, 0), v(2, 0.25, 0)});
    const std::size_t timer = scene.timer_at(100);
    scene.add_thruster(piece, 1, v(0, 0, 1), f(300), 50, timer);
    bodies::PiecesRun run = scene.run();
    bodies::Work work;
    std::vector<std::uint64_t> burning;
    race(scene, run, work, 0, 200, [&](std::uint64_t t) {
        if (!pushed(work, 2)) return;
        burning.push_back(t);
        EXPECT_EQ(work.solver.pushes.size(), 1u);
        EXPECT_EQ(work.solver.pushes[0].force, v(0, 0, 300));
        EXPECT_EQ(work.solver.pushes[0].point, v(0, 0, 0));
        EXPECT_TRUE(run.pieces[piece]->awake);
    });
    ASSERT_EQ(burning.size(), 50u);
    EXPECT_EQ(burning.front(), 101u);
    EXPECT_EQ(burning.back(), 150u);
    EXPECT_EQ(run.features->thrusters[0], (ThrusterRun{.started = true, .start = 101}));
    EXPECT_EQ(work.thruster_velocities, std::vector<Vec3>{Vec3{}});
}

TEST(Thruster, LitByAHardHit) {
    for (const double change : {2.0, 3.0}) {  // m/s on a 2 kg body, against 5 N·s
        FeatureScene scene;
        const std::size_t piece = scene.add_piece({v(0, 0.25, 0)});
        scene.add_thruster(piece, 0, v(0, 1, 0), f(100), 10, std::nullopt);
        scene.pieces.features.thrusters[0].hit = f(5);
        bodies::PiecesRun run = scene.run();
        bodies::Work work;
        race(scene, run, work, 0, 3, [&](std::uint64_t t) {
            if (t == 1) run.pieces[piece].make_unique().bodies[0].velocity = v(change, 0, 0);
        });
        const ThrusterRun lit{.started = true, .start = 2};
        EXPECT_EQ(run.features->thrusters[0] == lit, change == 3.0) << change;
    }
}

TEST(Thruster, TouchedByTheCarOnceItsTouchTimeIsOver) {
    FeatureScene scene;
    const std::size_t piece = scene.add_piece({v(0, 0.25, 0)});
    scene.add_thruster(piece, 0, v(0, 1, 0), f(100), 10, std::nullopt);
    scene.pieces.features.thrusters[0].touch =
        Touch{.ticks = 100, .throw_angle = f(1), .pivot = v(0, 0, 1), .turn = v(1, 0, 0)};
    bodies::PiecesRun run = scene.run();
    bodies::Work work;
    std::vector<std::uint64_t> sensing;
    std::vector<std::uint64_t> starts;
    race(scene, run, work, 0, 300, [&](std::uint64_t t) {
        if (!work.solver.sensors.empty()) {
            sensing.push_back(t);
            EXPECT_EQ(work.solver.sensors[0],
                      (bodies::Sensor{.body = 0, .pivot = v(0, 0, 1), .turn = v(1, 0, 0)}));
        }
        // The car leans on it from tick 10 on.
        if (t >= 10) work.solver.touched_bodies.push_back(0);
        const ThrusterRun& now = run.features->thrusters[0];
        if (now.started && (starts.empty() || starts.back() != now.start)) starts.push_back(now.start);
    });
    // A touch lights it from the next tick; touches within its touch time
    // do not light it again, and meanwhile the car step need not test them.
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{11, 112, 213}));
    EXPECT_EQ(sensing, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 111, 212}));
}

TEST(Break, SnapsItsJointTheTickAfterItsTimerOnce) {
    FeatureScene scene;
    scene.add_piece({v(30, 0.25, 0)});
    const std::size_t piece = scene.add_piece({v(0, 0.25, 0)});
    const std::size_t joint = scene.add_joint_to_world(0);
    const std::size_t timer = scene.add_timer(testing::when(50, 0, 100));
    scene.pieces.features.breaks.push_back(BreakSpec{piece, joint, timer});
    bodies::PiecesRun run = scene.run();
    bodies::Work work;
    const bodies::PieceRun* after_break = nullptr;
    race(scene, run, work, 0, 200, [&](std::uint64_t t) {
        EXPECT_EQ(run.pieces[piece]->joints[0].broken, t >= 51) << t;
        if (t == 51) {
            EXPECT_TRUE(run.pieces[piece]->awake);
            after_break = run.pieces[piece].get();
        }
    });
    // The second firing finds it broken and writes nothing.
    EXPECT_EQ(run.pieces[piece].get(), after_break);
}

}  // namespace
}  // namespace game::sim::features
