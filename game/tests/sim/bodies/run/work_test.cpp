#include "game/sim/bodies/work.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/sim/car/params.hpp"
#include "game/tests/sim/bodies/run/pieces_fixture.hpp"

namespace game::sim::bodies {
namespace {

using testing::add_piece;
using testing::at;
using testing::cube;

// A 200 m floor at y = 0, for the bodies' nearby triangles.
collision::CollisionWorld floor_world() {
    std::vector<collision::Triangle> tris;
    const Vec3 a = at(-100, 0, -100), b = at(-100, 0, 100), c = at(100, 0, 100), d = at(100, 0, -100);
    tris.push_back(*collision::make_triangle(a, b, c, track::SurfaceKind{}));
    tris.push_back(*collision::make_triangle(a, c, d, track::SurfaceKind{}));
    return collision::CollisionWorld::hierarchy(std::move(tris));
}

// The car's reach as a 4 m box about a point.
CarReach car_at(Vec3 p) {
    return {p - at(2, 2, 2), p + at(2, 2, 2)};
}

struct Props {
    Pieces pieces;
    collision::CollisionWorld world = floor_world();
    car::BodySolverParams settings = car::CarParams::gt_v10().body_solver;
    std::vector<movers::Mover> track_movers;
    PiecesRun run;
    Work work;

    void start() { run = PiecesRun::at_start(pieces); }

    // One tick of body work with the car standing still where it is; the
    // solver's bodies stay as begin left them.
    bool tick(const CarReach& reach) {
        if (!work.begin(pieces, track_movers, world, run, reach, settings)) return false;
        work.finish(pieces, run, reach, settings, Fixed(0.0));
        return true;
    }
};

const CarReach far_away = car_at(at(1000, 0, 1000));

TEST(Work, FarPiecesCostNothingAndStayShared) {
    Props p;
    add_piece(p.pieces, {cube(0.5, at(0, 0.5, 0))});
    add_piece(p.pieces, {cube(0.5, at(50, 0.5, 0))});
    p.start();
    const PiecesRun clone = p.run;
    EXPECT_FALSE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, far_away, p.settings));
    EXPECT_EQ(p.run.pieces[0].get(), clone.pieces[0].get());

    // The car comes near the first: only it is woken and written.
    EXPECT_TRUE(p.tick(car_at(at(0, 1, 3))));
    EXPECT_TRUE(p.run.pieces[0]->awake);
    EXPECT_NE(p.run.pieces[0].get(), clone.pieces[0].get());
    EXPECT_EQ(p.run.pieces[1].get(), clone.pieces[1].get());
    EXPECT_TRUE(std::all_of(p.work.solver.slot_of.begin(), p.work.solver.slot_of.end(),
                            [](std::uint32_t s) { return s == no_slot; }));
}

TEST(Work, AHeldPieceTouchingTheReachTakesPartAsAnObstacle) {
    Props p;
    add_piece(p.pieces, {cube(0.5, at(0, 0.5, 0)), cube(0.5, at(0, 1.5, 0))},
              {testing::rope_joint(0, 1, Vec3{}, 1.0)}, Release{100, 0}, true);
    p.start();
    // The piece's box ends exactly where the reach begins.
    p.settings.wake_margin = Fixed(0.0);
    const Fixed top = p.run.pieces[0]->bounds_max.x;
    const CarReach touching{{top, Fixed(0.0), Fixed(-1.0)}, {top + Fixed(4.0), Fixed(2.0), Fixed(1.0)}};
    ASSERT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, touching, p.settings));
    const Solver& s = p.work.solver;
    ASSERT_EQ(s.active_count, 2u);
    EXPECT_TRUE(s.joints.empty());
    EXPECT_TRUE(s.pairs.empty());  // two held bodies never pair
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(s.slots[i].held);
        EXPECT_EQ(s.bodies[i].inv_mass, Fixed(0.0));
        EXPECT_TRUE(s.slots[i].triangles.empty());
    }
    EXPECT_FALSE(p.run.pieces[0]->awake);
    p.work.finish(p.pieces, p.run, touching, p.settings, Fixed(0.0));
}

TEST(Work, JoinedBodiesNeverPair) {
    Props p;
    add_piece(p.pieces, {cube(0.5, at(0, 0.5, 0)), cube(0.5, at(0, 1.5, 0)), cube(0.5, at(1, 0.5, 0))},
              {testing::rope_joint(0, 1, Vec3{}, 1.0)});
    p.start();
    ASSERT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, car_at(at(0, 1, 3)), p.settings));
    const Solver& s = p.work.solver;
    ASSERT_EQ(s.joints.size(), 1u);
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs{{0, 2}, {1, 2}};
    EXPECT_EQ(s.pairs, pairs);
    EXPECT_FALSE(s.slots[0].triangles.empty());
}

