// The finish menu: when a run or a replay gets one, its rows in each case,
// their texts, the hint line, the one width of every drawn line, and the
// text form of what a row chooses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/text.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "common/panic.hpp"

namespace client::menu::finish_menu {
namespace finish_menu_test {

using game::wire::likes::Vote;

// A track of the first cup that has a next track, and the cup's last.
struct CupEnds {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::string tier;  // the cup's tier as shown
};
CupEnds cup_ends() {
    const content::campaign::Cup& cup = content::campaign::cups_now()->at(0);
    return {cup.tracks.front(), cup.tracks.back(), content::campaign::tier_name(cup.tier)};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = text.find('\n', begin);
        out.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) return out;
        begin = end + 1;
    }
}

TEST(FinishMenu, OnlyABetterMedalOrAnUnratedTrackOffersAMenuAloneOrInTimeAttack) {
    const std::uint32_t track = cup_ends().first;
    struct Case {
        std::uint8_t before, now, room;
        RatingState rated;
        bool offered;
    };
    const std::vector<Case> cases{
        {2, 2, ROOM_ALONE, RatingState::VotedUp, false},
        {2, 1, ROOM_ALONE, RatingState::VotedDown, false},
        {2, 2, ROOM_ALONE, RatingState::NotLoaded, false},
        {2, 3, ROOM_ALONE, RatingState::NotLoaded, true},
        {2, 2, ROOM_ALONE, RatingState::NotRated, true},
        {0, 4, ROOM_ALONE, RatingState::VotedUp, true},
        {0, 0, ROOM_TIME_ATTACK, RatingState::NotRated, true},
        // Rounds, teams, cup and ranked rooms: never.
        {0, 4, 1, RatingState::NotRated, false},
        {0, 4, 2, RatingState::NotRated, false},
        {0, 4, 3, RatingState::NotRated, false},
        {0, 4, 4, RatingState::NotRated, false},
    };
    for (const Case& c : cases) {
        const auto menu = FinishMenu::for_finish(track, c.before, c.now, c.room, c.rated, 3.0f);
        EXPECT_EQ(menu.has_value(), c.offered)
            << int(c.before) << " -> " << int(c.now) << " room " << int(c.room);
    }
}

TEST(FinishMenu, EachCaseHasItsChoiceRowsThenThumbsAndDifficulty) {
    const CupEnds ends = cup_ends();
    using R = std::vector<FinishRow>;
    const row::Thumbs thumbs;
    const row::Difficulty difficulty;
    auto choice = [](FinishChoice c) { return FinishRow{row::Choice{c}}; };
    struct Case {
        std::uint32_t track;
        std::uint8_t now, room;
        R rows;
    };
    const std::vector<Case> cases{
        {ends.first, 3, ROOM_ALONE,
         R{choice(choice::NextTrack{}), choice(choice::DriveAgain{}), choice(choice::BackToCup{}), thumbs,
           difficulty}},
        {ends.last, 3, ROOM_ALONE,
         R{choice(choice::BackToCup{}), choice(choice::DriveAgain{}), thumbs, difficulty}},
        {ends.first, 0, ROOM_ALONE,
         R{choice(choice::DriveAgain{}), choice(choice::NextTrack{}), choice(choice::BackToCup{}), thumbs,
           difficulty}},
        {ends.last, 0, ROOM_ALONE,
         R{choice(choice::DriveAgain{}), choice(choice::BackToCup{}), thumbs, difficulty}},
        {ends.first, 3, ROOM_TIME_ATTACK,
         R{choice(choice::DriveAgain{}), choice(choice::LeaveRoom{}), thumbs, difficulty}},
    };
    for (const Case& c : cases) {
        const auto menu = FinishMenu::for_finish(c.track, 0, c.now, c.room, RatingState::NotRated, 7.5f);
        ASSERT_TRUE(menu.has_value());
        EXPECT_EQ(menu->rows, c.rows)
            << "track " << c.track << " medal " << int(c.now) << " room " << int(c.room);
        EXPECT_EQ(menu->selected, 0u);
        EXPECT_FALSE(menu->width.has_value());
        EXPECT_FALSE(menu->your_tier_vote.has_value());
        EXPECT_EQ(menu->opened_at, 7.5f);
        EXPECT_EQ(menu->track, c.track);
        EXPECT_EQ(menu->tier, *content::campaign::tier_of(content::campaign::maps()[c.track].difficulty));
    }
    // The thumbs follow a stored vote, and Up with none.
    const auto voted = FinishMenu::for_finish(ends.first, 0, 1, ROOM_ALONE, RatingState::VotedDown, 0.0f);
    EXPECT_EQ(voted->thumb, Vote::Down);
    EXPECT_EQ(voted->vote, Vote::Down);
    const auto fresh = FinishMenu::for_finish(ends.first, 0, 1, ROOM_ALONE, RatingState::NotLoaded, 0.0f);
    EXPECT_EQ(fresh->thumb, Vote::Up);
    EXPECT_FALSE(fresh->vote.has_value());
}

