#include "game/sim/car/hull.hpp"

#include <cmath>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/hull_geometry.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::car {
namespace {

using testing::panic_text;

using game::tests::v;

std::vector<Fixed> numbers(std::initializer_list<double> values) {
    std::vector<Fixed> out;
    for (const double x : values) out.push_back(Fixed(x));
    return out;
}

std::vector<ProfilePoint> flat(double from, double to, double value) {
    return {{Fixed(from), Fixed(value)}, {Fixed(to), Fixed(value)}};
}

// A box: x ±0.5, y 0 to 1, z ±1.
Hull box_hull() {
    return Hull::loft(Fixed(0.0), numbers({-1, 1}), flat(-1, 1, 0.5), flat(-1, 1, 0.0), flat(-1, 1, 1.0));
}

// A level triangle at height y, much larger than the box, facing up.
std::array<Vec3, 3> floor_at(double y) {
    return {v(-10, y, -10), v(0, y, 10), v(10, y, -10)};
}

constexpr std::array<bool, 3> all_sharp{true, true, true};

const Hull& box_hull_kept() {
    static const Hull kept = box_hull();
    return kept;
}

TEST(HullLoft, BoxHasSixFacesAndItsCorners) {
    const Hull h = box_hull();
    EXPECT_EQ(h.faces.size(), 6u);
    EXPECT_EQ(h.points.size(), 8u);
    EXPECT_EQ(h.from, v(-0.5, 0, -1));
    EXPECT_EQ(h.to, v(0.5, 1, 1));
    EXPECT_EQ(h.core, h.points);
    EXPECT_EQ(h.axes.size(), 3u);  // x, y and the run along z
    ASSERT_EQ(h.extents.size(), 6u);
    EXPECT_EQ(h.extents[4], std::make_pair(Fixed(0.0), Fixed(1.0)));  // the roof's normal is y
}

TEST(HullLoft, RoundingShrinksTheCore) {
    Hull h = box_hull();
    h.round(Fixed(0.1));
    ASSERT_EQ(h.core.size(), 8u);
    for (const Vec3& p : h.core) {
        EXPECT_NEAR(p.x.abs().to_f64(), 0.4, 1e-12);
        EXPECT_NEAR(p.z.abs().to_f64(), 0.9, 1e-12);
        EXPECT_TRUE((p.y - Fixed(0.1)).abs() < Fixed(1e-12) || (p.y - Fixed(0.9)).abs() < Fixed(1e-12));
    }
    EXPECT_NEAR(h.rounded_low(v(0, -1, 0)).to_f64(), -0.9 - 0.1, 1e-12);  // the top, rounded
    h.round(Fixed(0.0));
    EXPECT_EQ(h.core, h.points);
}

TEST(HullLoft, UnusableDataStopsWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void()> build;
        std::string message;
    };
    const Case cases[] = {
        {"eight stations",
         [] {
             Hull::loft(Fixed(0.0), numbers({0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}), flat(0, 1, 0.5),
                        flat(0, 1, 0), flat(0, 1, 1));
         },
         "a hull with 30 faces can clip a triangle to more than 32 points"},
        {"stations a centimetre apart",
         [] {
             Hull::loft(Fixed(0.0), numbers({0, 0.01}), flat(0, 1, 0.5), flat(0, 1, 0), flat(0, 1, 1));
         },
         "hull sections must rise in z by more than a centimetre"},
        {"profile too short",
         [] {
             Hull::loft(Fixed(0.0), numbers({0, 2}), flat(0, 1, 0.5), flat(0, 3, 0), flat(0, 3, 1));
         },
         "the body's profile [(0.000000, 0.500000), (1.000000, 0.500000)] does not reach 2.0000 m"},
        {"roof on the floor",
         [] {
             Hull::loft(Fixed(0.0), numbers({0, 1}), flat(0, 1, 0.5), flat(0, 1, 1), flat(0, 1, 1));
         },
         "hull section at z 0.0000 has no size"},
        {"negative rounding", [] { box_hull().round(Fixed(-0.1)); },
         "a hull cannot be rounded by a negative radius -0.1000"},
        {"rounding past half the height", [] { box_hull().round(Fixed(0.6)); },
         "a hull from Vec3 { x: -0.500000, y: 0.000000, z: -1.000000 } to Vec3 { x: 0.500000, y: 1.000000, "
         "z: "
         "1.000000 } is too thin to round by 0.6000 m: shrunk by it on every face, nothing is left"},
    };
    for (const Case& c : cases) EXPECT_EQ(panic_text(c.build), c.message) << c.what;

    // A waist makes the side faces cut into the hull.
    const std::string waist = panic_text([] {
        const std::vector<ProfilePoint> waisted = {
            {Fixed(0.0), Fixed(0.5)}, {Fixed(1.0), Fixed(0.2)}, {Fixed(2.0), Fixed(0.5)}};
        Hull::loft(Fixed(0.0), numbers({0, 1, 2}), waisted, flat(0, 2, 0), flat(0, 2, 1));
    });
    EXPECT_EQ(
        waist.rfind(
            "hull loft is not convex: vertex Vec3 { x: 0.500000, y: 0.000000, z: 0.000000 } is outside plane",
            0),
        0u)
        << waist;
}