// A sleeping stack: the top cube rests on the bottom one, off the track.
struct SleepingStack {
    Props p;
    explicit SleepingStack(double speed_of_lower, bool lower_jointed = false) {
        std::vector<JointSpec> joints;
        if (lower_jointed) joints.push_back(testing::hinge_to_world(0, at(0, 0.5, 0)));
        add_piece(p.pieces, {cube(0.5, at(0, 0.5, 0)), cube(0.5, at(0, 1.5, 0))}, joints);
        p.start();
        PieceRun& piece = p.run.pieces[0].make_unique();
        piece.awake = true;
        piece.bodies[0].velocity = at(speed_of_lower, 0, 0);
        piece.bodies[1].asleep = true;
    }
    const Slot& top() {
        EXPECT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, far_away, p.settings));
        return p.work.solver.slots.at(p.work.solver.slot_of.at(1));
    }
};

TEST(Work, WakeRulesOfASleepingStack) {
    {
        SleepingStack s(0.0);  // the lower cube is still: the top one keeps sleeping
        EXPECT_TRUE(s.top().asleep);
    }
    {
        SleepingStack s(0.07);  // slower than the wake speed but not still: the top one lies above it
        const Slot& top = s.top();
        EXPECT_FALSE(top.asleep);
        EXPECT_TRUE(top.woken);
    }
    {
        SleepingStack s(0.0, true);  // a jointed neighbour wakes it at any speed
        const Slot& top = s.top();
        EXPECT_FALSE(top.asleep);
        EXPECT_TRUE(top.woken);
    }
    {
        SleepingStack s(0.0);  // its support is lost: nothing lower holds it
        s.p.run.pieces[0].make_unique().bodies[0].lost = true;
        const Slot& top = s.top();
        EXPECT_FALSE(top.asleep);
        EXPECT_TRUE(top.woken);
    }
}

TEST(Work, AWinchReelsInByItsSpeedForATick) {
    Props p;
    const Winch winch{Fixed(-0.5), Fixed(1.0), Fixed(10.0), Fixed(5000.0)};
    add_piece(p.pieces, {cube(0.25, at(0, 5, 0))},
              {testing::rope_joint(0, std::nullopt, at(0, 8, 0), 3.0, winch)});
    p.start();
    wake(p.run.pieces[0]);
    ASSERT_TRUE(p.tick(far_away));
    EXPECT_EQ(p.run.pieces[0]->joints[0].length, Fixed(3.0) + Fixed(-0.5) * Fixed(0.005));
    EXPECT_EQ(p.run.pieces[0]->joints[0].length.to_f64(), 2.9975);
}

TEST(Work, FatigueBreaksAJointOnThe21stTickOfLoad) {
    Props p;
    JointSpec hinge = testing::hinge_to_world(0, at(0, 3, 0));
    hinge.breaks_tire = Fixed(10.0);
    hinge.breaks_tire_above = Fixed(100.0);
    add_piece(p.pieces, {cube(0.25, at(0, 3, 0))}, {hinge});
    p.start();
    wake(p.run.pieces[0]);
    for (int tick = 1; tick <= 21; ++tick) {
        ASSERT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, far_away, p.settings));
        ASSERT_EQ(p.work.solver.joints.size(), 1u) << tick;
        p.work.solver.joints[0].load = Fixed(1.0);
        p.work.finish(p.pieces, p.run, far_away, p.settings, Fixed(0.0));
        EXPECT_EQ(p.run.pieces[0]->joints[0].broken, tick == 21) << tick;
    }
    EXPECT_EQ(p.run.pieces[0]->joints[0].fatigue, Fixed(10.5));
}

TEST(Work, AStillPieceSleepsOnItsFortiethStillTickAwayFromTheCar) {
    Props p;
    add_piece(p.pieces, {cube(0.5, at(0, 0.5, 0))});
    p.start();
    wake(p.run.pieces[0]);
    for (int tick = 1; tick <= 39; ++tick) ASSERT_TRUE(p.tick(far_away));
    EXPECT_TRUE(p.run.pieces[0]->awake);
    EXPECT_EQ(p.run.pieces[0]->quiet_ticks, 39u);
    ASSERT_TRUE(p.tick(far_away));
    EXPECT_FALSE(p.run.pieces[0]->awake);
    EXPECT_EQ(p.run.pieces[0]->quiet_ticks, 0u);
    // Asleep and far away, it takes no part any more.
    EXPECT_FALSE(p.tick(far_away));
}

TEST(Work, APushedPieceNeverCountsQuietTicks) {
    Props p;
    add_piece(p.pieces, {cube(0.5, at(0, 0.5, 0))});
    p.start();
    wake(p.run.pieces[0]);
    for (int tick = 1; tick <= 50; ++tick) {
        ASSERT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, far_away, p.settings));
        p.work.solver.pushes = {Push{0, Vec3{}, at(0, 1, 0)}};
        p.work.finish(p.pieces, p.run, far_away, p.settings, Fixed(0.0));
    }
    EXPECT_TRUE(p.run.pieces[0]->awake);
    EXPECT_EQ(p.run.pieces[0]->quiet_ticks, 0u);
}

