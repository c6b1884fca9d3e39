#include <gtest/gtest.h>

#include <bit>

#include "game/sim/features/box_hash.hpp"

namespace game::sim::features {
namespace {

TEST(FeatureBoxHash, AbsentBoxIsTheWordNoneAndAPresentOneItsFifteenNumbers) {
    std::vector<std::uint8_t> bytes;
    append_box_bytes(bytes, std::nullopt);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{'n', 'o', 'n', 'e'}));

    const track::Obb box{{Fixed(1), Fixed(2), Fixed(3)},
                         {Fixed(1), Fixed(0), Fixed(0)},
                         {Fixed(0), Fixed(1), Fixed(0)},
                         {Fixed(0), Fixed(0), Fixed(-0.0)},
                         Fixed(0.5),
                         Fixed(1.5),
                         Fixed(2.5)};
    bytes.clear();
    append_box_bytes(bytes, box);
    ASSERT_EQ(bytes.size(), 15u * 8u);
    const auto number = [&](std::size_t k) {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[k * 8 + static_cast<std::size_t>(i)];
        return std::bit_cast<double>(bits);
    };
    const std::vector<double> expected{1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, -0.0, 0.5, 1.5, 2.5};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(number(k)), std::bit_cast<std::uint64_t>(expected[k])) << k;
    }
}

}  // namespace
}  // namespace game::sim::features
