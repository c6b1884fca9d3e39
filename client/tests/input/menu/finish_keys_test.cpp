// The finish menu's keys and pointer: moving, voting a thumb and taking it
// back, rating the difficulty, and what a click on each column picks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/input/menu/finish_keys.hpp"

namespace client::input::menu::finish_keys {
namespace {

namespace fm = ::client::menu::finish_menu;
using game::wire::likes::Vote;

constexpr std::uint32_t NEXT = 0, AGAIN = 1, THUMBS = 2, RATING = 3;

// A finish menu shown at 10 s with two plain rows, the thumbs and the rating.
FinishMenu shown_menu() {
    FinishMenu menu;
    menu.rows = {fm::row::Choice{fm::choice::NextTrack{}}, fm::row::Choice{fm::choice::DriveAgain{}},
                 fm::row::Thumbs{}, fm::row::Difficulty{}};
    menu.track = 7;
    menu.tier = 2;
    menu.opened_at = 10.0f;
    return menu;
}

// A replay's menu opens with a heading and a blank line above its rows.
FinishMenu replay_menu() {
    FinishMenu menu = shown_menu();
    menu.rows = {fm::row::Choice{fm::choice::WatchAgain{}}, fm::row::Choice{fm::choice::BackToCup{}},
                 fm::row::Thumbs{}, fm::row::Difficulty{}};
    return menu;
}

struct KeyCase {
    std::string name;
    std::uint32_t selected;
    std::uint32_t tier;
    MenuKey key;
    std::optional<FinishChoice> choice;
    std::uint32_t selected_after;
    std::uint32_t tier_after;
};

TEST(FinishMenuKeys, EachKeyMovesOrChoosesByTheRowItIsOn) {
    const std::vector<KeyCase> cases = {
        {"Up on the first row selects the last", NEXT, 2, MenuKey::Up, std::nullopt, RATING, 2},
        {"Down on the last row selects the first", RATING, 2, MenuKey::Down, std::nullopt, NEXT, 2},
        {"Down moves one", NEXT, 2, MenuKey::Down, std::nullopt, AGAIN, 2},
        {"Enter on a plain row makes its choice", AGAIN, 2, MenuKey::Enter, fm::choice::DriveAgain{}, AGAIN,
         2},
        {"Left on a plain row does nothing", NEXT, 2, MenuKey::Left, std::nullopt, NEXT, 2},
        {"Right on the rating at 4 keeps 4 and still casts it", RATING, 4, MenuKey::Right,
         fm::choice::RateDifficulty{4}, RATING, 4},
        {"Left on the rating at 0 keeps 0 and casts it", RATING, 0, MenuKey::Left,
         fm::choice::RateDifficulty{0}, RATING, 0},
        {"Right on the rating steps up and casts", RATING, 2, MenuKey::Right, fm::choice::RateDifficulty{3},
         RATING, 3},
        {"Enter on the rating casts the tier shown", RATING, 1, MenuKey::Enter, fm::choice::RateDifficulty{1},
         RATING, 1},
        {"Escape does nothing", AGAIN, 2, MenuKey::Escape, std::nullopt, AGAIN, 2},
        {"Backspace does nothing", THUMBS, 2, MenuKey::Backspace, std::nullopt, THUMBS, 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishMenu menu = shown_menu();
        menu.selected = c.selected;
        menu.tier = c.tier;
        EXPECT_EQ(key(menu, c.key, 11.0), c.choice);
        EXPECT_EQ(menu.selected, c.selected_after);
        EXPECT_EQ(menu.tier, c.tier_after);
        const bool rated = c.choice && std::holds_alternative<fm::choice::RateDifficulty>(*c.choice);
        EXPECT_EQ(menu.your_tier_vote, rated ? std::optional(c.tier_after) : std::nullopt);
    }
}

TEST(FinishMenuKeys, KeysJustAfterTheMenuShowsAreTheDrivesNotChoices) {
    for (const MenuKey k : {MenuKey::Enter, MenuKey::Down, MenuKey::Up}) {
        FinishMenu menu = shown_menu();
        menu.selected = AGAIN;
        EXPECT_EQ(key(menu, k, 10.3), std::nullopt) << ::client::menu::key_name(k);
        EXPECT_EQ(menu.selected, AGAIN);
    }
    FinishMenu menu = shown_menu();
    menu.selected = AGAIN;
    EXPECT_EQ(key(menu, MenuKey::Enter, 10.5), std::optional<FinishChoice>(fm::choice::DriveAgain{}));
}

TEST(FinishMenuKeys, TheThumbsRowPicksSidewaysAndASecondEnterWithdrawsTheVote) {
    FinishMenu menu = shown_menu();
    menu.selected = THUMBS;
    EXPECT_EQ(key(menu, MenuKey::Right, 11.0), std::nullopt);  // nothing is sent yet
    EXPECT_EQ(menu.thumb, Vote::Down);
    EXPECT_EQ(menu.vote, std::nullopt);
    EXPECT_EQ(key(menu, MenuKey::Enter, 11.0), std::optional<FinishChoice>(fm::choice::Vote{Vote::Down}));
    EXPECT_EQ(menu.vote, Vote::Down);
    EXPECT_EQ(key(menu, MenuKey::Enter, 11.0), std::optional<FinishChoice>(fm::choice::Vote{std::nullopt}));
    EXPECT_EQ(menu.vote, std::nullopt);
    EXPECT_EQ(key(menu, MenuKey::Left, 11.0), std::nullopt);
    EXPECT_EQ(key(menu, MenuKey::Enter, 11.0), std::optional<FinishChoice>(fm::choice::Vote{Vote::Up}));
}

struct PointCase {
    std::string name;
    std::uint32_t line;
    std::optional<std::uint32_t> column;
    bool pressed;
    bool enter;
    std::uint32_t selected_after;
    Vote thumb_after;
    std::uint32_t tier_after;
};

TEST(FinishMenuPointer, ALineSelectsItsRowAndAPressPicksByColumn) {
    // tier 2 is "Hard": n = 4, so the name stands in columns 22 to 25 and
    // the right arrow in column 27.
    ASSERT_EQ(content::campaign::tier_name(2), "Hard");
    const std::vector<PointCase> cases = {
        {"hovering selects without acting", AGAIN, 3, false, false, AGAIN, Vote::Up, 2},
        {"a press on a plain row acts", NEXT, 3, true, true, NEXT, Vote::Up, 2},
        {"a line past the rows is none", 4, 3, true, false, NEXT, Vote::Up, 2},
        {"the up thumb's first column", THUMBS, 20, true, true, THUMBS, Vote::Up, 2},
        {"the up thumb's last column", THUMBS, 23, true, true, THUMBS, Vote::Up, 2},
        {"between the thumbs selects only", THUMBS, 24, true, false, THUMBS, Vote::Up, 2},
        {"between the thumbs, its second column", THUMBS, 25, true, false, THUMBS, Vote::Up, 2},
        {"the down thumb", THUMBS, 27, true, true, THUMBS, Vote::Down, 2},
        {"right of the down thumb", THUMBS, 30, true, false, THUMBS, Vote::Up, 2},
        {"the label of the thumbs row", THUMBS, 5, true, false, THUMBS, Vote::Up, 2},
        {"the thumbs with the text hidden", THUMBS, std::nullopt, true, false, THUMBS, Vote::Up, 2},
        {"the left arrow steps the tier down", RATING, 20, true, true, RATING, Vote::Up, 1},
        {"the space after the left arrow", RATING, 21, true, false, RATING, Vote::Up, 2},
        {"the tier's name votes it", RATING, 22, true, true, RATING, Vote::Up, 2},
        {"the name's last column", RATING, 25, true, true, RATING, Vote::Up, 2},
        {"the space before the right arrow", RATING, 26, true, false, RATING, Vote::Up, 2},
        {"the right arrow steps the tier up", RATING, 27, true, true, RATING, Vote::Up, 3},
        {"the rating's label", RATING, 19, true, false, RATING, Vote::Up, 2},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        FinishMenu menu = shown_menu();
        EXPECT_EQ(point(menu, c.line, c.column, c.pressed), c.enter);
        EXPECT_EQ(menu.selected, c.selected_after);
        EXPECT_EQ(menu.thumb, c.thumb_after);
        EXPECT_EQ(menu.tier, c.tier_after);
    }
}

TEST(FinishMenuPointer, ArrowsAtTheEndsOfTheTiersDoNotAct) {
    FinishMenu low = shown_menu();
    low.tier = 0;  // "Easy": the right arrow is column 27 as well
    EXPECT_FALSE(point(low, RATING, 20, true));
    EXPECT_EQ(low.tier, 0u);
    FinishMenu high = shown_menu();
    high.tier = 4;  // "Extreme": n = 7, the right arrow is column 30
    EXPECT_FALSE(point(high, RATING, 30, true));
    EXPECT_EQ(high.tier, 4u);
    EXPECT_TRUE(point(high, RATING, 28, true));  // inside the name
}

TEST(FinishMenuPointer, AReplaysHeadingLinesAreNoRows) {
    FinishMenu menu = replay_menu();
    menu.selected = 1;
    EXPECT_FALSE(point(menu, 0, 3, true));
    EXPECT_FALSE(point(menu, 1, 3, true));
    EXPECT_EQ(menu.selected, 1u);
    EXPECT_TRUE(point(menu, 2, 3, true));
    EXPECT_EQ(menu.selected, 0u);
    EXPECT_TRUE(point(menu, 4, 21, true));  // the thumbs, two lines down
    EXPECT_EQ(menu.selected, THUMBS);
}

TEST(FinishMenuPointer, TheColumnIsTheCharacterAdvanceAtTheHudsScale) {
    const float advance = 28.0f * 0.60205078125f;
    EXPECT_EQ(column_at(100.0f + 20.5f * advance, 100.0f, 1.0f), 20u);
    EXPECT_EQ(column_at(100.0f + 20.5f * advance * 2.0f, 100.0f, 2.0f), 20u);
    EXPECT_EQ(column_at(100.0f, 100.0f, 1.0f), 0u);
    EXPECT_EQ(column_at(99.0f, 100.0f, 1.0f), std::nullopt);
}

}  // namespace
}  // namespace client::input::menu::finish_keys