TEST(Work, ABodyBelowTheFloorIsLost) {
    Props p;
    add_piece(p.pieces, {cube(0.5, at(0, -100, 0)), cube(0.5, at(5, -100.0000001, 0))});
    p.start();
    wake(p.run.pieces[0]);
    ASSERT_TRUE(p.tick(far_away));
    EXPECT_FALSE(p.run.pieces[0]->bodies[0].lost);
    EXPECT_TRUE(p.run.pieces[0]->bodies[1].lost);
    ASSERT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, far_away, p.settings));
    EXPECT_EQ(p.work.solver.active_count, 1u);  // the lost body takes no part
}

TEST(Work, ABrokenRopeHangsFromItsFarEnd) {
    Props p;
    // Laid out level, 3 m from the cube to its far end.
    add_piece(p.pieces, {cube(0.25, at(0, 5, 0))},
              {testing::rope_joint(0, std::nullopt, at(3, 5, 0), 3.0, {}, 4)});
    p.start();
    wake(p.run.pieces[0]);
    p.run.pieces[0].make_unique().joints[0].broken = true;
    for (int tick = 0; tick < 400; ++tick) ASSERT_TRUE(p.tick(far_away));
    const auto& links = p.run.pieces[0]->links;
    ASSERT_EQ(links.size(), 5u);
    EXPECT_EQ(links[4].position, at(3, 5, 0));
    // Point 0 has left the cube, fallen and swings within the rope's length
    // of the far end.
    EXPECT_LT(links[0].position.y, Fixed(4.5));
    EXPECT_LE((links[0].position - at(3, 5, 0)).length(), Fixed(3.0) + Fixed(1e-9));
}

TEST(Work, ATautRopeIsLaidStraightAndItsPointsTakeTheJump) {
    Props p;
    add_piece(p.pieces, {cube(0.25, at(0, 5, 0))},
              {testing::rope_joint(0, std::nullopt, at(0, 8, 0), 3.0, {}, 4)});
    p.start();
    wake(p.run.pieces[0]);
    // The cube drops a metre: the ends are now 4 m apart, more than the rope.
    p.run.pieces[0].make_unique().bodies[0].position = at(0, 4, 0);
    ASSERT_TRUE(p.tick(far_away));
    const auto& links = p.run.pieces[0]->links;
    ASSERT_EQ(links.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        const Fixed f = Fixed(double(k)) / Fixed(4.0);
        const Vec3 now = at(0, 4, 0) + at(0, 4, 0) * f;
        const Vec3 before = at(0, 5, 0) + at(0, 3, 0) * f;
        EXPECT_EQ(links[k].position, now) << k;
        EXPECT_EQ(links[k].velocity, (now - before) * Fixed(200.0)) << k;
    }
}

// Track movers that fill most of the car's list, and a row of balls, all
// within the car's reach.
struct CrowdedCar {
    Props p;
    CarReach reach = car_at(at(0, 1, 0));
    explicit CrowdedCar(std::size_t track_movers, std::size_t balls) {
        p.track_movers.resize(track_movers);
        std::vector<BodySpec> bodies;
        // Ball k sits 0.1·k m from the car's centre, the farthest first.
        for (std::size_t k = 0; k < balls; ++k) {
            const double x = 0.1 * static_cast<double>(balls - k);
            bodies.push_back(testing::box_body(at(0.05, 0.05, 0.05), 1.0, at(x, 1, 0)));
        }
        add_piece(p.pieces, std::move(bodies));
        p.start();
    }
    const Work& begin() {
        EXPECT_TRUE(p.work.begin(p.pieces, p.track_movers, p.world, p.run, reach, p.settings));
        return p.work;
    }
};

TEST(Work, TheCarsMoverListHoldsAtMost254Entries) {
    {
        CrowdedCar c(253, 1);  // the 254th entry fits
        const Work& w = c.begin();
        EXPECT_EQ(w.movers.size(), 254u);
        EXPECT_EQ(w.solver.pose_base, 253u);
        EXPECT_EQ(w.solver.mover_slots, std::vector<std::uint32_t>{0});
    }
    {
        // Ten bodies for four places: the four nearest, in slot order.
        CrowdedCar c(250, 10);
        const Work& w = c.begin();
        EXPECT_EQ(w.movers.size(), 254u);
        EXPECT_EQ(w.solver.mover_slots, (std::vector<std::uint32_t>{6, 7, 8, 9}));
        EXPECT_EQ(std::get<movers::Carried>(w.movers[250].motion).pose.position, at(0.4, 1, 0));
    }
    {
        CrowdedCar c(254, 3);  // no room: the car meets the track's movers alone
        const Work& w = c.begin();
        EXPECT_EQ(w.movers.size(), 254u);
        EXPECT_TRUE(w.solver.mover_slots.empty());
    }
}

TEST(Work, TakeLeavesAnEmptyBufferAndPutKeepsTheWarmOne) {
    Work w = Work::take();
    w.active_pieces.reserve(100);
    const std::size_t* data = w.active_pieces.data();
    Work::put(std::move(w));
    Work again = Work::take();
    EXPECT_EQ(again.active_pieces.data(), data);
    Work empty = Work::take();
    EXPECT_EQ(empty.active_pieces.capacity(), 0u);
    Work::put(std::move(again));
}

}  // namespace
}  // namespace game::sim::bodies
