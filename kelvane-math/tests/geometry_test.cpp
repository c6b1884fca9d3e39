#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/tests/reflect/helpers.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-math/aabb.hpp"
#include "kelvane-math/frustum.hpp"
#include "kelvane-math/triangle.hpp"

namespace {

using kelvane_core::reflect::Ref;
using kelvane_math::AxisAlignedBoundingBox;
using kelvane_math::Frustum;
using kelvane_math::Plane;
using kelvane_math::TriangleDefinition;

void expect_vec(glm::vec3 got, glm::vec3 expected) {
    EXPECT_FLOAT_EQ(got.x, expected.x);
    EXPECT_FLOAT_EQ(got.y, expected.y);
    EXPECT_FLOAT_EQ(got.z, expected.z);
}

TEST(BoundingBox, StartsEmptyAndGrowsByPointsAndBoxes) {
    AxisAlignedBoundingBox box;
    EXPECT_EQ(box.min, glm::vec3(3.4028235e38f));
    EXPECT_EQ(box.max, glm::vec3(-3.4028235e38f));
    box.add_box(AxisAlignedBoundingBox{});
    EXPECT_EQ(box, AxisAlignedBoundingBox{});
    box.add_point({1, -2, 3});
    EXPECT_EQ(box, AxisAlignedBoundingBox::from_min_max({1, -2, 3}, {1, -2, 3}));
    box.add_point({-1, 5, 3});
    box.add_box(AxisAlignedBoundingBox::from_min_max({0, 0, -7}, {0.5f, 9, 0}));
    EXPECT_EQ(box, AxisAlignedBoundingBox::from_min_max({-1, -2, -7}, {1, 9, 3}));
}

TEST(BoundingBox, TransformGivesTheBoxAroundTheMovedBox) {
    // A quarter turn about z (x goes to y, y to -x), then a move by (10, 0, -1).
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(0, 1, 0, 0);
    m[1] = glm::vec4(-1, 0, 0, 0);
    m[3] = glm::vec4(10, 0, -1, 1);
    const auto moved = AxisAlignedBoundingBox::from_min_max({0, 0, 0}, {1, 2, 3}).transform(m);
    EXPECT_EQ(moved, AxisAlignedBoundingBox::from_min_max({8, 0, -1}, {10, 1, 2}));
    glm::mat4 scale(1.0f);
    scale[1][1] = -2.0f;
    EXPECT_EQ(AxisAlignedBoundingBox::from_min_max({0, 1, 0}, {1, 2, 1}).transform(scale),
              AxisAlignedBoundingBox::from_min_max({0, -4, 0}, {1, -2, 1}));
}

TEST(PlaneTest, NormalisesAndRefusesAZeroNormal) {
    const auto plane = Plane::from_abcd(0, 3, 4, 10);
    ASSERT_TRUE(plane.has_value());
    expect_vec(plane->normal, {0, 0.6f, 0.8f});
    EXPECT_FLOAT_EQ(plane->d, 2.0f);
    EXPECT_FALSE(Plane::from_abcd(0, 0, 0, 1).has_value());
    EXPECT_TRUE(Plane::from_abcd(NAN, 0, 0, 1).has_value());
}

TEST(FrustumTest, IdentityMatrixGivesTheUnitCube) {
    const auto frustum = Frustum::from_view_projection_matrix(glm::mat4(1.0f));
    ASSERT_TRUE(frustum.has_value());
    const glm::vec4 expected[] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                                  {0, 1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(glm::vec4(frustum->planes[i].normal, frustum->planes[i].d), expected[i]) << i;
    }
    const glm::vec3 corners[] = {{-1, 1, 1},  {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},
                                 {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}};
    for (int i = 0; i < 8; ++i) expect_vec(frustum->corners[i], corners[i]);
}

TEST(FrustumTest, ZeroPlaneGivesNoneAndParallelPlanesDoNotFail) {
    glm::mat4 m(1.0f);
    for (int c = 0; c < 4; ++c) m[c][3] = m[c][0];  // row 3 equals row 0
    EXPECT_FALSE(Frustum::from_view_projection_matrix(m).has_value());

    const Plane a{{1, 0, 0}, 1};
    const Plane b{{1, 0, 0}, 2};
    const Plane c{{1, 0, 0}, 3};
    const glm::vec3 p = a.intersection_point(b, c);
    EXPECT_FALSE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

TEST(FrustumTest, BoxTestByTable) {
    const Frustum frustum = *Frustum::from_view_projection_matrix(glm::mat4(1.0f));
    struct Case {
        glm::vec3 min, max;
        bool visible;
    };
    const Case cases[] = {
        {{-3, -3, -3}, {-2, -2, -2}, false},
        {{-3, -1, -1}, {-1, 1, 1}, true},  // behind the left plane, but holds corner 0
        {{-10, -10, -10}, {10, 10, 10}, true},
        {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
        {{0, 0, 2}, {1, 1, 3}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(frustum.is_intersects_aabb(AxisAlignedBoundingBox::from_min_max(c.min, c.max)), c.visible)
            << c.min.x << " " << c.max.x;
    }
}

TEST(FrustumTest, DefaultIsThePerspectiveFallback) {
    const glm::mat4 m = Frustum::default_projection();
    EXPECT_EQ(m[0][0], 1.0f);
    EXPECT_EQ(m[1][1], 1.0f);
    EXPECT_EQ(m[2][3], -1.0f);  // row 3, column 2
    EXPECT_FLOAT_EQ(m[3][2], 2.0f * 1024.0f * 0.01f / (0.01f - 1024.0f));
    const Frustum frustum;
    // Looking down -z: a box in front is seen, one behind the camera is not.
    EXPECT_TRUE(frustum.is_intersects_aabb(AxisAlignedBoundingBox::from_min_max({-1, -1, -6}, {1, 1, -4})));
    EXPECT_FALSE(frustum.is_intersects_aabb(AxisAlignedBoundingBox::from_min_max({-1, -1, 4}, {1, 1, 6})));
    expect_vec(frustum.corners[4], {-0.01f, 0.01f, -0.01f});
}

TEST(TriangleDefinitionTest, SavesAsABCAndReflectsAsAnArray) {
    TriangleDefinition triangle{{0, 1, 2}};
    EXPECT_EQ(Ref::of(triangle).debug_text(), "TriangleDefinition([0, 1, 2])");
    EXPECT_EQ(Ref::of(triangle).type_name(), "kelvane_math::TriangleDefinition");
    EXPECT_EQ(Ref::of(triangle).assembly_name(), "kelvane-core");
    EXPECT_EQ(kelvane_core_tests::field_names(Ref::of(triangle)), (std::vector<std::string>{"0"}));

    namespace kv = kelvane_core::visitor;
    TriangleDefinition back;
    TriangleDefinition written{{7, 8, 9}};
    ASSERT_TRUE(kv::tests::round_trip(written, back).has_value());
    EXPECT_EQ(back, written);
    kv::Visitor writer;
    ASSERT_TRUE(kv::visit(written, "T", writer).has_value());
    const auto text = writer.save_ascii_to_string();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("A<u32:7>B<u32:8>C<u32:9>"), std::string::npos) << *text;

    kelvane_math::SmoothAngle angle{1, 2, 3};
    EXPECT_EQ(kelvane_core_tests::field_names(Ref::of(angle)),
              (std::vector<std::string>{"angle", "target", "speed"}));
    EXPECT_EQ(Ref::of(angle).type_name(), "kelvane_math::SmoothAngle");
}

}  // namespace
