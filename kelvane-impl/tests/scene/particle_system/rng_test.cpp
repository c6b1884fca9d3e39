// The particle systems' random source: the ChaCha block function against
// the published test vector, the committed first words of the seeds a game
// relies on, the uniform draw made of chosen words, and ranges.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "kelvane-impl/scene/particle_system/rng.hpp"

namespace kelvane_impl::scene::particle_system::rng_tests {

TEST(ChaChaBlock, TwentyRoundsMatchThePublishedVector) {
    // RFC 7539, appendix A.1, test vector 1: zero key, counter and nonce.
    constexpr std::array<std::uint8_t, 64> expected = {
        0x76, 0xb8, 0xe0, 0xad, 0xa0, 0xf1, 0x3d, 0x90, 0x40, 0x5d, 0x6a, 0xe5, 0x53, 0x86, 0xbd, 0x28,
        0xbd, 0xd2, 0x19, 0xb8, 0xa0, 0x8d, 0xed, 0x1a, 0xa8, 0x36, 0xef, 0xcc, 0x8b, 0x77, 0x0d, 0xc7,
        0xda, 0x41, 0x59, 0x7c, 0x51, 0x57, 0x48, 0x8d, 0x77, 0x24, 0xe0, 0x3f, 0xb8, 0xd8, 0x4a, 0x37,
        0x6a, 0x43, 0xb8, 0xf4, 0x15, 0x18, 0xa1, 0x1c, 0xc3, 0x87, 0xb6, 0x69, 0xb2, 0xee, 0x65, 0x86};
    const auto block = ChaCha::block({}, 0, 0, 20);
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(block[i / 4] >> (8 * (i % 4))), expected[i]) << "byte " << i;
}

TEST(ChaChaStream, WordsFollowTheBlocksInCounterOrderAcrossRefills) {
    const auto key = seeded_key(42);
    ChaCha generator(key);
    // Five blocks: past the first refill of four.
    for (std::uint64_t counter = 0; counter < 5; ++counter) {
        const auto block = ChaCha::block(key, counter, 0, 12);
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(generator.next_word(), block[i]) << "block " << counter << " word " << i;
    }
}

TEST(ParticleSystemRng, TheFirstWordsOfTheCommittedSeedsStayTheSame) {
    // A seeded effect must look the same in every build: these are the
    // words the game's seeds gave when they were chosen.
    const struct {
        std::uint64_t seed;
        std::array<std::uint32_t, 8> words;
    } cases[] = {
        {0,
         {0xcd2c6f7fu, 0xbb2a3fb2u, 0x8e27697bu, 0xc6017c94u, 0xcf310a16u, 0x069dc102u, 0xabe5f6d0u,
          0x958b761du}},
        {default_particle_seed,
         {0x554354ffu, 0x2e4bf51au, 0x34fabdb2u, 0xccf8b960u, 0x050b8226u, 0x0d27da67u, 0xc86b405du,
          0xce7e89acu}},
    };
    for (const auto& c : cases) {
        ParticleSystemRng rng(c.seed);
        for (std::size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(rng.next_word(), c.words[i]) << c.seed << " " << i;
    }
    EXPECT_EQ(ParticleSystemRng().rng_seed, default_particle_seed);
}

TEST(ParticleSystemRng, SeedingIsPcg32OverTheSeed) {
    // The first key word by hand: one PCG32 step from state 0.
    const std::uint64_t state = 11634580027462260723ull;
    const auto xorshifted = static_cast<std::uint32_t>(((state >> 18) ^ state) >> 27);
    const auto rot = static_cast<unsigned>(state >> 59);
    const std::uint32_t first = (xorshifted >> rot) | (xorshifted << ((32 - rot) & 31));
    EXPECT_EQ(seeded_key(0)[0], first);
    EXPECT_NE(seeded_key(0), seeded_key(1));
}

TEST(UniformDraw, TheTopTwentyThreeBitsAreTheFraction) {
    for (const std::uint32_t word :
         {0u, 0x1ffu, 0x200u, 0x80000000u, 0xc0000000u, 0xdeadbeefu, 0xffffffffu}) {
        const float expected = static_cast<float>(word >> 9) / 8388608.0f;
        EXPECT_EQ(uniform_of_word(word), expected) << std::hex << word;
        EXPECT_LT(uniform_of_word(word), 1.0f);
    }
}

TEST(RangeDraw, EqualEndsDrawNothingAndReversedEndsAreOrdered) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float a, b;
        bool draws;
        float lo, hi;  // the value's bounds: [lo, hi) when it draws, else exactly lo
    } cases[] = {
        {"5..5", 5.0f, 5.0f, false, 5.0f, 5.0f},
        {"10..5", 10.0f, 5.0f, true, 5.0f, 10.0f},
        {"-1..1", -1.0f, 1.0f, true, -1.0f, 1.0f},
        {"NaN..3", nan, 3.0f, false, 3.0f, 3.0f},
        {"2..inf", 2.0f, inf, false, 2.0f, 2.0f},
        {"-inf..NaN", -inf, nan, false, 0.0f, 0.0f},
        {"width past the float", -3e38f, 3e38f, false, -3e38f, -3e38f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSystemRng drawn(7);
        ParticleSystemRng reference(7);
        for (int i = 0; i < 200; ++i) {
            const float v = drawn.in_range(c.a, c.b);
            if (c.draws) {
                EXPECT_GE(v, c.lo);
                EXPECT_LT(v, c.hi);
            } else {
                EXPECT_EQ(v, c.lo);
            }
        }
        if (!c.draws) {
            EXPECT_EQ(drawn.next_word(), reference.next_word()) << "no word was taken";
        }
    }
}

TEST(RangeDraw, AValueIsTheUniformDrawSpreadOverTheRange) {
    ParticleSystemRng drawn(3);
    ParticleSystemRng words(3);
    for (int i = 0; i < 100; ++i) {
        const float u = uniform_of_word(words.next_word());
        const float expected = u * (10.0f - 5.0f) + 5.0f;
        ASSERT_EQ(drawn.in_range(10.0f, 5.0f), expected) << i;
    }
}

TEST(ParticleSystemRng, ReseedingStartsTheSequenceAgain) {
    ParticleSystemRng rng(99);
    const std::uint32_t first = rng.next_word();
    for (int i = 0; i < 100; ++i) rng.next_word();
    rng.reseed();
    EXPECT_EQ(rng.next_word(), first);
}

}  // namespace kelvane_impl::scene::particle_system::rng_tests
