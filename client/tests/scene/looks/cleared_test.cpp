// The cleared boxes: three clear planes a box, the point test with its
// margin, and the most boxes the surface shader holds.

#include <gtest/gtest.h>

#include <vector>

#include "client/scene/looks/cleared.hpp"

namespace client::scene::surface_look::cleared_testing {
namespace {

using game::sim::Fixed;
using game::sim::Vec3;

game::track::Obb world_box(glm::vec3 centre, glm::vec3 half) {
    const auto v = [](float x, float y, float z) {
        return Vec3{Fixed::from_f64(x), Fixed::from_f64(y), Fixed::from_f64(z)};
    };
    return {v(centre.x, centre.y, centre.z),
            v(1, 0, 0),
            v(0, 1, 0),
            v(0, 0, 1),
            Fixed::from_f64(half.x),
            Fixed::from_f64(half.y),
            Fixed::from_f64(half.z)};
}

TEST(ClearedBoxes, ABoxIsThreePlanes) {
    const auto planes = planes_of(world_box({10, 0, 0}, {1, 2, 4}));
    EXPECT_EQ(planes[0], glm::vec4(1, 0, 0, -10));
    EXPECT_EQ(planes[1], glm::vec4(0, 0.5f, 0, 0));
    EXPECT_EQ(planes[2], glm::vec4(0, 0, 0.25f, 0));
}

TEST(ClearedBoxes, APointIsInsideWithinTheMargin) {
    const std::vector<game::track::Obb> boxes{world_box({10, 0, 0}, {1, 2, 4})};
    const auto cleared = Cleared::of_boxes(boxes, "fixture");
    ASSERT_TRUE(cleared);
    struct Case {
        glm::vec3 p;
        float margin;
        bool inside;
    };
    for (const Case c : {Case{{11.04f, 0, 0}, 0.05f, true}, Case{{11.06f, 0, 0}, 0.05f, false},
                         Case{{10, 2.04f, -4.04f}, 0.05f, true}, Case{{11.04f, 0, 0}, 0.0f, false},
                         Case{{0, 0, 0}, 0.05f, false}})
        EXPECT_EQ(cleared->contains(c.p, c.margin), c.inside) << c.p.x << ", " << c.p.y << ", " << c.p.z;
    EXPECT_FALSE(Cleared{}.contains({10, 0, 0}, 0.05f));
}

TEST(ClearedBoxes, TheShaderHoldsThirtyTwoBoxes) {
    struct Case {
        std::size_t boxes;
        bool accepted;
    };
    for (const Case c : {Case{0, true}, Case{32, true}, Case{33, false}}) {
        const std::vector<game::track::Obb> boxes(c.boxes, world_box({0, 0, 0}, {1, 1, 1}));
        const auto cleared = Cleared::of_boxes(boxes, "fixture");
        ASSERT_EQ(cleared.has_value(), c.accepted) << c.boxes;
        if (cleared) {
            EXPECT_EQ(cleared->boxes(), c.boxes);
            EXPECT_EQ(cleared->planes.size(), 3 * c.boxes);
        } else {
            EXPECT_EQ(
                cleared.error().message,
                "fixture: the track has 33 conveyor belts, pads and speed bands, and the surface shader "
                "holds no more than 32");
        }
    }
}

}  // namespace
}  // namespace client::scene::surface_look::cleared_testing
