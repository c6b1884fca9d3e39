#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "game/sim/bodies/assemble.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::bodies {
namespace {

using nlohmann::json;

using game::tests::f;

track::Placement placed_at(double x, double y, double z, Quat q = Quat::identity()) {
    return {{f(x), f(y), f(z)}, q};
}

// A quarter turn about the vertical.
const Quat quarter_about_y{f(0), f(std::sqrt(0.5)), f(0), f(std::sqrt(0.5))};

json box(json size, double mass = 10) {
    return {{"body_shape", "box"},
            {"body_size", std::move(size)},
            {"body_mass", mass},
            {"body_material", "stone"}};
}

json with(json extras, const char* key, json value) {
    extras[key] = std::move(value);
    return extras;
}

struct Child {
    std::string name;
    json extras;
    track::Placement placement = placed_at(0, 0, 0);
};

PieceNode piece(const std::string& name, const std::vector<Child>& children,
                json extras = {{"piece_kind", "x"}}) {
    PieceNode p = PieceNode::read(name, extras).value();
    for (const Child& c : children) {
        const auto added = p.child(c.name, c.extras, c.placement);
        EXPECT_TRUE(added) << added.error().message;
    }
    return p;
}

// The problem assembling one piece gives, or "" when it assembles.
std::string problem(const std::vector<Child>& children) {
    const auto got = file::assemble({piece("phys_piece_p", children)});
    return got ? "" : got.error().message;
}

TEST(PieceAssembly, ShapeAndMassLimits) {
    const json cylinder{{"body_shape", "cylinder"},
                        {"body_size", {0.2, 1}},
                        {"body_sides", 6},
                        {"body_mass", 1},
                        {"body_material", "metal"}};
    const json bat{{"body_shape", "bat"},
                   {"body_size", {1, 0.5, 0.26, 0.2}},
                   {"body_sides", 8},
                   {"body_mass", 1},
                   {"body_material", "wood"}};
    struct Case {
        json body;
        std::string message;
    };
    const std::vector<Case> cases{
        {box({1, 1, 0.03}),
         "body 'phys_body_a': a box must be at least 0.040000 m on every side, not Vec3 { x: "
         "1.000000, y: 0.030000, z: 1.000000 }"},
        // 0.04 in single precision is just below 0.04, so its half is below
        // the limit.
        {box({0.04, 0.04, 0.04}),
         "body 'phys_body_a': a box must be at least 0.040000 m on every side, not Vec3 { "
         "x: 0.040000, y: 0.040000, z: 0.040000 }"},
        {box({0.0401, 0.0401, 0.0401}), ""},
        {with(cylinder, "body_sides", 5), "body 'phys_body_a': a cylinder has 6 to 32 sides, not 5"},
        {with(cylinder, "body_size", {0.04, 1}),
         "body 'phys_body_a': a cylinder needs a radius and a half length of at least 0.020000 m"},
        {cylinder, ""},
        // The fan triangles beside corner 0 of each 32-sided end this small
        // are slivers too thin to collide.
        {with(cylinder, "body_sides", 32),
         "body 'phys_body_a': its cylinder 0.20 m across, 1.00 m long, 32 sides has 8 degenerate faces"},
        {with(bat, "body_size", {1, 0.5, 0.25, 0.2}),
         "body 'phys_body_a': a bat's end circles must stand further apart than their radii differ, not "
         "0.250000 m apart for radii 0.500000 and 0.250000"},
        {bat, ""},
        // The single-precision tip radius 0.30000001192092896 makes the radii
        // differ by less than the length.
        {with(bat, "body_size", {1, 0.6, 0.2, 0.2}), ""},
        {with(bat, "body_sides", 7), "body 'phys_body_a': a bat's ends have an even 6 to 32 sides, not 7"},
        {with(bat, "body_size", {1, 0.5, 1, 0.03}),
         "body 'phys_body_a': a bat needs end radii and a half height of at least 0.020000 m, not 0.500000, "
         "0.250000 and 0.015000"},
        {with(box({1, 1, 1}), "body_mass", 0.1), ""},
        {with(box({1, 1, 1}), "body_mass", 100000), ""},
        {with(box({1, 1, 1}), "body_mass", 100001),
         "body 'phys_body_a': a mass of 100001.000000 kg is not one a body can have (0.1 to 100000)"},
        {{{"body_shape", "sphere"}, {"body_size", {0.03}}, {"body_mass", 1}, {"body_material", "foam"}},
         "body 'phys_body_a': a sphere needs a radius of at least 0.020000 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(problem({{"phys_body_a", c.body}}), c.message);
    }
}

TEST(PieceAssembly, HugeBodiesAreRefusedBeforeTheirWorldGrows) {
    // Cut to 24 m triangles, a 100 km box would fill memory: its size alone
    // refuses it as the node is read.
    PieceNode p = PieceNode::read("phys_piece_p", {{"piece_kind", "x"}}).value();
    const auto added = p.child("phys_body_a", box({100000, 1, 1}), placed_at(0, 0, 0));
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().message,
              "'phys_body_a': `body_size` 100000 is past the 250 m a body may measure");
    EXPECT_EQ(problem({{"phys_body_a", box({200, 200, 200})}}), "");
}

TEST(PieceAssembly, BodyOrder) {
    const auto numbered = [](std::vector<std::pair<std::string, json>> bodies) {
        std::vector<Child> children;
        for (auto& [name, index] : bodies)
            children.push_back({name, with(box({1, 1, 1}), "body_index", index)});
        return children;
    };
    EXPECT_EQ(problem(numbered({{"phys_body_a", 5}, {"phys_body_b", 7}, {"phys_body_c", 6}})), "");
    EXPECT_EQ(
        problem(numbered({{"phys_body_a", 0}, {"phys_body_b", 1}, {"phys_body_c", 1}})),
        "piece 'phys_piece_p': its bodies' numbers must run on with no gap or repeat, and 'phys_body_c' is "
        "number 1 where 2 comes next");
    EXPECT_EQ(
        problem(numbered({{"phys_body_a", 0}, {"phys_body_b", 2}})),
        "piece 'phys_piece_p': its bodies' numbers must run on with no gap or repeat, and 'phys_body_b' is "
        "number 2 where 1 comes next");
    EXPECT_EQ(
        problem(numbered({{"phys_body_a", 1.8446744073709552e19}, {"phys_body_b", 1.8446744073709552e19}})),
        "piece 'phys_piece_p': its bodies' numbers must run on with no gap or repeat, and 'phys_body_b' is "
        "number 18446744073709551615 where 18446744073709551616 comes next");
    EXPECT_EQ(
        problem({{"phys_body_a", with(box({1, 1, 1}), "body_index", 0)},
                 {"phys_body_b", box({1, 1, 1})},
                 {"phys_body_c", with(box({1, 1, 1}), "body_index", 1)},
                 {"phys_body_d", box({1, 1, 1})}}),
        "piece 'phys_piece_p': some bodies carry `body_index` and these do not: phys_body_b, phys_body_d");
    EXPECT_EQ(problem({}), "piece 'phys_piece_p' has no `phys_body_` node");

    // Numbered bodies go in number order, others keep the order read.
    const Pieces sorted =
        file::assemble({piece("p", numbered({{"phys_body_b", 3}, {"phys_body_a", 2}})),
                        piece("q", {{"phys_body_z", box({1, 1, 1})}, {"phys_body_y", box({1, 1, 1})}})})
            .value();
    ASSERT_EQ(sorted.bodies.size(), 4u);
    EXPECT_EQ(*sorted.bodies[0].name, "phys_body_a");
    EXPECT_EQ(*sorted.bodies[2].name, "phys_body_z");
    EXPECT_EQ(sorted.bodies[3].piece, 1u);
    EXPECT_EQ(sorted.pieces[1].bodies, (Range{2, 4}));
}

TEST(PieceAssembly, BodyRecords) {
    const json ball{
        {"body_shape", "sphere"}, {"body_size", {1}}, {"body_mass", 2}, {"body_material", "rubber"}};
    const Pieces p =
        file::assemble(
            {piece("p", {{"phys_body_crate", box({2, 3, 4}, 6), placed_at(1, 2, 3)}, {"phys_body_ball", ball}},
                   {{"piece_kind", "junk"}, {"piece_release_secs", 2}})})
            .value();
    const BodySpec& crate = p.bodies.at(0);
    EXPECT_EQ(crate.position, (Vec3{f(1), f(2), f(3)}));
    EXPECT_EQ(crate.inv_mass.to_f64(), 1.0 / 6.0);
    // Half extents (1, 2, 1.5): Ix = (4 + 2.25)·2, Iy = (2.25 + 1)·2, Iz = (1 + 4)·2.
    EXPECT_EQ(crate.inv_inertia, (Vec3{f(1) / f(12.5), f(1) / f(6.5), f(1) / f(10)}));
    // Stone bodies collide as concrete.
    ASSERT_FALSE(crate.world->triangles.empty());
    EXPECT_EQ(crate.world->triangles[0].surface, track::SurfaceKind::Concrete);
    EXPECT_EQ(crate.world->triangles.size(), 12u);

    const auto& floats = p.features.floats;
    ASSERT_EQ(floats.size(), 2u);
    EXPECT_NEAR(floats[0].volume.to_f64(), 24.0, 1e-12);
    EXPECT_NEAR(floats[0].area.to_f64(), 52.0 / 4.0, 1e-12);
    EXPECT_EQ(floats[0].scale.to_f64(), 1.0);
    // A sphere floats as the true sphere, not as its polytope.
    EXPECT_EQ(floats[1].volume, ((f(0.5) * f(4.1887902047863905)) * f(0.5)) * f(0.5));
    EXPECT_EQ(floats[1].area, (f(3.141592653589793) * f(0.5)) * f(0.5));

    const PieceSpec& junk = p.pieces.at(0);
    EXPECT_EQ(*junk.kind, "junk");
    EXPECT_EQ(junk.release, (Release{400, 0}));
    EXPECT_FALSE(junk.held);
}

Child joint(const std::string& name, json extras, track::Placement placement = placed_at(0, 0, 0)) {
    return {name, std::move(extras), placement};
}

TEST(PieceAssembly, JointFrames) {
    const Pieces p =
        file::assemble(
            {piece("p", {{"phys_body_a", box({1, 1, 1})},
                         {"phys_body_b", box({1, 1, 1}), placed_at(1, 0, 0, quarter_about_y)},
                         joint("phys_joint_world", {{"joint_a", "phys_body_a"}, {"joint_kind", "fixed"}},
                               placed_at(1, 2, 3)),
                         joint("phys_joint_turned", {{"joint_a", "phys_body_a"}, {"joint_kind", "fixed"}},
                               placed_at(0, 0, 0, quarter_about_y)),
                         joint("phys_joint_b",
                               {{"joint_a", "phys_body_b"}, {"joint_kind", "rope"}, {"rope_end", {1, -3, 6}}},
                               placed_at(1, 2, 3))})})
            .value();
    const Vec3 x{f(1), f(0), f(0)};
    const Vec3 z{f(0), f(0), f(1)};
    const auto near = [](const Vec3& a, const Vec3& b) {
        return std::abs((a - b).length().to_f64()) < 1e-12;
    };
    const JointSpec& world = p.joints.at(0);
    EXPECT_EQ(world.first, (JointFrame{{f(1), f(2), f(3)}, x, z}));
    EXPECT_EQ(world.second, world.first);

    const JointSpec& turned = p.joints.at(1);
    EXPECT_TRUE(near(turned.first.axis, {f(0), f(0), f(-1)}));
    EXPECT_TRUE(near(turned.first.zero, x));

    const JointSpec& rope = p.joints.at(2);
    EXPECT_TRUE(near(rope.first.anchor, {f(-3), f(2), f(0)}));
    EXPECT_TRUE(near(rope.first.axis, z));
    EXPECT_TRUE(near(rope.first.zero, {f(-1), f(0), f(0)}));
    // The rope's far end (1, 6, 3) is 5 m from its node at (1, 2, 3).
    EXPECT_EQ(std::get<RopeSpec>(rope.kind).length.to_f64(), 4.0);
    EXPECT_TRUE(near(rope.second.anchor, {f(1), f(6), f(3)}));

    EXPECT_TRUE(p.bodies[0].jointed);
    EXPECT_TRUE(p.bodies[1].jointed);
}

TEST(PieceAssembly, JointProblems) {
    const json hinge{{"joint_a", "phys_body_a"}, {"joint_kind", "hinge"}};
    const json rope{{"joint_a", "phys_body_a"}, {"joint_kind", "rope"}, {"rope_end", {0, 0, 5}}};
    const json links =
        with(with(with(with(rope, "rope_links", 64), "rope_look", "rope"), "rope_link_mass", 1),
             "rope_thickness", 0.1);
    struct Case {
        json joint;
        std::string message;
    };
    const std::string wrapped = "joint 'phys_joint_j' of piece 'phys_piece_p': ";
    const std::vector<Case> cases{
        {with(hinge, "joint_a", "PHYS_BODY_A"),
         "joint 'phys_joint_j': `joint_a` PHYS_BODY_A is no body of piece "
         "'phys_piece_p'"},
        {with(hinge, "joint_b", "phys_body_c"),
         "joint 'phys_joint_j': `joint_b` phys_body_c is no body of piece "
         "'phys_piece_p'"},
        {with(hinge, "joint_b", "phys_body_a"), wrapped + "it joins a body to itself"},
        {with(hinge, "breaks_tire_above", 0), ""},
        {with(hinge, "breaks_hit", 0), wrapped + "it breaks only past limits above zero"},
        {with(hinge, "hinge_limits", {-180, 180}),
         wrapped +
             "a hinge's limits run from the least angle to the greatest, within half a turn either side"},
        {with(hinge, "hinge_limits", {-179.99, 179.99}), ""},
        {with(with(hinge, "hinge_motor_speed", 1), "hinge_motor_torque", 0),
         wrapped + "a motor needs a torque above zero"},
        {with(hinge, "hinge_damping", -1), wrapped + "a hinge's damping cannot be below zero"},
        {with(rope, "rope_length", 0),
         wrapped + "a rope needs a length above zero, and no stiffness or damping below zero"},
        {with(with(rope, "winch_speed", 1), "winch_longest", 10),
         wrapped +
             "a winch runs between a shortest and a longest length with the rope's own between them, and "
             "pulls with a force above zero"},
        {links, ""},
        {with(links, "rope_links", 65), wrapped + "a rope's links number 1 to 64, each with a mass and a "
                                                  "thickness above zero and no drag below zero"},
        {{{"joint_a", "phys_body_a"}, {"joint_kind", "slider"}, {"slider_limits", {1, 1}}},
         wrapped + "a slider's limits run from the least travel to the greatest"},
        {{{"joint_a", "phys_body_a"}, {"joint_kind", "slider"}, {"slider_stiffness", 1}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.joint.dump());
        EXPECT_EQ(problem({{"phys_body_a", box({1, 1, 1})}, joint("phys_joint_j", c.joint)}), c.message);
    }
}

TEST(PieceAssembly, FirstProblemInFileOrder) {
    // A later piece's body problem comes before nothing of an earlier, sound
    // piece; within a piece the order problem comes before a body problem.
    const auto got = file::assemble({piece("one", {{"phys_body_a", box({1, 1, 1})}}),
                                     piece("two", {{"phys_body_b", box({1, 1, 0.01})},
                                                   {"phys_body_c", with(box({1, 1, 1}), "body_index", 0)}})});
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message,
              "piece 'two': some bodies carry `body_index` and these do not: phys_body_b");
}

}  // namespace
}  // namespace game::sim::bodies
