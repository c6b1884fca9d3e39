#include <gtest/gtest.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/tests/sim/bodies/body_scene.hpp"

namespace game::sim::bodies {
namespace {

using testing::BodyScene;
using testing::v;

// Every bit of every body's state, folded with FNV-1a.
std::uint64_t state_hash(const Solver& s) {
    std::uint64_t h = 14695981039346656037ull;
    const auto mix = [&](Fixed x) {
        std::uint64_t bits = x.to_bits();
        for (int i = 0; i < 8; ++i) {
            h = (h ^ (bits & 0xff)) * 1099511628211ull;
            bits >>= 8;
        }
    };
    for (const solver::Body& b : s.bodies) {
        for (const Fixed x : {b.position.x, b.position.y, b.position.z, b.velocity.x, b.velocity.y,
                              b.velocity.z, b.angular_velocity.x, b.angular_velocity.y, b.angular_velocity.z,
                              b.orientation.x, b.orientation.y, b.orientation.z, b.orientation.w}) {
            mix(x);
        }
    }
    return h;
}

Fixed distance(Vec3 a, Vec3 b) {
    return (a - b).length();
}

// A box dropped half a metre onto the floor.
BodyScene dropped_box() {
    BodyScene scene;
    scene.add_box(v(0.5, 0.5, 0.5), Fixed(20), v(0, 1.0, 0));
    return scene;
}

// A 2 m plank hinged to the track at one end, held out level at the start.
const Vec3 bat_pivot = v(0, 3, 0);
BodyScene hinged_bat() {
    BodyScene scene;
    const auto bat = scene.add_box(v(0.1, 0.1, 1.0), Fixed(8), v(0, 3, 1));
    scene.add_joint(bat, std::nullopt, HingeSpec{}, {v(0, 0, -1), v(1, 0, 0), v(0, 1, 0)},
                    {bat_pivot, v(1, 0, 0), v(0, 1, 0)});
    return scene;
}

// A ball on a 1.5 m rope, let go with the rope level and taut.
const Vec3 rope_top = v(0, 4, 0);
BodyScene roped_ball() {
    BodyScene scene;
    const auto ball = scene.add_ball(Fixed(0.25), Fixed(5), v(1.5, 4, 0));
    scene.add_joint(ball, std::nullopt, RopeSpec{Fixed(1.5), {}, {}, Fixed(0), Fixed(0)},
                    {v(0, 0, 0), v(0, 1, 0), v(1, 0, 0)}, {rope_top, v(0, 1, 0), v(1, 0, 0)}, Fixed(1.5));
    return scene;
}

TEST(LooseBodySolver, DroppedBoxSettlesOnTheFloor) {
    BodyScene scene = dropped_box();
    for (int i = 0; i < 4 * 400; ++i) scene.substep();
    const solver::Body& box = scene.solver.bodies[0];
    EXPECT_NEAR(box.position.y.to_f64(), 0.5, 0.02);
    EXPECT_LT(box.velocity.length().to_f64(), 0.05);
    EXPECT_LT(box.angular_velocity.length().to_f64(), 0.05);
    EXPECT_NEAR(box.orientation.w.abs().to_f64(), 1.0, 1e-3);
}

TEST(LooseBodySolver, HingedBatSwingsAboutItsHinge) {
    BodyScene scene = hinged_bat();
    Fixed lowest = scene.solver.bodies[0].position.y;
    for (int i = 0; i < 4 * 200; ++i) {
        scene.substep();
        const solver::Body& bat = scene.solver.bodies[0];
        // The hinged end stays on the pivot, the plank swings in the y–z plane.
        const Vec3 end = bat.orientation.rotate(v(0, 0, -1)) + bat.position;
        ASSERT_LT(distance(end, bat_pivot).to_f64(), 0.01) << "substep " << i;
        ASSERT_LT(bat.position.x.abs().to_f64(), 1e-6);
        lowest = lowest.min(bat.position.y);
    }
    // It swung down through the bottom of its arc (centre 1 m below the pivot).
    EXPECT_LT(lowest.to_f64(), 2.05);
}

TEST(LooseBodySolver, RopeHoldsItsLength) {
    BodyScene scene = roped_ball();
    Fixed longest(0.0);
    for (int i = 0; i < 4 * 300; ++i) {
        scene.substep();
        longest = longest.max(distance(scene.solver.bodies[0].position, rope_top));
    }
    EXPECT_LT(longest.to_f64(), 1.5 + 0.01);
    EXPECT_GT(longest.to_f64(), 1.5 - 0.01);
    // The ball swung under the top, not off into the floor.
    EXPECT_GT(scene.solver.bodies[0].position.y.to_f64(), 2.4);
}

TEST(LooseBodySolver, SameBitsWithAnyNumberOfThreads) {
    struct Case {
        std::string name;
        std::function<BodyScene()> make;
        int substeps;
    };
    const std::vector<Case> cases{
        {"dropped box", dropped_box, 4 * 100},
        {"hinged bat", hinged_bat, 4 * 100},
        {"roped ball", roped_ball, 4 * 100},
    };
    const int all = tbb::info::default_concurrency();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint64_t> hashes;
        for (const int threads : {1, 2, all}) {
            tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                      static_cast<std::size_t>(threads));
            // Several runs at once, each in its own slot, as runs step in parallel.
            std::vector<std::uint64_t> runs(6);
            tbb::parallel_for(std::size_t{0}, runs.size(), [&](std::size_t r) {
                BodyScene scene = c.make();
                for (int i = 0; i < c.substeps; ++i) scene.substep();
                runs[r] = state_hash(scene.solver);
            });
            hashes.insert(hashes.end(), runs.begin(), runs.end());
        }
        for (const std::uint64_t h : hashes) EXPECT_EQ(h, hashes.front());
    }
}

}  // namespace
}  // namespace game::sim::bodies