TEST(FinishMenu, TheRowsReadTheirTextsWithTheSelectedOneMarked) {
    const CupEnds ends = cup_ends();
    const std::uint32_t next = *content::campaign::next_in_cup(ends.first);
    const MenuLook look =
        FinishMenu::for_finish(ends.first, 2, 2, ROOM_ALONE, RatingState::NotRated, 0.0f)->look_as_is(false);
    const std::vector<std::string> l = lines(look.text);
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], "> Drive again");
    EXPECT_EQ(l[1], "  Next track   " + content::campaign::maps()[next].name);
    EXPECT_EQ(l[2], "  Back to " + ends.tier);
    EXPECT_EQ(l[3], "  " + thumbs::rate_row(std::nullopt, std::nullopt));
    EXPECT_TRUE(l[4].starts_with("  Rate difficulty   < ")) << l[4];
    EXPECT_EQ(l[5], "");
    EXPECT_EQ(l[6], "Up/Down move, Enter select");
    EXPECT_EQ(look.rows, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(look.selected_line, 0u);
    EXPECT_EQ(look.marks, (std::vector<Mark>{{0, LineStyle::Selected}, {6, LineStyle::Hints}}));
    EXPECT_EQ(look.line_count, 7u);
    EXPECT_EQ(look.row_texts()[0], "Drive again");

    // The next track's title stays the one found when the menu was made.
    auto menu = *FinishMenu::for_finish(ends.first, 2, 2, ROOM_ALONE, RatingState::NotRated, 0.0f);
    menu.next_title = "Kept Title";
    EXPECT_EQ(lines(menu.look_as_is(false).text)[1], "  Next track   Kept Title");
}

TEST(FinishMenu, AReplaysMenuHasItsHeadingRowsAndHintOnLineSeven) {
    const CupEnds ends = cup_ends();
    const FinishMenu menu = FinishMenu::for_watch(ends.first, RatingState::VotedUp, 1.0f);
    EXPECT_EQ(menu.rows,
              (std::vector<FinishRow>{row::Choice{choice::WatchAgain{}}, row::Choice{choice::BackToCup{}},
                                      row::Thumbs{}, row::Difficulty{}}));
    const MenuLook look = menu.look_as_is(false);
    const std::vector<std::string> l = lines(look.text);
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "END OF THE REPLAY");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "> Watch it again");
    EXPECT_EQ(l[3], "  Back to " + ends.tier);
    EXPECT_EQ(l[4], "  " + thumbs::rate_row(Vote::Up, std::nullopt));
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7], "Up/Down move, Enter select");
    EXPECT_EQ(look.rows, (std::vector<std::size_t>{2, 3, 4, 5}));
    EXPECT_EQ(look.marks,
              (std::vector<Mark>{{0, LineStyle::Heading}, {2, LineStyle::Selected}, {7, LineStyle::Hints}}));
    EXPECT_EQ(look.selected_line, 2u);
    EXPECT_EQ(look.line_count, 8u);
}

