#include "game/wire/lz4_block.hpp"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using game::wire::decode_lz4_block;
using Bytes = std::vector<std::uint8_t>;

Bytes compress(const Bytes& input, int level) {
    Bytes block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.size()))));
    const auto* src = reinterpret_cast<const char*>(input.data());
    auto* dst = reinterpret_cast<char*>(block.data());
    const int n = level == 0 ? LZ4_compress_fast(src, dst, static_cast<int>(input.size()),
                                                 static_cast<int>(block.size()), 8)
                             : LZ4_compress_HC(src, dst, static_cast<int>(input.size()),
                                               static_cast<int>(block.size()), level);
    block.resize(static_cast<std::size_t>(n));
    return block;
}

// Inputs that give literal runs and matches of every length class, short and
// overlapping offsets, and incompressible stretches.
std::vector<Bytes> varied_inputs() {
    std::mt19937_64 random(7);
    std::vector<Bytes> inputs{{}, {42}, Bytes(14, 'a'), Bytes(100000, 0)};
    for (std::size_t size : {16u, 300u, 4096u, 70000u}) {
        Bytes noise(size), text, mixed;
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        while (text.size() < size) {
            const std::string words[] = {"throttle ", "brake ", "apex ", "kerb ", "chicane "};
            const auto& w = words[random() % 5];
            text.insert(text.end(), w.begin(), w.end());
        }
        for (std::size_t i = 0; i < size; ++i) {
            mixed.push_back(i % 1000 < 600 ? static_cast<std::uint8_t>(i / 97)
                                           : static_cast<std::uint8_t>(random()));
        }
        inputs.push_back(noise);
        inputs.push_back(text);
        inputs.push_back(mixed);
    }
    return inputs;
}

TEST(Lz4Block, DecodesWhatLiblz4CompressesExactlyAsLiblz4Does) {
    for (const Bytes& input : varied_inputs()) {
        for (int level : {0, 9}) {
            SCOPED_TRACE(::testing::Message() << input.size() << " bytes, level " << level);
            const Bytes block = compress(input, level);
            ASSERT_FALSE(block.empty());

            Bytes ours(input.size());
            const auto n = decode_lz4_block(block, ours);
            ASSERT_TRUE(n.has_value()) << n.error().message;
            EXPECT_EQ(*n, input.size());

            Bytes theirs(input.size());
            const int m = LZ4_decompress_safe(
                reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(theirs.data()),
                static_cast<int>(block.size()), static_cast<int>(theirs.size()));
            ASSERT_EQ(m, static_cast<int>(input.size()));
            EXPECT_EQ(ours, input);
            EXPECT_EQ(theirs, input);
        }
    }
}

TEST(Lz4Block, FollowsLengthExtensionsAndOverlappingMatches) {
    struct Case {
        const char* what;
        Bytes block;
        std::string decoded;
    };
    const std::string fifteen(15, 'x');
    Bytes fifteen_literals{0xF0, 0x00};
    fifteen_literals.insert(fifteen_literals.end(), fifteen.begin(), fifteen.end());
    const Case cases[] = {
        {"literals only", {0x30, 'a', 'b', 'c'}, "abc"},
        {"nothing at all", {0x00}, ""},
        {"run of one byte from offset 1",
         {0x1F, 'z', 0x01, 0x00, 0x02, 0x10, '!'},
         "z" + std::string(21, 'z') + "!"},
        {"two-byte pattern from offset 2", {0x20, 'a', 'b', 0x02, 0x00, 0x10, 'c'}, "abababc"},
        {"literal length of exactly 15", fifteen_literals, fifteen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(64);
        const auto n = decode_lz4_block(c.block, out);
        ASSERT_TRUE(n.has_value()) << n.error().message;
        EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*n)), c.decoded);
    }
}

TEST(Lz4Block, RefusesBlocksThatReadOrWriteOutOfBounds) {
    struct Case {
        const char* what;
        Bytes block;
        std::size_t capacity;
        const char* message;
    };
    const Case cases[] = {
        {"empty block", {}, 8, "the LZ4 block ends before its last literals"},
        {"match offset 0", {0x10, 'a', 0x00, 0x00, 0x00}, 64, "an LZ4 match has offset 0"},
        {"match before the output",
         {0x10, 'a', 0x02, 0x00, 0x00},
         64,
         "an LZ4 match at output byte 1 reaches back 2 bytes, before the start of the output"},
        {"match as the first sequence",
         {0x00, 0x01, 0x00, 0x00},
         64,
         "an LZ4 match at output byte 0 reaches back 1 bytes, before the start of the output"},
        {"literals past the block",
         {0x40, 'a', 'b'},
         64,
         "an LZ4 literal run of 4 bytes at block byte 1 runs past the block"},
        {"literal length cut", {0xF0, 0xFF}, 64, "the LZ4 block ends inside a literal length"},
        {"offset cut", {0x10, 'a', 0x01}, 64, "the LZ4 block ends inside a match offset"},
        {"match length cut", {0x1F, 'a', 0x01, 0x00, 0xFF}, 64, "the LZ4 block ends inside a match length"},
        {"ends after a match", {0x10, 'a', 0x01, 0x00}, 64, "the LZ4 block ends before its last literals"},
        {"literals past the capacity",
         {0x30, 'a', 'b', 'c'},
         2,
         "the LZ4 block decodes to more than the 2 bytes it was given"},
        {"match past the capacity",
         {0x10, 'a', 0x01, 0x00, 0x00},
         4,
         "the LZ4 block decodes to more than the 4 bytes it was given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out(c.capacity);
        const auto n = decode_lz4_block(c.block, out);
        ASSERT_FALSE(n.has_value());
        EXPECT_EQ(n.error().message, c.message);
    }
}

TEST(Lz4Block, NoBlockExpandsBeyondTheStatedBound) {
    // The most expansive block: one literal, then matches of offset 1 whose
    // lengths run on in 255s.
    for (std::size_t extension : {0u, 1u, 100u, 5000u}) {
        Bytes block{0x1F, 'r', 0x01, 0x00};
        block.insert(block.end(), extension, 0xFF);
        block.insert(block.end(), {0x00, 0x00});  // length ends; a final empty literal run
        Bytes out(game::wire::lz4_max_decoded_size(block.size()));
        const auto n = decode_lz4_block(block, out);
        ASSERT_TRUE(n.has_value()) << n.error().message;
        EXPECT_EQ(*n, 1 + 4 + 15 + 255 * extension);
        EXPECT_LE(*n, game::wire::lz4_max_decoded_size(block.size()));
    }
}

}  // namespace
