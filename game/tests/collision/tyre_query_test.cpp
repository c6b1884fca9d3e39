#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "common/panic.hpp"
#include "game/sim/collision/faces4.hpp"
#include "game/sim/collision/work.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/support/numbers.hpp"
#include "game/tests/collision/samples.hpp"

namespace game::sim::collision {
namespace {

using game::tests::v;

using testing::record;

// A tyre of the car's size with its axle along x, its core's lowest point
// `gap` above y = `ground` (its surface 0.045 lower still).
RoundTyre tyre_over(double x, double z, double ground, double gap) {
    return {v(x, ground + gap + 0.045 + 0.3, z), v(1, 0, 0), Fixed(0.3), Fixed(0.1), Fixed(0.045)};
}

std::vector<std::uint32_t> all_of(const CollisionWorld& world) {
    std::vector<std::uint32_t> out(world.triangles.size());
    std::iota(out.begin(), out.end(), 0u);
    return out;
}

std::vector<Contact> contacts(const CollisionWorld& world, std::span<const std::uint32_t> candidates,
                              const RoundTyre& tyre, double margin, Vec3 side) {
    std::vector<Contact> out{Contact{}};  // cleared by the query
    world.tyre_contacts_among(candidates, tyre, side, out, Fixed(margin));
    return out;
}

// The square [-10, 10]² at y = 0 in two triangles, split along x = z.
CollisionWorld floor_world() {
    return CollisionWorld::hierarchy({
        record(v(-10, 0, -10), v(-10, 0, 10), v(10, 0, 10)),
        record(v(-10, 0, -10), v(10, 0, 10), v(10, 0, -10)),
    });
}

TEST(TyreContacts, AFloorGivesOneFaceContactUnderTheCore) {
    const CollisionWorld world = floor_world();
    const auto candidates = all_of(world);
    const struct {
        const char* what;
        double gap, margin;
        std::size_t count;
        double depth;
    } cases[] = {
        {"resting 2 cm deep", -0.02, 0.02, 1, 0.02},
        {"1 cm above, margin 2 cm", 0.01, 0.02, 1, -0.01},
        {"1 cm above, margin 5 mm", 0.01, 0.005, 0, 0},
    };
    for (const auto& c : cases) {
        const RoundTyre tyre = tyre_over(-3, 2, 0, c.gap);
        const auto out = contacts(world, candidates, tyre, c.margin, tyre.center);
        ASSERT_EQ(out.size(), c.count) << c.what;
        if (out.empty()) continue;
        EXPECT_EQ(out[0].triangle, 0u) << c.what;
        EXPECT_EQ(out[0].point, v(-3, 0, 2)) << c.what;
        EXPECT_EQ(out[0].normal, v(0, 1, 0)) << c.what;
        EXPECT_EQ(out[0].face_normal, v(0, 1, 0)) << c.what;
        EXPECT_NEAR(out[0].depth.to_f64(), c.depth, 1e-12) << c.what;
    }
}

TEST(TyreContacts, AFloorSeenFromBelowTurnsItsNormalDown) {
    const CollisionWorld world = floor_world();
    RoundTyre tyre = tyre_over(-3, 2, 0, 0.01);
    tyre.center.y = -tyre.center.y;
    const auto out = contacts(world, all_of(world), tyre, 0.02, v(-3, -5, 2));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].normal, v(0, -1, 0));
    EXPECT_EQ(out[0].face_normal, v(0, 1, 0));
    EXPECT_NEAR(out[0].depth.to_f64(), -0.01, 1e-12);
}

TEST(TyreContacts, TheSharedEdgeOfCoplanarFloorsIsNoEdgeContact) {
    // The touch point lies just inside the second triangle; the core spans
    // the diagonal, but that edge lies in the touched face.
    const CollisionWorld world = floor_world();
    const RoundTyre tyre = tyre_over(0.05, 0, 0, -0.01);
    const auto out = contacts(world, all_of(world), tyre, 0.02, tyre.center);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].triangle, 1u);
    EXPECT_EQ(out[0].normal, v(0, 1, 0));
}

