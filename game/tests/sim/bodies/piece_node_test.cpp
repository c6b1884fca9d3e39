#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/sim/bodies/piece_node.hpp"

namespace game::sim::bodies {
namespace {

using nlohmann::json;

const track::Placement here{{}, Quat::identity()};

PieceNode crate_piece() {
    return PieceNode::read("phys_piece_crates", json{{"piece_kind", "crates"}}).value();
}

json box_body(json size) {
    return json{
        {"body_shape", "box"}, {"body_size", std::move(size)}, {"body_mass", 10}, {"body_material", "wood"}};
}

// The first problem with a child, or "" when it was added.
std::string child_problem(const std::string& name, const json& extras) {
    PieceNode piece = crate_piece();
    const auto added = piece.child(name, extras, here);
    if (added) {
        EXPECT_EQ(piece.bodies.size() + piece.joints.size(), 1u);
        return "";
    }
    EXPECT_TRUE(piece.bodies.empty() && piece.joints.empty()) << "a refused child was kept";
    return added.error().message;
}

TEST(PieceNodes, PieceKeys) {
    const auto lift = PieceNode::read("lift", json{{"piece_kind", "door"}, {"piece_release_secs", 1.005}});
    ASSERT_TRUE(lift);
    EXPECT_EQ(lift->kind, "door");
    EXPECT_EQ(lift->release, 201u);
    EXPECT_EQ(lift->delay, 0u);
    EXPECT_FALSE(PieceNode::read("p", json{{"piece_kind", "x"}, {"piece_release_secs", "1"}})->release);
    EXPECT_TRUE(PieceNode::read("p", json{{"piece_kind", "x"}, {"piece_body_trigger", ""}}));
    EXPECT_TRUE(PieceNode::read("p", json{{"piece_kind", "x"}, {"piece_body_trigger", 3}}));

    struct Case {
        json extras;
        std::string message;
    };
    const std::vector<Case> refused{
        {json::object(), "'p': a piece needs `piece_kind`, what it is"},
        {json{{"piece_kind", ""}}, "'p': a piece needs `piece_kind`, what it is"},
        {json{{"piece_kind", "x"}, {"piece_release_secs", 1.0026}},
         "'p': `piece_release_secs` must be a whole number of 200 Hz ticks, got 1.0026"},
        {json{{"piece_kind", "x"}, {"piece_trigger", false}},
         "'p': `piece_trigger` (let go as the car crosses a box) is gone, every piece runs on the race's "
         "clock: "
         "build the map again"},
        {json{{"piece_kind", "x"}, {"piece_body_trigger", "box"}},
         "'p': a piece let go by a body coming into a box was frozen until then, and a piece is now let go "
         "by a "
         "holder that opens on the race clock (`mover_holder`, Quorin, 2026-10-11). Build the map again"},
        // A release time that never comes, saturated, once overflowed the
        // release sum of every run (and, for a held piece, the holder's
        // opening tick at load) as soon as a delay was added.
        {json{{"piece_kind", "x"}, {"piece_release_secs", 1e300}, {"piece_release_delay_secs", 1}},
         "'p': `piece_release_secs` must be at most 1000000000000 s, got 1" + std::string(300, '0')},
    };
    for (const Case& c : refused) {
        const auto got = PieceNode::read("p", c.extras);
        ASSERT_FALSE(got) << c.extras.dump();
        EXPECT_EQ(got.error().message, c.message);
    }
}

TEST(PieceNodes, BodyShapesAndSizes) {
    struct Case {
        json extras;
        BodyShape shape;
        std::array<double, 4> dims;
        std::uint32_t sides;
    };
    const std::vector<Case> cases{
        {box_body({2, 3, 4}), BodyShape::Box, {1, 2, 1.5, 0}, 0},
        {box_body({"x", 2, 3, 4}), BodyShape::Box, {1, 2, 1.5, 0}, 0},
        {{{"body_shape", "cylinder"},
          {"body_size", {1, 3}},
          {"body_sides", 12},
          {"body_mass", 1},
          {"body_material", "metal"}},
         BodyShape::Cylinder,
         {0.5, 1.5, 0, 0},
         12},
        {{{"body_shape", "sphere"}, {"body_size", {0.5}}, {"body_mass", 1}, {"body_material", "rubber"}},
         BodyShape::Sphere,
         {0.25, 0, 0, 0},
         0},
        // The bat's length is not halved; its sides are truncated.
        {{{"body_shape", "bat"},
          {"body_size", {1, 0.5, 2, 0.25}},
          {"body_sides", 7.9},
          {"body_mass", 1},
          {"body_material", "iron"}},
         BodyShape::Bat,
         {0.5, 0.25, 2, 0.125},
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extras.dump());
        PieceNode piece = crate_piece();
        ASSERT_TRUE(piece.child("phys_body_a", c.extras, here));
        const BodyNode& b = piece.bodies.at(0);
        EXPECT_EQ(b.shape, c.shape);
        EXPECT_EQ(b.sides, c.sides);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(b.dims[i].to_f64(), c.dims[i]);
    }
}

TEST(PieceNodes, BodyKeys) {
    PieceNode piece = crate_piece();
    json extras = box_body({1, 1, 1});
    extras["body_index"] = 2.0;
    extras["body_mass"] = 0.1;
    ASSERT_TRUE(piece.child("PHYS_BODY_Lid", extras, here));
    const BodyNode& lid = piece.bodies.at(0);
    EXPECT_EQ(lid.name, "PHYS_BODY_Lid");
    EXPECT_EQ(lid.index, 2u);
    EXPECT_EQ(lid.material, Material::Wood);
    EXPECT_EQ(lid.mass.to_f64(), static_cast<double>(0.1f));

    extras["body_index"] = "2";
    ASSERT_TRUE(piece.child("phys_body_b", extras, here));
    EXPECT_FALSE(piece.bodies.at(1).index);
}

TEST(PieceNodes, BodyProblems) {
    const auto with = [](json extras, const char* key, json value) {
        extras[key] = std::move(value);
        return extras;
    };
    const json box = box_body({1, 1, 1});
    json no_size = box;
    no_size.erase("body_size");
    struct Case {
        json extras;
        std::string message;
    };
    const std::vector<Case> cases{
        {json::object(), "'phys_body_a': a body needs `body_shape`"},
        {with(box, "body_shape", "cone"),
         "'phys_body_a': `body_shape` cone is none of box, cylinder, sphere, bat"},
        {box_body({2, 3}), "'phys_body_a': `body_size` must be 3 numbers, got [2,3]"},
        {with(box, "body_size", nullptr), "'phys_body_a': `body_size` must be 3 numbers, got null"},
        {no_size, "'phys_body_a': a box needs `body_size`, [x, y, z]"},
        {with(with(box, "body_shape", "bat"), "body_size", {1, 1, 1, 1}),
         "'phys_body_a': a bat needs `body_sides`, an even 6 to 32"},
        {with(box, "body_shape", "cylinder"), "'phys_body_a': `body_size` must be 2 numbers, got [1,1,1]"},
        {with(box, "body_mass", 0), "'phys_body_a': `body_mass` must be above zero, got 0"},
        {with(box, "body_material", "Metal"),
         "'phys_body_a': `body_material` Metal is none of cardboard, foam, wood, metal, stone, rubber, "
         "plastic, "
         "ice, rubber_foam, iron"},
        {with(box, "body_index", 2.5), "'phys_body_a': `body_index` must be a whole number, got 2.5"},
        {with(box, "body_index", -1), "'phys_body_a': `body_index` must be a whole number, got -1"},
        // Beyond single precision these once stopped the program.
        {box_body({1e39, 1, 1}),
         "'phys_body_a': `body_size` must lie within the single-precision range, got 1" +
             std::string(39, '0')},
        {with(box, "body_mass", 1e39),
         "'phys_body_a': `body_mass` must lie within the single-precision range, got 1" +
             std::string(39, '0')},
        {box, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extras.dump());
        EXPECT_EQ(child_problem("phys_body_a", c.extras), c.message);
    }
    EXPECT_EQ(child_problem("lamp", box),
              "'lamp' is under piece 'phys_piece_crates', which holds only `phys_body_` "
              "and `phys_joint_` nodes");
}

TEST(PieceNodes, JointKeys) {
    PieceNode piece = crate_piece();
    ASSERT_TRUE(piece.child("phys_joint_rope",
                            {{"joint_a", "lid"},
                             {"joint_b", ""},
                             {"joint_kind", "rope"},
                             {"rope_end", {1, 2, 3}},
                             {"rope_links", 3},
                             {"rope_look", "chain"},
                             {"rope_link_mass", 0.5},
                             {"rope_thickness", 0.02},
                             {"breaks_hit", 100}},
                            here));
    const JointNode& rope = piece.joints.at(0);
    EXPECT_EQ(rope.a, "lid");
    EXPECT_FALSE(rope.b);
    EXPECT_EQ(rope.breaks_hit->to_f64(), 100.0);
    const auto& r = std::get<RopeNode>(rope.kind);
    EXPECT_EQ(r.end, (Vec3{Fixed(1.0), Fixed(3.0), Fixed(-2.0)}));
    EXPECT_FALSE(r.length);
    EXPECT_EQ(r.links->count, 3u);
    EXPECT_EQ(r.links->look, RopeLook::Chain);

    ASSERT_TRUE(piece.child("phys_joint_door",
                            {{"joint_a", "door"},
                             {"joint_kind", "hinge"},
                             {"hinge_limits", {-90, 90}},
                             {"hinge_rest", 30},
                             {"hinge_motor_speed", 180},
                             {"hinge_motor_torque", 5}},
                            here));
    const auto& h = std::get<HingeSpec>(piece.joints.at(1).kind);
    EXPECT_EQ(h.limits->least.to_f64(), static_cast<double>(static_cast<float>(-90 * 0.017453292519943295)));
    EXPECT_FALSE(h.spring) << "a rest angle without a stiffness is no spring";
    EXPECT_EQ(h.motor->speed.to_f64(), static_cast<double>(static_cast<float>(180 * 0.017453292519943295)));
}

TEST(PieceNodes, JointProblems) {
    const json rope{{"joint_a", "lid"}, {"joint_kind", "rope"}, {"rope_end", {0, 0, 0}}};
    const auto with = [](json extras, const char* key, json value) {
        extras[key] = std::move(value);
        return extras;
    };
    struct Case {
        json extras;
        std::string message;
    };
    const std::vector<Case> cases{
        {json{{"joint_kind", "fixed"}}, "'phys_joint_j': a joint needs `joint_a`, the body it holds"},
        {json{{"joint_a", "lid"}}, "'phys_joint_j': a joint needs `joint_kind`"},
        {json{{"joint_a", "lid"}, {"joint_kind", "ball"}},
         "'phys_joint_j': `joint_kind` ball is not a joint yet: hinge, rope, fixed, slider"},
        {json{{"joint_a", "lid"}, {"joint_kind", "hinge"}, {"hinge_motor_speed", 10}},
         "'phys_joint_j': a motor needs both `hinge_motor_speed` and `hinge_motor_torque`"},
        {json{{"joint_a", "lid"}, {"joint_kind", "rope"}},
         "'phys_joint_j': a rope needs `rope_end`, its other end"},
        {with(rope, "rope_links", 0), "'phys_joint_j': `rope_links` must be a whole number from 1, got 0"},
        {with(with(with(rope, "rope_links", 3), "rope_link_mass", 1), "rope_thickness", 0.1),
         "'phys_joint_j': a rope with links needs `rope_look`, rope or chain"},
        {with(with(with(with(rope, "rope_links", 3), "rope_link_mass", 1), "rope_thickness", 0.1),
              "rope_look", "cable"),
         "'phys_joint_j': `rope_look` cable is neither rope nor chain"},
        {with(rope, "rope_stiffness", -1), "'phys_joint_j': `rope_stiffness` cannot be -1"},
        {json{{"joint_a", "lid"}, {"joint_kind", "slider"}, {"slider_damping", -2}},
         "'phys_joint_j': `slider_damping` cannot be -2"},
        {json{{"joint_a", "lid"}, {"joint_kind", "hinge"}, {"hinge_stiffness", 1e300}},
         "'phys_joint_j': `hinge_stiffness` must lie within the single-precision range, got 1" +
             std::string(300, '0')},
        {json{{"joint_a", "lid"}, {"joint_kind", "fixed"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extras.dump());
        EXPECT_EQ(child_problem("phys_joint_j", c.extras), c.message);
    }
}

}  // namespace
}  // namespace game::sim::bodies
