// The car among loose bodies: the bodies enter the car's movers, the car's
// contacts with them are solved in the same passes as the bodies' own, and a
// body swinging about a hinge to the track throws the car.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/bodies/body_scene.hpp"
#include "game/tests/sim/car/step/course.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/wire/car_state_hash.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

// The body's own triangles, in its frame, from its solid's faces.
std::shared_ptr<const collision::CollisionWorld> mesh_of(const bodies::Polytope& p) {
    std::vector<track::SurfacedTriangle> tris;
    for (const bodies::Face& f : p.faces) {
        for (std::size_t i = 2; i < f.corners.size(); ++i) {
            tris.push_back({p.verts[f.corners[0]], p.verts[f.corners[i - 1]], p.verts[f.corners[i]],
                            track::SurfaceKind::Wood});
        }
    }
    return std::make_shared<const collision::CollisionWorld>(
        collision::CollisionWorld::build(std::move(tris)).value().world);
}

// A car on a flat course with loose bodies, and the body work the run state
// does around each car step, kept to what these tests need: every body is
// within reach and enters the car's movers after the track's (none here).
struct BodiesCourse {
    bodies::testing::BodyScene scene;
    CarState car;
    std::vector<movers::Mover> movers;
    Scratch scratch;  // its own, so that a test can look at the contacts of the last substep
    std::uint64_t tick = 0;

    BodiesCourse() {
        scene.floor = testing::flat_world();
        car = CarState::spawn_on_ground(scene.params, scene.floor, v3(0, 0, 0), v3(0, 0, 1));
    }

    void give_meshes() {
        for (bodies::BodySpec& spec : scene.pieces.bodies) {
            spec.world = mesh_of(spec.polytope);
            spec.name = std::make_shared<const std::string>("body");
        }
    }

    void step(const CarInput& input) {
        bodies::Solver& s = scene.solver;
        s.touched_bodies.clear();
        s.kicked.clear();
        s.mover_slots.clear();
        s.pose_base = 0;
        movers.clear();
        for (std::uint32_t j = 0; j < s.active_count; ++j) {
            bodies::Slot& slot = s.slots[j];
            const solver::Body& b = s.bodies[j];
            const bodies::BodySpec& spec = scene.pieces.bodies[slot.body];
            const Fixed r = spec.polytope.radius;
            const Fixed speed = b.velocity.length() + b.angular_velocity.length() * r;
            slot.reach = speed * Fixed(0.005) + r;
            const Fixed grow = slot.reach + scene.params.body_solver.contact_margin;
            scene.floor.triangles_overlapping(
                {b.position - Vec3{grow, grow, grow}, b.position + Vec3{grow, grow, grow}}, slot.triangles);
            movers::Mover m;
            m.name = spec.name;
            m.motion = movers::Carried{{b.orientation, b.position, b.velocity, b.angular_velocity}, speed};
            m.world = spec.world;
            m.pivot = b.position;
            m.axis = v3(0, 1, 0);
            m.radius = r;
            movers.push_back(std::move(m));
            s.mover_slots.push_back(j);
        }
        bodies::Dynamics d = scene.dynamics();
        const Surroundings around{scene.floor, movers, {}, tick};
        step_in_with(scene.params, car, input, around, Modifiers{}, &d, scratch);
        ++tick;
    }
};

CarInput drive(double throttle, double brake, bool up = false) {
    CarInput in;
    in.throttle = Fixed(throttle);
    in.brake = Fixed(brake);
    in.shift_up = up;
    return in;
}

// Every bit of the car's and the bodies' states, tick by tick.
std::uint64_t fold(std::uint64_t h, Fixed x) {
    std::uint64_t bits = x.to_bits();
    for (int i = 0; i < 8; ++i) {
        h = (h ^ (bits & 0xff)) * 1099511628211ull;
        bits >>= 8;
    }
    return h;
}

std::uint64_t scene_hash(const BodiesCourse& c) {
    std::uint64_t h = wire::hash_car_state(c.car);
    for (const solver::Body& b : c.scene.solver.bodies) {
        for (const Fixed x : {b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y,
                              b.velocity.z, b.angular_velocity.x, b.angular_velocity.y, b.angular_velocity.z,
                              b.orientation.x, b.orientation.y, b.orientation.z, b.orientation.w}) {
            h = fold(h, x);
        }
    }
    return h;
}

enum class Loose { box, ball };

// The car drives at a loose body 2.5 m ahead of its nose and pushes it on.
struct Push {
    BodiesCourse course;
    std::vector<std::uint64_t> chain;
    bool touched = false;
};

Push push_run(Loose kind, std::size_t ticks) {
    Push run;
    BodiesCourse& c = run.course;
    if (kind == Loose::box) {
        c.scene.add_box(v3(0.5, 0.5, 0.5), Fixed(40), v3(0, 0.5, 5));
    } else {
        c.scene.add_ball(Fixed(0.4), Fixed(20), v3(0, 0.4, 5));
    }
    c.give_meshes();
    for (std::size_t tick = 0; tick < ticks; ++tick) {
        CarInput in = tick < 100 ? drive(0, 1) : tick < 500 ? drive(0.4, 0, tick == 100) : drive(0, 1);
        c.step(in);
        if (auto broken = c.car.insanity()) {
            ADD_FAILURE() << "tick " << tick << ": " << *broken;
            break;
        }
        run.touched = run.touched || !c.scene.solver.touched_bodies.empty();
        run.chain.push_back(scene_hash(c));
    }
    return run;
}

