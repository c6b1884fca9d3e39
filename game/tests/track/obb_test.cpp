#include "game/track/obb.hpp"
#include "game/tests/support/numbers.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace game::track {
namespace {

using sim::Fixed;
using sim::Vec3;

using game::tests::v;

// A box on the world axes around the origin, half extents 1.
Obb unit_box() {
    return {v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), Fixed(1.0), Fixed(1.0), Fixed(1.0)};
}

// A quarter turn about y: the long axis (half 3) runs along world z, the
// thin one (half 0.5) along world −x.
Obb turned_box() {
    return {v(0, 0, 0), v(0, 0, 1), v(0, 1, 0), v(-1, 0, 0), Fixed(3.0), Fixed(1.0), Fixed(0.5)};
}

TEST(Obb, ContainsIsInclusiveAndFollowsTheBoxAxes) {
    const Obb flat{v(4, 5, 6), v(1, 0, 0), v(0, 1, 0), Vec3{}, Fixed(0.0), Fixed(0.0), Fixed(0.0)};
    const struct {
        const char* what;
        Obb box;
        Vec3 p;
        bool inside;
    } cases[] = {
        {"centre", unit_box(), v(0, 0, 0), true},
        {"on a face", unit_box(), v(1, 0, 0), true},
        {"on a corner", unit_box(), v(-1, 1, -1), true},
        {"just beyond a face", unit_box(), v(0, 0, 1.0000001), false},
        {"along the turned long axis", turned_box(), v(0, 0, 2.5), true},
        {"along the turned thin axis", turned_box(), v(2.5, 0, 0), false},
        {"centre of a box with no extent", flat, v(4, 5, 6), true},
        {"off the centre of a box with no extent", flat, v(4, 5.5, 6), false},
        {"any depth along a zero axis", flat, v(4, 5, 1000), true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.box.contains(c.p), c.inside) << c.what;
}

TEST(Obb, SegmentEntryGivesTheFractionWhereTheSegmentFirstLiesInside) {
    const Obb long_box{v(0, 0, 0), v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), Fixed(100.0), Fixed(1.0), Fixed(1.0)};
    const std::optional<Fixed> none;
    const struct {
        const char* what;
        Obb box;
        Vec3 from, to;
        std::optional<Fixed> t;
    } cases[] = {
        {"start inside", unit_box(), v(0, 0, 0), v(5, 0, 0), Fixed(0.0)},
        {"through the box", unit_box(), v(-5, 0, 0), v(5, 0, 0), Fixed(0.4)},
        {"ends exactly on the near face", unit_box(), v(-3, 0, 0), v(-1, 0, 0), Fixed(1.0)},
        {"stops short of the box", unit_box(), v(-3, 0, 0), v(-1.5, 0, 0), none},
        {"both ends beyond the same face of a long box", long_box, v(-50, 2, 0), v(50, 2, 0), none},
        {"parallel inside the slab", unit_box(), v(-5, 0.5, 0), v(5, 0.5, 0), Fixed(0.4)},
        {"nearly parallel, starting just inside the slab", unit_box(), v(-5, 1 - 4e-7, 0), v(5, 1 + 4e-7, 0),
         Fixed(0.4)},
        {"nearly parallel, starting just outside the slab", unit_box(), v(-5, 1 + 4e-7, 0), v(5, 1 - 4e-7, 0),
         none},
        {"passes a corner by", unit_box(), v(-3, 0, 0), v(0, 3, 0), none},
        {"into the turned box along its long axis", turned_box(), v(0, 0, -10), v(0, 0, 10),
         Fixed(7.0) / Fixed(20.0)},
        {"across the turned box's thin axis", turned_box(), v(-2, 0, 0), v(2, 0, 0), Fixed(1.5) / Fixed(4.0)},
    };
    for (const auto& c : cases) {
        const std::optional<Fixed> t = c.box.segment_entry(c.from, c.to);
        ASSERT_EQ(t.has_value(), c.t.has_value()) << c.what;
        if (t) {
            EXPECT_EQ(t->to_bits(), c.t->to_bits()) << c.what << ": " << t->debug();
        }
    }
}

}  // namespace
}  // namespace game::track