TEST(FinishMenu, TheDifficultyRowShowsTheTierAndYourVoteAndHintsFollowTheRow) {
    FinishMenu menu = FinishMenu::for_watch(cup_ends().first, RatingState::NotRated, 0.0f);
    menu.tier = 2;
    menu.your_tier_vote = 2;
    menu.selected = 3;
    MenuLook look = menu.look_as_is(false);
    EXPECT_EQ(lines(look.text)[5], "> Rate difficulty   < Hard >  your vote");
    EXPECT_EQ(lines(look.text)[7], "Up/Down move, Left/Right vote how hard");
    EXPECT_EQ(lines(menu.look_as_is(true).text)[7], "D-pad or stick move, left and right vote how hard");
    menu.your_tier_vote = 3;
    EXPECT_EQ(lines(menu.look_as_is(false).text)[5], "> Rate difficulty   < Hard >");
    EXPECT_TRUE(menu.picks_sideways());

    // The thumbs row: its cursor shows only while it is selected.
    menu.selected = 2;
    menu.thumb = Vote::Down;
    menu.vote = Vote::Up;
    EXPECT_EQ(lines(menu.look_as_is(false).text)[4], "> " + thumbs::rate_row(Vote::Up, Vote::Down));
    EXPECT_EQ(lines(menu.look_as_is(false).text)[7], "Up/Down move, Left/Right pick a thumb, Enter vote");
    EXPECT_EQ(lines(menu.look_as_is(true).text)[7],
              "D-pad or stick move, left and right pick a thumb, A vote");
    EXPECT_TRUE(menu.picks_sideways());
    menu.selected = 1;
    EXPECT_EQ(lines(menu.look_as_is(true).text)[7], "D-pad or stick move, A select");
    EXPECT_FALSE(menu.picks_sideways());
    // A selection outside the rows reads as a choice row's.
    menu.selected = 9;
    EXPECT_EQ(lines(menu.look_as_is(false).text)[7], "Up/Down move, Enter select");
}

TEST(FinishMenu, EveryLineOfTheLookHasTheOneWidthWhateverIsSelected) {
    for (FinishMenu menu :
         {FinishMenu::for_watch(cup_ends().first, RatingState::NotRated, 0.0f),
          *FinishMenu::for_finish(cup_ends().last, 0, 4, ROOM_ALONE, RatingState::VotedUp, 0.0f)}) {
        std::optional<std::uint32_t> width;
        for (std::uint32_t s = 0; s < menu.rows.size(); ++s)
            for (const bool pad : {false, true}) {
                menu.selected = s;
                const MenuLook as_is = menu.look_as_is(pad);
                const MenuLook look = menu.look(pad);
                ASSERT_TRUE(menu.width.has_value());
                if (!width) width = menu.width;
                EXPECT_EQ(menu.width, width) << "set once";
                EXPECT_GE(*width, 56u);
                for (const std::string& l : lines(look.text))
                    EXPECT_EQ(char_count(l), *width) << "[" << l << "]";
                EXPECT_EQ(look.rows, as_is.rows);
                EXPECT_EQ(look.marks, as_is.marks);
                EXPECT_EQ(look.line_count, as_is.line_count);
                EXPECT_EQ(look.selected_line, as_is.selected_line);
            }
    }
}

TEST(FinishMenu, ChoicesReadAsTheirVariantsWithTheirValues) {
    const std::vector<std::pair<FinishChoice, std::string>> cases{
        {choice::NextTrack{}, "NextTrack"},
        {choice::DriveAgain{}, "DriveAgain"},
        {choice::BackToCup{}, "BackToCup"},
        {choice::WatchAgain{}, "WatchAgain"},
        {choice::LeaveRoom{}, "LeaveRoom"},
        {choice::Vote{Vote::Up}, "Vote(Some(Up))"},
        {choice::Vote{Vote::Down}, "Vote(Some(Down))"},
        {choice::Vote{std::nullopt}, "Vote(None)"},
        {choice::RateDifficulty{2}, "RateDifficulty(Some(2))"},
        {choice::RateDifficulty{std::nullopt}, "RateDifficulty(None)"},
    };
    for (const auto& [c, text] : cases) EXPECT_EQ(text_of(c), text);
}

TEST(FinishMenu, BrokenMenusStopSayingWhatIsWrong) {
    auto stop_of = [](auto&& call) {
        common::PanicCatcher catcher;
        try {
            call();
        } catch (const common::PanicCaught& caught) {
            return std::string(caught.what());
        }
        return std::string();
    };
    FinishMenu menu = FinishMenu::for_watch(cup_ends().first, RatingState::NotRated, 0.0f);
    menu.rows[1] = row::Choice{choice::Vote{Vote::Up}};
    EXPECT_EQ(stop_of([&] { menu.look_as_is(false); }), "a vote is what a rating row chooses, not a row");
    menu.selected = 4;
    EXPECT_EQ(stop_of([&] { menu.picks_sideways(); }), "the finish menu's selected row is one of its rows");
}

}  // namespace finish_menu_test
}  // namespace client::menu::finish_menu