TEST(CarAmongLooseBodies, PushesABodyAheadOfIt) {
    for (const Loose kind : {Loose::box, Loose::ball}) {
        const char* what = kind == Loose::box ? "box" : "ball";
        const Push run = push_run(kind, 800);
        ASSERT_EQ(run.chain.size(), 800u) << what;
        const solver::Body& body = run.course.scene.solver.bodies[0];
        EXPECT_TRUE(run.touched) << what;
        // The body went on ahead of the car along its path and stayed on the floor.
        EXPECT_GT(body.position.z.to_f64(), 6.5) << what;
        EXPECT_GT(body.position.z.to_f64(), run.course.car.position.z.to_f64() + 2.0) << what;
        EXPECT_GT(body.position.y.to_f64(), 0.3) << what;
        EXPECT_LT(body.position.y.to_f64(), 1.5) << what;
        EXPECT_LT(body.position.x.abs().to_f64(), 1.0) << what;
        // The car came on behind it.
        EXPECT_GT(run.course.car.position.z.to_f64(), 1.0) << what;
    }
}

TEST(CarAmongLooseBodies, PushIsTheSameWithAnyNumberOfThreads) {
    // Through the first touch and a second of pushing (less in Debug builds).
#ifdef NDEBUG
    constexpr std::size_t ticks = 600;
#else
    constexpr std::size_t ticks = 380;
#endif
    const std::vector<std::uint64_t> one = push_run(Loose::box, ticks).chain;
    ASSERT_EQ(one.size(), ticks);
    for (const int threads : {1, 2, tbb::this_task_arena::max_concurrency()}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            force_hull_search(HullSearch::parallel);
            EXPECT_EQ(testing::first_difference(push_run(Loose::box, ticks).chain, one), ticks)
                << threads << " threads";
            force_hull_search(HullSearch::automatic);
        });
    }
}

// A small ball in the path of the left front wheel: the tyre meets it as a
// sphere, and the contact becomes one with the ball.
TEST(CarAmongLooseBodies, ATyreMeetsABallAsASphere) {
    BodiesCourse c;
    const double x = c.scene.params.wheels[0].hardpoint.x.to_f64();
    const auto ball = c.scene.add_ball(Fixed(0.12), Fixed(4), v3(x, 0.12, 4.5));
    c.give_meshes();
    bool tyre_on_ball = false;
    for (std::size_t tick = 0; tick < 700; ++tick) {
        c.step(tick < 100 ? drive(0, 1) : drive(0.25, 0, tick == 100));
        if (auto broken = c.car.insanity()) FAIL() << "tick " << tick << ": " << *broken;
        for (const solver::Contact& tc : c.scratch.tyre_contacts[0]) {
            if (tc.other && *tc.other == ball && (tc.feature >> 24) == 1 && (tc.feature & 0xffffff) == 0) {
                tyre_on_ball = true;
            }
        }
    }
    EXPECT_TRUE(tyre_on_ball);
}

// A plank hinged to the track at a post 3.5 m to the side of a car at rest,
// swinging round towards it at 2 rad/s.
TEST(CarAmongLooseBodies, ASwingingBatThrowsTheCar) {
    BodiesCourse c;
    const Vec3 pivot = v3(3.5, 0.7, 0);
    const auto bat = c.scene.add_box(v3(0.1, 0.25, 1.5), Fixed(60), v3(3.5, 0.7, 1.5));
    c.scene.add_joint(bat, std::nullopt, bodies::HingeSpec{}, {v3(0, 0, -1.5), v3(0, 1, 0), v3(1, 0, 0)},
                      {pivot, v3(0, 1, 0), v3(1, 0, 0)});
    c.give_meshes();
    for (int tick = 0; tick < 60; ++tick) c.step(drive(0, 1));
    ASSERT_LT(c.car.velocity.length().to_f64(), 0.01);
    // Turning about the post: the plank's centre moves with it.
    c.scene.solver.bodies[bat].angular_velocity = v3(0, -2, 0);
    c.scene.solver.bodies[bat].velocity = v3(-3, 0, 0);
    Fixed fastest(0.0);
    bool kicked = false;
    for (int tick = 0; tick < 300; ++tick) {
        c.step(CarInput{});
        if (auto broken = c.car.insanity()) FAIL() << "tick " << tick << ": " << *broken;
        kicked = kicked || !c.scene.solver.kicked.empty();
        if (!c.scene.solver.kicked.empty()) {
            EXPECT_EQ(c.scene.solver.kicked, std::vector<std::uint64_t>{c.scene.solver.slots[bat].body});
        }
        fastest = fastest.max(Vec3{c.car.velocity.x, Fixed(0.0), c.car.velocity.z}.length());
    }
    EXPECT_TRUE(kicked);
    // Thrown along the swing at the bat's speed where the car stands: some
    // metres per second, where a bat merely pushing a car of 1.5 t would
    // leave it at a crawl.
    EXPECT_GT(fastest.to_f64(), 2.0);
    EXPECT_LT(c.car.position.x.to_f64(), -0.2);
}

}  // namespace
}  // namespace game::sim::car::step
