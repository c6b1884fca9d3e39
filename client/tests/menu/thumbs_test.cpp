// The thumbs row: the two characters of each thumb, the row's marks and
// lit thumb, the drawn thumbs pixels at the cells' known points, and the
// shared texture made once however many threads ask at once.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "client/menu/thumbs/thumbs.hpp"
#include "client/paint/flags/flags.hpp"

namespace client::menu::thumbs {
namespace {

using game::wire::likes::Vote;

std::string twice(const char* one) {
    return std::string(one) + one;
}

TEST(Thumbs, EachThumbIsItsPrivateCharacterTwiceAndSplitsBack) {
    EXPECT_EQ(text(false, true), twice("\uE000"));
    EXPECT_EQ(text(false, false), twice("\uE001"));
    EXPECT_EQ(text(true, true), twice("\uE002"));
    EXPECT_EQ(text(true, false), twice("\uE003"));
    for (const bool down : {false, true})
        for (const bool lit : {false, true}) {
            const paint::flags::Split split = paint::flags::split(text(down, lit));
            ASSERT_EQ(split.pictures.size(), 1u);
            EXPECT_EQ(split.pictures[0].down, down);
            EXPECT_EQ(split.pictures[0].lit, lit);
            EXPECT_EQ(split.pictures[0].text(), text(down, lit));
        }
}

TEST(Thumbs, TheRowFramesTheCursorsThumbAndLightsTheVote) {
    struct Case {
        std::optional<Vote> vote, cursor;
        std::string want;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt,
         "Rate this track    " + twice("\uE001") + "    " + twice("\uE003") + " "},
        {Vote::Down, Vote::Down, "Rate this track    " + twice("\uE001") + "   [" + twice("\uE002") + "]"},
        {Vote::Up, std::nullopt, "Rate this track    " + twice("\uE000") + "    " + twice("\uE003") + " "},
        {std::nullopt, Vote::Up, "Rate this track   [" + twice("\uE001") + "]   " + twice("\uE003") + " "},
    };
    for (const Case& c : cases) {
        const std::string row = rate_row(c.vote, c.cursor);
        EXPECT_EQ(row, c.want);
        // 28 characters: 18 of label, two cells of four, two spaces between;
        // each thumb character takes three bytes.
        EXPECT_EQ(row.size(), 28u + 2u * 2u * 2u);
    }
}

TEST(Thumbs, ThePixelsHoldFourThumbsOnTransparentBlack) {
    const std::vector<std::uint8_t> p = pixels();
    ASSERT_EQ(p.size(), std::size_t(WIDTH) * HEIGHT * 4);
    auto at = [&](std::uint32_t x, std::uint32_t y) {
        const std::size_t i = (std::size_t(y) * WIDTH + x) * 4;
        return std::array<int, 4>{p[i], p[i + 1], p[i + 2], p[i + 3]};
    };
    using Px = std::array<int, 4>;
    EXPECT_EQ(at(0, 0), (Px{0, 0, 0, 0}));
    EXPECT_EQ(at(36, 44), (Px{163, 230, 53, 255}));  // up, lit: the fill
    EXPECT_EQ(at(36, 56), (Px{10, 13, 10, 255}));    // its top finger line
    EXPECT_EQ(at(108, 44), (Px{196, 200, 194, 0}));  // up, not lit: an outline only
    // Nothing between or around the cells.
    for (std::uint32_t y = 0; y < HEIGHT; ++y)
        for (std::uint32_t x = 0; x < WIDTH; ++x) {
            const std::uint32_t cx = x % 72;
            if (cx >= 4 && cx < 68 && y >= 4 && y < 68) continue;
            ASSERT_EQ(at(x, y), (Px{0, 0, 0, 0})) << x << ", " << y;
        }
    // The thumbs down is the thumbs up upside down.
    EXPECT_EQ(at(148 + 32, 4 + 63 - 40), (Px{163, 230, 53, 255}));
}

TEST(Thumbs, EightThreadsMakeOneTexture) {
    std::array<const kelvane_texture::texture_resource::TextureResource*, 8> seen{};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &texture(); });
    for (std::thread& t : threads) t.join();
    for (const auto* s : seen) EXPECT_EQ(s, seen[0]);
}

}  // namespace
}  // namespace client::menu::thumbs
