// The world build and the tyre query give the same bits however many
// threads build and whichever form of the four-lane face test runs.

#include <gtest/gtest.h>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/sim/collision/faces4.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/collision/terrain.hpp"
#include "game/tests/collision/samples.hpp"

namespace game::sim::collision {
namespace {

using testing::world_digest;

BuiltWorld built_with_threads(int threads) {
    tbb::task_arena arena(threads);
    BuiltWorld out;
    arena.execute([&] {
        auto world = CollisionWorld::build(testing::terrain());
        ASSERT_TRUE(world.has_value()) << world.error().message;
        out = std::move(*world);
    });
    return out;
}

class TerrainWorld : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = new BuiltWorld(built_with_threads(tbb::info::default_concurrency()));
    }
    static void TearDownTestSuite() {
        delete world_;
        world_ = nullptr;
    }
    static const BuiltWorld& world() { return *world_; }

private:
    static inline BuiltWorld* world_ = nullptr;
};

TEST_F(TerrainWorld, HasBeenCleaned) {
    const BuiltWorld& all = world();
    // The cleaning passes had work to do: pressed walls went, buried ones
    // were cut, shared edges were marked flat.
    const std::size_t generated = testing::terrain().size();
    EXPECT_NE(all.world.triangles.size(), generated);
    EXPECT_GT(all.world.triangles.size(), 99000u);
    const auto flat =
        std::count_if(all.world.triangles.begin(), all.world.triangles.end(),
                      [](const Triangle& t) { return !t.sharp[0] || !t.sharp[1] || !t.sharp[2]; });
    EXPECT_GT(flat, 10000);
}

// Each in a test of its own, so that every one stays short in a debug build.
TEST_F(TerrainWorld, IsTheSameBuiltOnOneThreadAsOnAll) {
    EXPECT_EQ(world_digest(built_with_threads(1)), world_digest(world()));
}

TEST_F(TerrainWorld, IsTheSameBuiltOnTwoThreadsAsOnAll) {
    EXPECT_EQ(world_digest(built_with_threads(2)), world_digest(world()));
}

std::vector<std::uint64_t> contact_bits(const std::vector<Contact>& contacts) {
    std::vector<std::uint64_t> out;
    for (const Contact& c : contacts) {
        for (const Vec3& p : {c.point, c.normal, c.face_normal}) {
            out.insert(out.end(), {p.x.to_bits(), p.y.to_bits(), p.z.to_bits()});
        }
        out.insert(out.end(), {c.depth.to_bits(), c.triangle, static_cast<std::uint64_t>(c.surface)});
    }
    return out;
}

TEST_F(TerrainWorld, TyreContactsAreTheSameBitsThroughEitherLaneForm) {
    const CollisionWorld& w = world().world;
    std::vector<std::uint32_t> candidates;
    std::vector<Contact> wide, narrow;
    std::size_t touched = 0, queries = 0;
    for (int i = 0; i < 400; ++i) {
        // Tyres spread over the terrain, at the ground and tilted every way,
        // some sunk into it and some just above.
        const double x = 4 + testing::lattice_value(i, 10, 5) * 430;
        const double z = 4 + testing::lattice_value(i, 11, 5) * 430;
        const double sink = (testing::lattice_value(i, 12, 5) - 0.6) * 0.1;
        const double y = testing::ground_height(x, z) + 0.345 - sink;
        const Vec3 axis = Vec3{Fixed(1.0), Fixed(testing::lattice_value(i, 13, 5) - 0.5),
                               Fixed(testing::lattice_value(i, 14, 5) - 0.5)}
                              .normalized();
        const RoundTyre tyre{testing::point(x, y, z), axis, Fixed(0.3), Fixed(0.12), Fixed(0.045)};
        const Vec3 reach{Fixed(0.6), Fixed(0.6), Fixed(0.6)};
        w.triangles_overlapping({tyre.center - reach, tyre.center + reach}, candidates);

        force_two_lane_form(false);
        w.tyre_contacts_among(candidates, tyre, tyre.center, wide, Fixed(0.02));
        force_two_lane_form(true);
        w.tyre_contacts_among(candidates, tyre, tyre.center, narrow, Fixed(0.02));
        force_two_lane_form(false);

        EXPECT_EQ(contact_bits(wide), contact_bits(narrow)) << "tyre " << i;
        touched += wide.empty() ? 0 : 1;
        queries += candidates.size() >= 4 ? 1 : 0;
    }
    // Most tyres met the ground, through groups of four.
    EXPECT_GT(touched, 300u);
    EXPECT_GT(queries, 300u);
    if (lane_form() != LaneForm::Avx2) GTEST_LOG_(INFO) << "this processor has no 256-bit form to compare";
}

}  // namespace
}  // namespace game::sim::collision
