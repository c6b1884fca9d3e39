#include "game/track/node_matrix.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

#include "game/track/placement.hpp"

namespace {

using game::sim::Fixed;
using game::sim::Vec3;
using game::track::NodeMatrix;
using ::gltf::Node;

Node trs(std::array<float, 3> t, std::array<float, 4> r, std::array<float, 3> s) {
    Node node;
    node.translation = t;
    node.rotation = r;
    node.scale = s;
    return node;
}

bool negative_zero(float x) {
    return x == 0.0f && std::signbit(x);
}

TEST(NodeMatrix, ProductOfIdentitiesAndTheSignOfZero) {
    const NodeMatrix id = NodeMatrix::identity();
    EXPECT_EQ(game::track::mat_mul(id, id), id);

    // Row 1 of a is all -1 and b is all +0.0: the four products are -0.0,
    // and a sum started from +0.0 stays +0.0.
    NodeMatrix a;
    a.cols[0] = {0.0f, -1.0f, 0.0f, 0.0f};
    a.cols[1] = {0.0f, -1.0f, 0.0f, 0.0f};
    a.cols[2] = {0.0f, -1.0f, 0.0f, 0.0f};
    a.cols[3] = {0.0f, -1.0f, 0.0f, 0.0f};
    NodeMatrix b;  // every entry +0.0
    const NodeMatrix p = game::track::mat_mul(a, b);
    EXPECT_EQ(p.cols[0][1], 0.0f);
    EXPECT_FALSE(negative_zero(p.cols[0][1]));

    // A product that is not the identity: translate after scaling.
    const NodeMatrix parent = game::track::local_matrix(trs({10, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}));
    const NodeMatrix child = game::track::local_matrix(trs({1, 2, 3}, {0, 0, 0, 1}, {2, 2, 2}));
    const auto placed = game::track::transform_point(game::track::mat_mul(parent, child), {1, 1, 1});
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, (Vec3{Fixed(13.0), Fixed(4.0), Fixed(5.0)}));
}

TEST(NodeMatrix, LocalMatrixIsTranslationRotationScale) {
    // No transform at all is exactly the identity.
    EXPECT_EQ(game::track::local_matrix(Node{}), NodeMatrix::identity());

    // A quarter turn about y maps +x to -z; the scale applies before the turn
    // and the translation after it.
    const float h = 0.70710677f;
    const NodeMatrix m = game::track::local_matrix(trs({5, 6, 7}, {0, h, 0, h}, {2, 3, 4}));
    const auto p = game::track::transform_point(m, {1, 1, 1});
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x.to_f64(), 5.0 + 4.0, 1e-5);
    EXPECT_NEAR(p->y.to_f64(), 6.0 + 3.0, 1e-5);
    EXPECT_NEAR(p->z.to_f64(), 7.0 - 2.0, 1e-5);
    const auto d = game::track::transform_dir(m, {1, 0, 0});
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->z.to_f64(), -2.0, 1e-6);

    // A given matrix is taken as it stands, column after column.
    Node given;
    given.matrix = std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    EXPECT_EQ(game::track::local_matrix(given).cols[3], (std::array<float, 4>{4, 5, 6, 1}));
}

TEST(NodeMatrix, HandednessFollowsTheMirrors) {
    struct Case {
        std::array<float, 3> scale;
        bool mirrored;
    };
    const Case cases[] = {{{1, 1, 1}, false}, {{-1, 1, 1}, true}, {{-1, -1, 1}, false}, {{-1, -1, -1}, true}};
    for (const Case& c : cases) {
        const NodeMatrix m = game::track::local_matrix(trs({0, 0, 0}, {0, 0, 0, 1}, c.scale));
        EXPECT_EQ(game::track::handedness(m) < 0.0f, c.mirrored);
    }
}

TEST(NodeMatrix, PointsTooLargeForSinglePrecisionAreRefused) {
    const NodeMatrix huge = game::track::local_matrix(trs({0, 0, 0}, {0, 0, 0, 1}, {3e38f, 1, 1}));
    const auto p = game::track::transform_point(huge, {10, 0, 0});
    ASSERT_FALSE(p);
    EXPECT_THAT(p.error().message, ::testing::HasSubstr("not a finite number"));
    EXPECT_FALSE(game::track::transform_dir(huge, {10, 0, 0}));
    EXPECT_TRUE(game::track::transform_point(huge, {1, 0, 0}));
}

TEST(Placement, RigidMatricesOnly) {
    const std::string scaled = "a body or joint must have no scale: apply the scale in Blender";
    struct Case {
        const char* what;
        std::array<float, 3> scale;
        bool ok;
    };
    const Case cases[] = {
        {"unit", {1, 1, 1}, true},
        {"within tolerance", {1.0005f, 1.0005f, 1.0005f}, true},
        {"scaled", {1.002f, 1, 1}, false},
        {"mirrored", {-1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto placed =
            game::track::place_of(game::track::local_matrix(trs({1, 2, 3}, {0, 0, 0, 1}, c.scale)));
        ASSERT_EQ(placed.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(placed.error().message, scaled);
        }
    }

    const float h = 0.70710677f;
    const auto turned =
        game::track::place_of(game::track::local_matrix(trs({1, 2, 3}, {0, h, 0, h}, {1, 1, 1})));
    ASSERT_TRUE(turned) << turned.error().message;
    EXPECT_EQ(turned->position, (Vec3{Fixed(1.0), Fixed(2.0), Fixed(3.0)}));
    EXPECT_NEAR(turned->orientation.y.to_f64(), 0.7071067811865476, 1e-6);
    EXPECT_NEAR(turned->orientation.w.to_f64(), 0.7071067811865476, 1e-6);
}

}  // namespace
