// The golden run of a car among loose pieces: a course built in code with a
// stack of cubes, a bat hinged to the track, a ball hanging from a winch on
// a rope of links, a pool firing balls on a timer, a turret aiming balls at
// the car and a box with a thruster, driven through by a scripted car. The
// per-tick hash of the car and of every body's pose is committed, and the
// run gives the same chain with 1, 2 and all threads.

#include <cstdint>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "game/tests/sim/bodies/run/props_scene.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/tests/sim/features/feature_scene.hpp"
#include "game/wire/car_state_hash.hpp"

namespace game::sim::bodies {
namespace {

using testing::add_piece;
using testing::at;
namespace golden = car::step::testing;
namespace feature = features::testing;

constexpr std::size_t chain_ticks = 1600;

// A quarter turn about the vertical: the body's z axis along the world's x.
Quat across() {
    return feature::turn(at(0, 1, 0), 90.0);
}

// A pyramid of six 0.4 m cubes in the right half of the way at z = 6.
void add_stack(Pieces& p) {
    std::vector<BodySpec> cubes;
    const double h = 0.2;
    const double rows[3][3] = {{0.2, 0.62, 1.04}, {0.41, 0.83, 99}, {0.62, 99, 99}};
    for (int row = 0; row < 3; ++row) {
        for (const double x : rows[row]) {
            if (x > 50) continue;
            cubes.push_back(testing::box_body(at(h, h, h), 4.0, at(x, h + row * 2 * h, 6)));
        }
    }
    add_piece(p, std::move(cubes));
}

// A bat lying across the left lane at z = 10, hinged to the track at its
// root by a vertical hinge, so the car swings it away.
void add_bat(Pieces& p) {
    BodySpec bat;
    bat.polytope = bat_polytope(Fixed(0.12), Fixed(0.08), Fixed(1.6), Fixed(0.12), 8);
    bat.shape = BodyShape::Bat;
    bat.sides = 8;
    bat.dims = {Fixed(0.12), Fixed(0.08), Fixed(1.6), Fixed(0.12)};
    bat.name = std::make_shared<const std::string>("bat");
    bat.mass = Fixed(20.0);
    bat.inv_mass = Fixed(1.0) / bat.mass;
    // A rod of its length across its length, a thin cylinder along it.
    const Fixed rod = Fixed(1.0) / ((bat.mass / Fixed(12.0)) * Fixed(1.9 * 1.9));
    bat.inv_inertia = {rod, rod, Fixed(1.0) / (Fixed(0.5) * bat.mass * Fixed(0.02))};
    bat.orientation = across();
    Fixed root = Fixed(0.0);
    for (const Vec3& corner : bat.polytope.verts) root = root.min(corner.z);
    const Vec3 pivot_body{Fixed(0.0), Fixed(0.0), root + Fixed(0.12)};
    // The root at x = −2.2, the tip reaching into the car's way.
    const Vec3 pivot_world = at(-2.2, 0.45, 10);
    bat.position = pivot_world - bat.orientation.rotate(pivot_body);
    bat.material = Material::Wood;

    JointSpec hinge = testing::hinge_to_world(p.bodies.size(), pivot_world);
    hinge.first = {pivot_body, at(0, 1, 0), at(1, 0, 0)};
    hinge.second = {pivot_world, at(0, 1, 0), bat.orientation.rotate(at(1, 0, 0))};
    HingeSpec spec;
    spec.damping = Fixed(20.0);
    hinge.kind = spec;
    add_piece(p, {bat}, {hinge});
}

// A heavy ball hanging in the car's way from a rope of eight links, reeled
// in slowly by a winch.
void add_winch(Pieces& p) {
    BodySpec ball;
    ball.polytope = sphere_polytope(Fixed(0.3));
    ball.shape = BodyShape::Sphere;
    ball.dims = {Fixed(0.3), Fixed(0.0), Fixed(0.0), Fixed(0.0)};
    ball.name = std::make_shared<const std::string>("ball");
    ball.mass = Fixed(12.0);
    ball.inv_mass = Fixed(1.0) / ball.mass;
    const Fixed i = Fixed(1.0) / ((Fixed(0.4) * ball.mass) * Fixed(0.09));
    ball.inv_inertia = {i, i, i};
    ball.position = at(0.4, 1.2, 14);
    ball.orientation = Quat::identity();
    ball.material = Material::Rubber;
    const Winch winch{Fixed(-0.1), Fixed(1.0), Fixed(4.0), Fixed(3000.0)};
    add_piece(p, {ball},
              {testing::rope_joint(p.bodies.size(), std::nullopt, at(0.4, 4.2, 14), 3.0, winch, 8)});
}

// The features: a box pushed into the way by its thruster, a pool lobbing a
// ball across the way every 120 ticks, and a turret aiming at the car.
void add_features(feature::FeatureScene& f) {
    const std::size_t pushed = f.add_piece({feature::v(-1.8, 0.25, 18)});
    f.add_thruster(pushed, 0, feature::v(1, 0, 0), Fixed(150.0), 120, f.timer_at(450));

    const std::size_t lobbed =
        f.add_piece({feature::v(5, 0.25, 22), feature::v(6, 0.25, 22), feature::v(7, 0.25, 22)});
    features::PoolSpec& pool =
        f.add_pool(lobbed, feature::v(4, 1.0, 23), feature::turn(at(0, 1, 0), -90.0), Fixed(7.0));
    pool.timer = f.add_timer(feature::when(0, 0, 120));
    pool.life = 300;

    // Facing back down the way, towards the coming car.
    const std::size_t shells = f.add_piece({feature::v(-6, 0.25, 36), feature::v(-7, 0.25, 36)});
    features::PoolSpec& turret =
        f.add_pool(shells, feature::v(-6, 1.5, 34), feature::turn(at(0, 1, 0), 180.0), Fixed(30.0));
    turret.turret = feature::FeatureScene::turret(90.0);
    turret.turret->range = Fixed(30.0);
    turret.turret->reload = 150;
    turret.life = 400;
}

testing::PropsScene golden_scene() {
    feature::FeatureScene f;
    add_features(f);
    testing::PropsScene scene;
    scene.pieces = f.pieces;
    add_stack(scene.pieces);
    add_bat(scene.pieces);
    add_winch(scene.pieces);
    scene.start();
    return scene;
}

// The countdown with the brake held, then first gear and a drive up the way
// with a swerve.
CarInput script(std::uint64_t tick) {
    CarInput in;
    if (tick < 240) {
        in.brake = Fixed(1.0);
        return in;
    }
    const std::uint64_t t = tick - 240;
    in.shift_up = t == 0;
    in.throttle = Fixed(0.4);
    if (t >= 300 && t < 360) in.steer = Fixed(0.05);
    if (t >= 360 && t < 420) in.steer = Fixed(-0.05);
    return in;
}

std::uint64_t fold(std::uint64_t h, std::uint64_t bits) {
    for (int i = 0; i < 8; ++i) {
        h = (h ^ (bits & 0xff)) * 1099511628211ull;
        bits >>= 8;
    }
    return h;
}

std::uint64_t fold(std::uint64_t h, Vec3 v) {
    return fold(fold(fold(h, v.x.to_bits()), v.y.to_bits()), v.z.to_bits());
}

struct Chain {
    std::vector<std::uint64_t> hashes;
    std::size_t ticks_with_bodies = 0;
    std::size_t bodies_moved = 0;
};

// Steps a copy of `scene`; its pieces stay shared with the original until
// the copy writes them.
Chain chain_of(testing::PropsScene scene, std::size_t ticks) {
    const PiecesRun start = scene.run;
    Chain chain;
    std::vector<BodyPose> poses;
    for (std::size_t i = 0; i < ticks; ++i) {
        chain.ticks_with_bodies += scene.tick(script(scene.ticks)) ? 1 : 0;
        EXPECT_EQ(scene.run.insanity(), std::nullopt) << "tick " << i;
        std::uint64_t h = fold(14695981039346656037ull, wire::hash_car_state(scene.car));
        scene.run.poses_into(poses);
        for (const BodyPose& pose : poses) {
            h = fold(h, pose.first);
            h = fold(fold(h, pose.second.vector()), Vec3{pose.second.w, Fixed(0.0), Fixed(0.0)});
        }
        chain.hashes.push_back(h);
    }
    for (std::size_t p = 0; p < start.pieces.size(); ++p) {
        chain.bodies_moved += start.pieces[p]->bodies != scene.run.pieces[p]->bodies ? 1 : 0;
    }
    return chain;
}

std::string golden_path() {
    return golden::golden_file("props_chain.txt");
}

// Debug and sanitizer builds check the chain's first stretch.
TEST(PropsGolden, MatchesTheCommittedChain) {
    const bool regenerating = golden::regenerating_golden();
    const std::size_t ticks = regenerating ? chain_ticks : chain_ticks / golden::checked_share;
    const Chain chain = chain_of(golden_scene(), ticks);
    // The run must show the props at work: most pieces moved, the body
    // solver busy for a good part of the run.
    EXPECT_GE(chain.bodies_moved, 5u);
    EXPECT_GE(chain.ticks_with_bodies, ticks / 2);
    if (regenerating) {
        golden::write_chain(golden_path(), chain.hashes);
        GTEST_SKIP() << "golden chain written";
    }
    const std::vector<std::uint64_t> expected = golden::read_chain(golden_path());
    ASSERT_EQ(expected.size(), chain_ticks) << "no golden chain at " << golden_path();
    EXPECT_EQ(golden::first_difference(chain.hashes, expected), ticks) << "the chain parts at this tick";
}

TEST(PropsGolden, IsTheSameWithAnyNumberOfThreads) {
    const std::vector<std::uint64_t> expected = golden::read_chain(golden_path());
    const std::size_t ticks = chain_ticks / golden::checked_share / 2;
    ASSERT_GE(expected.size(), ticks);
    const std::vector<std::uint64_t> head(expected.begin(),
                                          expected.begin() + static_cast<std::ptrdiff_t>(ticks));
    // Two clones of one run at once, each on whichever thread takes it, each
    // into its own place; they share their pieces until they write them.
    const testing::PropsScene start = golden_scene();
    for (const int threads : {1, 2, tbb::this_task_arena::max_concurrency()}) {
        std::vector<std::vector<std::uint64_t>> chains(2);
        tbb::task_arena arena(threads);
        arena.execute([&] {
            tbb::parallel_for(std::size_t{0}, chains.size(),
                              [&](std::size_t i) { chains[i] = chain_of(start, ticks).hashes; });
        });
        for (const auto& chain : chains) {
            EXPECT_EQ(golden::first_difference(chain, head), ticks) << threads << " threads";
        }
    }
    // Neither clone's writes reached the run they were cloned from.
    const PiecesRun fresh = golden_scene().run;
    for (std::size_t p = 0; p < fresh.pieces.size(); ++p)
        EXPECT_EQ(*start.run.pieces[p], *fresh.pieces[p]) << p;
    EXPECT_EQ(*start.run.features, *fresh.features);
}

}  // namespace
}  // namespace game::sim::bodies
