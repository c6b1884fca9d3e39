#include "kelvane-core/hash/hash_map.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace {

using kelvane_core::hash::FastHasher;
using kelvane_core::hash::hash_text;

std::uint64_t step(std::uint64_t h, std::uint64_t v) {
    return (std::rotl(h, 5) ^ v) * 0x517cc1b727220a95ULL;
}

TEST(FastHasher, TextHashesMatchTheirKnownValues) {
    EXPECT_EQ(hash_text(""), 0x2b44f56ffae88a6bULL);
    EXPECT_EQ(hash_text("lightmapTexture"), 0x844cc219af562174ULL);
}

TEST(FastHasher, BytesGoInAsEightByteWordsThenAFourByteWordThenSingleBytes) {
    // 15 bytes: one 64-bit word, one 32-bit word, three bytes, the terminator.
    const std::string text = "ABCDEFGHIJKLMNO";
    std::uint64_t h = 0;
    h = step(h, 0x4847464544434241ULL);
    h = step(h, 0x4C4B4A49ULL);
    h = step(h, 'M');
    h = step(h, 'N');
    h = step(h, 'O');
    h = step(h, 0xFF);
    EXPECT_EQ(hash_text(text), h);

    FastHasher by_width;
    by_width.write_u8(1);
    by_width.write_u32(2);
    by_width.write_u64(3);
    EXPECT_EQ(by_width.finish(), step(step(step(0, 1), 2), 3));
}

TEST(FastHasher, TheTerminatorPartsTextsThatRunTogether) {
    FastHasher ab_c, a_bc;
    kelvane_core::hash::hash_append(ab_c, std::string_view("ab"));
    kelvane_core::hash::hash_append(ab_c, std::string_view("c"));
    kelvane_core::hash::hash_append(a_bc, std::string_view("a"));
    kelvane_core::hash::hash_append(a_bc, std::string_view("bc"));
    EXPECT_NE(ab_c.finish(), a_bc.finish());
}

TEST(HashMap, StringKeyedMapsFindAStringViewWithoutMakingAString) {
    kelvane_core::hash::HashMap<std::string, int> map;
    for (int i = 0; i < 50; ++i) map.emplace("key" + std::to_string(i), i);
    const std::string_view wanted = "key17";
    ASSERT_NE(map.find(wanted), map.end());
    EXPECT_EQ(map.find(wanted)->second, 17);
    EXPECT_EQ(map.find(std::string_view("key50")), map.end());
    // The hasher is the text hash, the same in every run.
    EXPECT_EQ(map.hash_function()(std::string_view("lightmapTexture")), 0x844cc219af562174ULL);
}

}  // namespace