// The interval of a hull's corners on an axis is the very pair of numbers
// that taking the corners one at a time gives, bit for bit, on the car's own
// hulls: for axes along the car's axes (where corners tie, and zeros of both
// signs meet), for axes with a zero or a negative zero in them, and for a
// spread of slanted axes.
TEST(HullInterval, IsTheCornerByCornerIntervalBitForBit) {
    const auto walked = [](std::span<const Rung> rungs, Vec3 n) {
        Fixed lo = far_away;
        Fixed hi = -far_away;
        for (const Rung& r : rungs) {
            for (const Vec3& c : rung_corners(r)) {
                lo = lo.min(n.dot(c));
                hi = hi.max(n.dot(c));
            }
        }
        return std::pair{lo, hi};
    };
    std::vector<Vec3> axes{v(1, 0, 0),  v(-1, 0, 0),      v(0, 1, 0),        v(0, -1, 0),    v(0, 0, 1),
                           v(0, 0, -1), v(-0.0, 1, -0.0), v(0.6, -0.0, 0.8), v(0, 0.6, -0.8)};
    for (int i = 0; i < 200; ++i) {
        const double a = 0.37 * i;
        const double b = 0.11 * i - 7.0;
        axes.push_back(
            Vec3{Fixed(std::cos(a) * std::cos(b)), Fixed(std::sin(b)), Fixed(std::sin(a) * std::cos(b))});
    }
    const CarParams params = CarParams::gt_v10();
    std::vector<const Hull*> hulls{&params.hull, &box_hull_kept()};
    for (const Hull& h : params.extra_hulls) hulls.push_back(&h);
    for (const Hull* h : hulls) {
        for (const Vec3& n : axes) {
            const auto [lo, hi] = rung_interval(h->rungs, n);
            const auto [want_lo, want_hi] = walked(h->rungs, n);
            EXPECT_EQ(lo.to_bits(), want_lo.to_bits()) << n.debug();
            EXPECT_EQ(hi.to_bits(), want_hi.to_bits()) << n.debug();
        }
    }
}

TEST(HullContact, FloorUnderASharpHull) {
    // Height of the floor, margin → contact depth, or none.
    struct Case {
        double floor;
        double margin;
        bool contact;
        double depth;
    };
    const Case cases[] = {
        {0.02, 0.01, true, 0.02},    // cuts 0.02 into the hull: the near face
        {-0.02, 0.05, true, -0.02},  // 0.02 below, within the margin: still near
        {-0.04, 0.05, true, -0.04},  // not near: the separation within the margin
        {-0.04, 0.02, false, 0.0},   // beyond the margin
        {-5.0, 0.05, false, 0.0},
    };
    const Hull h = box_hull();
    for (const Case& c : cases) {
        const auto contact = h.contact_on(floor_at(c.floor), all_sharp, false, Fixed(c.margin));
        ASSERT_EQ(contact.has_value(), c.contact) << c.floor;
        if (!contact) continue;
        EXPECT_EQ(contact->normal, v(0, 1, 0));
        ASSERT_EQ(contact->points.count, 4u) << c.floor;  // the floor clipped to the box's footprint
        for (const HullPoint& p : contact->points.view()) {
            EXPECT_NEAR(p.depth.to_f64(), c.depth, 1e-12);
            EXPECT_LE(p.point.x.abs().to_f64(), 0.5 + c.margin + 1e-12);
            EXPECT_LE(p.point.z.abs().to_f64(), 1.0 + c.margin + 1e-12);
        }
    }
    EXPECT_FALSE(h.contact_on({v(0, 0.5, 0), v(1, 0.5, 0), v(2, 0.5, 0)}, all_sharp, false, Fixed(0.1)));
}

TEST(HullContact, RoundedHullMeasuresFromItsRoundedSurface) {
    Hull h = box_hull();
    h.round(Fixed(0.1));
    // The floor 0.05 below the box: the rounded surface reaches down to 0.
    const auto contact = h.contact_on(floor_at(-0.05), all_sharp, false, Fixed(0.1));
    ASSERT_TRUE(contact);
    EXPECT_NEAR(contact->normal.y.to_f64(), 1.0, 1e-12);
    for (const HullPoint& p : contact->points.view()) EXPECT_NEAR(p.depth.to_f64(), -0.05, 1e-12);
    EXPECT_FALSE(h.contact_on(floor_at(-0.05), all_sharp, false, Fixed(0.04)));
}

TEST(HullContact, Spheres) {
    const Hull h = box_hull();
    // Under the floor: pushed up, touching at the floor's middle.
    const auto below = h.sphere_contact(v(0, -0.3, 0), Fixed(0.5), Fixed(0.01));
    ASSERT_TRUE(below);
    ASSERT_EQ(below->points.count, 1u);
    EXPECT_NEAR(below->normal.y.to_f64(), 1.0, 1e-12);
    EXPECT_NEAR(below->points.points[0].depth.to_f64(), 0.2, 1e-12);
    EXPECT_NEAR(below->points.points[0].point.y.to_f64(), 0.0, 1e-12);

    EXPECT_FALSE(h.sphere_contact(v(0, -0.6, 0), Fixed(0.5), Fixed(0.05)));

    // Centred inside: the first of the equally near faces (+x, before −x,
    // the roof and the floor).
    const auto inside = h.sphere_contact(v(0, 0.5, 0), Fixed(0.5), Fixed(0.01));
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->normal, v(-1, 0, 0));
    EXPECT_EQ(inside->points.points[0].point, v(0.5, 0.5, 0));
    EXPECT_EQ(inside->points.points[0].depth, Fixed(1.0));
}

}  // namespace
}  // namespace game::sim::car
