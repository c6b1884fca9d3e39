#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/sim/bodies/joints.hpp"
#include "game/tests/sim/bodies/body_scene.hpp"

namespace game::sim::bodies {
namespace {

using testing::BodyScene;
using testing::v;

const JointFrame hinge_on_body{v(0, 0.5, 0), v(0, 0, 1), v(1, 0, 0)};
const JointFrame hinge_in_world{v(0, 1.5, 0), v(0, 0, 1), v(1, 0, 0)};

RopeSpec rope(double stiffness = 0, std::optional<Winch> winch = {}) {
    RopeSpec r;
    r.winch = winch;
    r.stiffness = Fixed(stiffness);
    r.damping = Fixed(1);
    return r;
}

HingeSpec full_hinge() {
    return {Limits{Fixed(-1), Fixed(1)}, Spring{Fixed(50), Fixed(0), Fixed(2)}, Motor{Fixed(1), Fixed(10)},
            Fixed(3)};
}

TEST(JointRows, RowCountsByKind) {
    struct Case {
        std::string name;
        JointSpecKind kind;
        std::uint32_t rows;
    };
    const std::vector<Case> cases{
        {"bare hinge", HingeSpec{}, 5},
        {"fixed joint", FixedJoint{}, 6},
        {"hinge with limits, spring, damping and motor", full_hinge(), 10},
        {"bare slider", SliderSpec{}, 5},
        {"slider with limits, spring and damping",
         SliderSpec{Limits{Fixed(-1), Fixed(1)}, Spring{Fixed(50), Fixed(0), Fixed(2)}, Fixed(3)}, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyScene scene;
        const auto a = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 1, 0));
        const auto b = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 2, 0));
        scene.add_joint(a, b, c.kind, hinge_on_body, {v(0, -0.5, 0), v(0, 0, 1), v(1, 0, 0)});
        build_joint_rows(scene.pieces, scene.solver);
        ASSERT_EQ(scene.solver.packed.size(), 1u);
        EXPECT_EQ(scene.solver.packed[0].count, c.rows);
        EXPECT_EQ(scene.solver.rows.size(), c.rows);
        for (std::uint32_t i = 0; i < c.rows; ++i) EXPECT_EQ(scene.solver.row_slots[i], i);
    }
}

TEST(JointRows, JointToTheWorldMovesItsBodyOnly) {
    BodyScene scene;
    const auto a = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 1, 0));
    scene.add_joint(a, std::nullopt, HingeSpec{}, hinge_on_body, hinge_in_world);
    scene.solver.joints[0].impulses = {Fixed(2), Fixed(0), Fixed(0)};
    build_joint_rows(scene.pieces, scene.solver);
    ASSERT_EQ(scene.solver.rows.size(), 5u);
    for (const solver::Row& row : scene.solver.rows) {
        for (std::uint64_t t = 0; t < row.n; ++t) EXPECT_EQ(row.terms[t].index, 0u);
    }
    // Anchors coincide: no point error. The carried impulse of the first
    // point row (along x) is applied at once.
    EXPECT_EQ(scene.solver.rows[0].error, Fixed(0));
    EXPECT_EQ(scene.solver.rows[0].impulse, Fixed(2));
    EXPECT_EQ(scene.solver.bodies[0].velocity.x, Fixed(0.2));
    // A hinge to the track makes its body a spinning body about the anchor.
    ASSERT_EQ(scene.solver.spinning.size(), 1u);
    EXPECT_EQ(scene.solver.spinning[0].pivot, v(0, 1.5, 0));
}

TEST(JointRows, RopesAndWinches) {
    struct Case {
        std::string name;
        RopeSpec rope;
        double length;  // the rope's length now; its ends are 2 m apart
        bool row;
        bool speculative;
        double error;
        double hi;
    };
    const Winch paying_out{Fixed(0.5), Fixed(1), Fixed(3), Fixed(800)};
    const double unbounded = 2147483648.0;
    const std::vector<Case> cases{
        {"rigid and slack: kept, closing its slack", rope(), 3, true, true, 1, unbounded},
        {"rigid and taut", rope(), 2, true, true, 0, unbounded},
        {"elastic and slack: none", rope(100), 3, false, false, 0, 0},
        {"elastic and taut: a spring", rope(100), 1.5, true, false, -0.5, unbounded},
        {"winch paying out", rope(0, paying_out), 2, true, false, 0.5, 1},
        {"winch at its longest: a capped rope", rope(0, Winch{Fixed(0.5), Fixed(1), Fixed(2), Fixed(800)}), 2,
         true, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodyScene scene;
        const auto a = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 1, 0));
        scene.add_joint(a, std::nullopt, c.rope, {v(0, 0.5, 0), v(0, 1, 0), v(1, 0, 0)},
                        {v(0, 3.5, 0), v(0, 1, 0), v(1, 0, 0)}, Fixed(c.length));
        build_joint_rows(scene.pieces, scene.solver);
        ASSERT_EQ(scene.solver.rows.size(), c.row ? 1u : 0u);
        if (!c.row) continue;
        const solver::Row& r = scene.solver.rows[0];
        EXPECT_EQ(r.speculative, c.speculative);
        EXPECT_EQ(r.error.to_f64(), c.error);
        EXPECT_EQ(r.lo, Fixed(0));
        EXPECT_EQ(r.hi.to_f64(), c.hi);
    }
}

TEST(JointRows, RopeWithEndsTogetherHasNoRowAndCarriesNothing) {
    BodyScene scene;
    const auto a = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 1, 0));
    scene.add_joint(a, std::nullopt, rope(), {v(0, 0.5, 0), v(0, 1, 0), v(1, 0, 0)},
                    {v(0, 1.5, 0), v(0, 1, 0), v(1, 0, 0)}, Fixed(1));
    scene.solver.joints[0].impulses[0] = Fixed(5);
    build_joint_rows(scene.pieces, scene.solver);
    EXPECT_TRUE(scene.solver.rows.empty());
    EXPECT_EQ(scene.solver.bodies[0].velocity, Vec3{});
    Dynamics d = scene.dynamics();
    end_substep(d);
    EXPECT_EQ(scene.solver.joints[0].impulses[0], Fixed(0));
}

TEST(JointRows, LoadCountsOnlyThePointRows) {
    BodyScene scene;
    const auto a = scene.add_box(v(0.5, 0.5, 0.5), Fixed(10), v(0, 1, 0));
    scene.add_joint(a, std::nullopt, full_hinge(), hinge_on_body, hinge_in_world);
    build_joint_rows(scene.pieces, scene.solver);
    std::vector<solver::Row>& rows = scene.solver.rows;
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i].impulse = Fixed(i < 2 ? 3.0 : (i == 2 ? 0.0 : 100.0));
    rows[1].impulse = Fixed(4);
    Dynamics d = scene.dynamics();
    end_substep(d);
    EXPECT_EQ(scene.solver.joints[0].load, Fixed(5));
    EXPECT_EQ(scene.solver.joints[0].impulses[9], Fixed(100));
}

}  // namespace
}  // namespace game::sim::bodies