TEST(TyreContacts, AKerbEdgeGivesAnEdgeContactTowardsTheCore) {
    // A kerb along z: its top at y = 0.1 for x ≤ 0 and its side at x = 0.
    const CollisionWorld world = CollisionWorld::hierarchy({
        record(v(0, 0.1, -2), v(-4, 0.1, 0), v(0, 0.1, 2)),
        record(v(0, 0.1, -2), v(0, 0.1, 2), v(0, -0.3, 0)),
    });
    // Axle along z, the core's rim 4 cm from the edge along the diagonal.
    const double d = 0.34 / std::sqrt(2.0);
    const RoundTyre tyre{v(d, 0.1 + d, 0), v(0, 0, 1), Fixed(0.3), Fixed(0.1), Fixed(0.045)};
    const auto out = contacts(world, all_of(world), tyre, 0.02, tyre.center);
    ASSERT_EQ(out.size(), 2u);  // the edge, found once from each face
    for (const Contact& c : out) {
        EXPECT_NEAR(c.point.x.to_f64(), 0, 1e-12);
        EXPECT_NEAR(c.point.y.to_f64(), 0.1, 1e-12);
        // Anywhere along the core's width: the search ends within a
        // fraction of a millimetre of it.
        EXPECT_LE(c.point.z.abs(), Fixed(0.1005));
        EXPECT_NEAR(c.normal.x.to_f64(), std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(c.normal.y.to_f64(), std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(c.depth.to_f64(), 0.005, 1e-6);
    }
    EXPECT_EQ(out[0].triangle, 0u);
    EXPECT_EQ(out[1].triangle, 1u);
}

// Eight small tilted triangles under one tyre, some touched inside, some at
// their edges, some out of reach.
CollisionWorld patch() {
    std::vector<Triangle> triangles;
    for (int i = 0; i < 8; ++i) {
        const double x = -0.2 + 0.05 * i;
        const double z = (i % 3) * 0.06 - 0.06;
        const double y = 0.01 * (i % 4) - 0.015;
        triangles.push_back(record(v(x, y, z - 0.15), v(x - 0.1, y + 0.02 * (i % 2), z + 0.15),
                                   v(x + 0.15, y - 0.01, z + 0.1)));
    }
    return CollisionWorld::hierarchy(triangles);
}

// Every number of every contact, bit for bit.
std::vector<std::uint64_t> bits(const std::vector<Contact>& contacts) {
    std::vector<std::uint64_t> out;
    for (const Contact& c : contacts) {
        for (const Vec3& p : {c.point, c.normal, c.face_normal}) {
            out.insert(out.end(), {p.x.to_bits(), p.y.to_bits(), p.z.to_bits()});
        }
        out.insert(out.end(), {c.depth.to_bits(), c.triangle, static_cast<std::uint64_t>(c.surface)});
    }
    return out;
}

std::vector<Contact> of_triangle(const std::vector<Contact>& contacts, std::uint32_t triangle) {
    std::vector<Contact> out;
    std::copy_if(contacts.begin(), contacts.end(), std::back_inserter(out),
                 [&](const Contact& c) { return c.triangle == triangle; });
    return out;
}

TEST(TyreContacts, ATriangleGivesTheSameWhereverItStandsInTheList) {
    const CollisionWorld world = patch();
    const RoundTyre tyre = tyre_over(0, 0, 0, -0.005);
    std::vector<std::uint32_t> eight = all_of(world);
    const auto reference = contacts(world, eight, tyre, 0.02, tyre.center);
    ASSERT_GE(reference.size(), 4u);
    EXPECT_TRUE(std::is_sorted(reference.begin(), reference.end(),
                               [](const Contact& l, const Contact& r) { return l.triangle < r.triangle; }));

    // Lists of 4, 5 and 8 in other orders: each triangle's contacts come out
    // the same whether it was tested in a group of four or on its own.
    for (std::uint32_t t = 0; t < 8; ++t) {
        const std::vector<Contact> expected = of_triangle(reference, t);
        std::vector<std::uint32_t> five{(t + 1) % 8, (t + 2) % 8, (t + 3) % 8, (t + 4) % 8, t};
        std::vector<std::uint32_t> four{t, (t + 5) % 8, (t + 6) % 8, (t + 7) % 8};
        std::vector<std::uint32_t> reversed(eight.rbegin(), eight.rend());
        for (const auto& list : {five, four, reversed}) {
            EXPECT_EQ(bits(of_triangle(contacts(world, list, tyre, 0.02, tyre.center), t)), bits(expected))
                << "triangle " << t;
        }
    }
    const auto out =
        contacts(world, std::vector<std::uint32_t>(eight.rbegin(), eight.rend()), tyre, 0.02, tyre.center);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                               [](const Contact& l, const Contact& r) { return l.triangle < r.triangle; }));
}

TEST(TyreContacts, BrokenCallsStopTheProgram) {
    const common::PanicCatcher catcher;
    const CollisionWorld world = floor_world();
    const RoundTyre tyre = tyre_over(-3, 2, 0, 0);
    const std::vector<std::uint32_t> beyond{0, 2};
    std::vector<Contact> out;
    EXPECT_THROW(
        {
            try {
                world.tyre_contacts_among(beyond, tyre, tyre.center, out, Fixed(0.02));
            } catch (const common::PanicCaught& e) {
                EXPECT_STREQ(e.what(), "a candidate triangle of a tyre query is outside its collision world");
                throw;
            }
        },
        common::PanicCaught);

    // A query from inside another query's loan would share its lists.
    const WorkLoan outer;
    EXPECT_THROW(
        {
            try {
                world.tyre_contacts_among(all_of(world), tyre, tyre.center, out, Fixed(0.02));
            } catch (const common::PanicCaught& e) {
                EXPECT_STREQ(
                    e.what(),
                    "a thread's collision scratch is already borrowed: collision queries do not nest");
                throw;
            }
        },
        common::PanicCaught);
}

TEST(TyreCore, DistanceAndKeyOrderPointsAlike) {
    const RoundTyre tyre{v(0, 1, 0), v(1, 0, 0), Fixed(0.3), Fixed(0.1), Fixed(0.045)};
    const struct {
        const char* what;
        Vec3 p;
        double distance;
        Vec3 nearest;
        double key;
    } cases[] = {
        {"below the rim", v(0, 0.5, 0), 0.2, v(0, 0.7, 0), 0.04},
        {"beyond the side", v(0.4, 1, 0.1), 0.3, v(0.1, 1, 0.1), 0.09},
        {"off the corner", v(0.4, 0.3, 0), std::sqrt(0.09 + 0.16), v(0.1, 0.7, 0), 0.25},
        {"inside, nearer the side", v(0.05, 1, 0), -0.05, v(0.05, 1, 0), -0.0025},
        {"inside, nearer the rim", v(0, 0.75, 0), -0.05, v(0, 0.75, 0), -0.0025},
    };
    for (const auto& c : cases) {
        const auto [distance, nearest] = tyre.core_distance(c.p);
        EXPECT_NEAR(distance.to_f64(), c.distance, 1e-12) << c.what;
        EXPECT_NEAR((nearest - c.nearest).length().to_f64(), 0, 1e-12) << c.what;
        EXPECT_NEAR(tyre.core_distance_key(c.p).to_f64(), c.key, 1e-12) << c.what;
    }
}

}  // namespace
}  // namespace game::sim::collision
