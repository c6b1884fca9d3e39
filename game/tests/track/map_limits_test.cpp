// Maps from strangers with values no real track comes near: each is refused
// with a problem naming its node, holding little memory, and a map of
// ordinary sizes still loads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support/counting_allocator.hpp"
#include "game/tests/support/hostile_maps.hpp"
#include "game/track/track.hpp"

namespace game::track {
namespace {

TEST(MapLimits, HugeOrFarValuesAreMapProblemsFoundInLittleMemory) {
    const std::string head = "track 'm' at mem cannot be used:\n  - ";
    for (const tests::HostileMap& map : tests::hostile_maps()) {
        SCOPED_TRACE(map.what);
        const common::testing::MemoryWatch watch(64 << 20);
        const common::Result<Track> track = Track::from_glb(map.bytes, "m", "mem");
        EXPECT_FALSE(watch.refused());
        EXPECT_LT(watch.peak(), std::size_t{64} << 20);
        ASSERT_FALSE(track);
        const std::string& message = track.error().message;
        ASSERT_TRUE(message.starts_with(head)) << message;
        EXPECT_TRUE(message.substr(head.size()).starts_with(map.problem)) << message;
    }
}

TEST(MapLimits, OrdinaryBodiesAndReachLoad) {
    const common::testing::MemoryWatch watch(64 << 20);
    const common::Result<Track> track = Track::from_glb(tests::ordinary_map(), "m", "mem");
    ASSERT_TRUE(track) << track.error().message;
    EXPECT_EQ(track->pieces.pieces.size(), 1u);
    EXPECT_LT(track->bounds.min.z.to_f64(), -8999.0);
}

}  // namespace
}  // namespace game::track
