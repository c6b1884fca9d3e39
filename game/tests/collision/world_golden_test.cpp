// The collision world pinned bit for bit: the generated landscape's world
// (triangles, flags, tree) and the answers of many queries on it, as digests
// that only an intended change of what the build or a query computes may
// move. Rays are cast where answers are most fragile: straight down through
// shared corners and edges of the ground, where several triangles are hit at
// nearly the same distance, as well as slanting far across the land.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/sim/collision/world.hpp"
#include "game/tests/collision/terrain.hpp"
#include "game/tests/collision/samples.hpp"

namespace game::sim::collision {
namespace {

// FNV-1a over 64-bit words.
using testing::Digest;
using testing::world_digest;

const BuiltWorld& landscape() {
    static const BuiltWorld built = [] {
        auto w = CollisionWorld::build(testing::terrain());
        if (!w) std::abort();
        return std::move(*w);
    }();
    return built;
}

TEST(WorldGolden, TheLandscapeBuildsToTheSameBits) {
    const BuiltWorld& built = landscape();
    EXPECT_EQ(built.world.triangles.size(), 99725u);
    EXPECT_EQ(world_digest(built), 0xa76c686f9e8b732bull);
}

void add_hit(Digest& d, const std::optional<RayHit>& hit) {
    if (!hit) {
        d.add(~std::uint64_t{0});
        return;
    }
    d.add(hit->distance);
    d.add(hit->point);
    d.add(hit->normal);
    d.add(hit->triangle);
    d.add(static_cast<std::uint64_t>(hit->surface));
}

TEST(WorldGolden, RaysThroughCornersAndEdgesGiveTheSameAnswers) {
    const CollisionWorld& w = landscape().world;
    const Vec3 down{Fixed(0.0), Fixed(-1.0), Fixed(0.0)};
    Digest d;
    std::uint64_t hits = 0;
    // The ground's corners lie every 2 m; probe corners, edge midpoints and
    // points a hair beside them, from above and from below.
    for (int j = 0; j < 120; ++j) {
        for (int i = 0; i < 120; ++i) {
            const double x = 3.7 * i + (j % 4) * 0.5;
            const double z = 3.7 * j + (i % 3) * 0.5;
            const double xs[] = {std::round(x / 2) * 2, std::round(x / 2) * 2 + 1, x};
            const double nudge = ((i + j) % 5 - 2) * 1e-5;
            const double px = xs[(i + j) % 3] + nudge;
            const double pz = std::round(z / 2) * 2 + ((i * 7 + j) % 2);
            const double ground = testing::ground_height(px, pz);
            const auto from_above = w.raycast(testing::point(px, ground + 1.5, pz), down, Fixed(3.0));
            const auto from_below =
                w.raycast(testing::point(px, ground - 1.0, pz), -down, Fixed(2.0 + (i % 2)));
            add_hit(d, from_above);
            add_hit(d, from_below);
            hits += from_above.has_value() + from_below.has_value();
        }
    }
    EXPECT_EQ(hits, 28776u);
    EXPECT_EQ(d.value(), 0x9d5a2a1427549a1full);
}

TEST(WorldGolden, SlantingRaysGiveTheSameAnswers) {
    const CollisionWorld& w = landscape().world;
    Digest d;
    std::uint64_t hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto r = [&](int salt) { return testing::lattice_value(i, salt, 17); };
        const double x = 2 + r(1) * 440, z = 2 + r(2) * 440;
        const double y = testing::ground_height(x, z) + (r(3) - 0.1) * 10;
        Vec3 dir = testing::point(r(4) - 0.5, r(5) - 0.75, r(6) - 0.5);
        switch (i % 6) {
            case 0:
                dir = testing::point(r(4) < 0.5 ? 1 : -1, 0, 0);
                break;  // along x
            case 1:
                dir = testing::point(0, r(5) - 0.6, r(6) < 0.5 ? 2 : -2);
                break;  // in a plane
            case 2:
                dir = dir.normalized();
                break;
            default:
                break;
        }
        const auto hit = w.raycast(testing::point(x, y, z), dir, Fixed(r(7) * (i % 3 ? 300 : 6)));
        add_hit(d, hit);
        hits += hit.has_value();
    }
    EXPECT_EQ(hits, 8533u);
    EXPECT_EQ(d.value(), 0x96478510c057a453ull);
}

TEST(WorldGolden, OverlappingTrianglesComeInTheSameOrder) {
    const CollisionWorld& w = landscape().world;
    Digest d;
    std::vector<std::uint32_t> out;
    std::uint64_t total = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto r = [&](int salt) { return testing::lattice_value(i, salt, 23); };
        const double x = r(1) * 446, z = r(2) * 446, y = testing::ground_height(x, z);
        const double half = 0.2 + r(3) * (i % 10 == 0 ? 12 : 1.5);
        const Box box{testing::point(x - half, y - half, z - half),
                      testing::point(x + half, y + half, z + half)};
        w.triangles_overlapping(box, out);
        d.add(out.size());
        for (const std::uint32_t t : out) d.add(t);
        total += out.size();
    }
    EXPECT_EQ(total, 63417u);
    EXPECT_EQ(d.value(), 0xf8bf30d929970091ull);
}

}  // namespace
}  // namespace game::sim::collision
