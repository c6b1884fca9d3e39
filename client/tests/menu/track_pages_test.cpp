// The Track and Ghosts pages of a track made in code: its facts and likes,
// the player's best and the world record, the rows with and without an
// account and a board, the vote rows and the hints that follow the cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/campaign_pages.hpp"
#include "client/menu/text.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "client/menu/track_pages.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace track_pages_test {

using game::race::RaceTime;
using game::wire::likes::Vote;

constexpr std::string_view FRANCE = "\U0001F1EB\U0001F1F7";

content::CampaignMap crow() {
    content::CampaignMap map;
    map.id = "0007";
    map.folder = "campaign/0007";
    map.name = "Crow's Flight";
    map.style = "speedfun";
    map.length = "medium";
    map.difficulty = "hard";
    map.author_ms = 41250;
    map.gold_ms = 44000;
    map.silver_ms = 48000;
    map.bronze_ms = 53000;
    map.checkpoints = 4;
    return map;
}

std::string gap(std::size_t n) {
    return std::string(n, ' ');
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

std::vector<std::string> row_texts(const Page& page) {
    const std::vector<std::string> lines = lines_of(page.text);
    std::vector<std::string> rows;
    for (const std::size_t line : page.rows) rows.push_back(lines.at(line));
    return rows;
}

std::string selected_text(const Page& page) {
    return page.selected_line ? lines_of(page.text).at(*page.selected_line) : std::string();
}

std::vector<BoardEntry> board_of(std::size_t n) {
    std::vector<BoardEntry> board;
    for (std::size_t i = 0; i < n; ++i)
        board.push_back({fmt::format("Driver {}", i + 1), static_cast<std::uint32_t>(i + 1),
                         RaceTime{420000 + 1000 * i}});
    return board;
}

TEST(TrackPage, PlacesReadAsEnglishOrdinals) {
    struct Case {
        std::uint32_t place;
        std::string_view text;
    };
    for (const Case& c :
         {Case{1, "World record"}, Case{2, "2nd place"}, Case{3, "3rd place"}, Case{4, "4th place"},
          Case{11, "11th place"}, Case{12, "12th place"}, Case{13, "13th place"}, Case{21, "21st place"},
          Case{22, "22nd place"}, Case{23, "23rd place"}, Case{101, "101st place"}, Case{111, "111th place"},
          Case{112, "112th place"}, Case{1013, "1013th place"}}) {
        EXPECT_EQ(place_text(c.place), c.text) << c.place;
    }
}

TEST(TrackPage, TheLikesLineCountsTheDrivers) {
    struct Case {
        std::optional<content::campaign::Likes> likes;
        std::string_view line;
    };
    for (const Case& c :
         {Case{content::campaign::Likes{1, 0}, "Liked 100% of 1 driver"},
          Case{content::campaign::Likes{2, 1}, "Liked 67% of 3 drivers"},
          Case{content::campaign::Likes{0, 1}, "Liked 0% of 1 driver"},
          Case{content::campaign::Likes{0, 0}, "No votes yet"}, Case{std::nullopt, "No votes yet"}}) {
        testing::EnvParts parts;
        if (c.likes) parts.votes.likes["0007"] = *c.likes;
        const Page page = track_page(Menu{}, parts.env(), crow(), 2);
        EXPECT_EQ(lines_of(page.text).at(2), c.line);
    }
}

TEST(TrackPage, SignedOutTheFactsTheBoardAndTheMedalGhosts) {
    testing::EnvParts parts;
    parts.progress.record("0007", RaceTime{440000});  // equal to gold
    MenuEnv env = parts.env();
    env.board = {{"Alexandrinas Quintero", 1, RaceTime{401234}}, {"Bo", 12, RaceTime{439999}}};
    env.records["0007"] = {"Alexandrinas Quintero", RaceTime{401234}};
    env.flags["Alexandrinas Quintero"] = "FR";
    Menu menu;
    menu.track_cursor = 3;
    const Page page = track_page(menu, env, crow(), 2);
    EXPECT_EQ(page.text,
              "CROW'S FLIGHT\n"
              "speedfun   medium   4 checkpoints\n"
              "No votes yet\n"
              "\n"
              "  Author           0:41.2500\n"
              "  Your best        0:44.0000   GOLD\n"
              "  World record     0:40.1234 by " +
                  std::string(FRANCE) +
                  " Alexandrinas Quintero\n"
                  "\n"
                  "DRIVE\n"
                  "  Drive this track\n"
                  "  Race a ghost\n"
                  "\n"
                  "REPLAYS\n"
                  "  Watch World record   " +
                  std::string(FRANCE) +
                  " Alexandrinas Quinte\u2026  0:40.1234\n"
                  "> Watch 12th place     Bo                       0:43.9999\n"
                  "  Watch Author ghost" +
                  gap(28) +
                  "0:41.2500\n"
                  "  Watch Gold ghost" +
                  gap(30) +
                  "0:44.0000\n"
                  "  Watch Silver ghost" +
                  gap(28) +
                  "0:48.0000\n"
                  "  Watch Bronze ghost" +
                  gap(28) +
                  "0:53.0000\n"
                  "\n"
                  "Up/Down move, Enter select, Escape back to the cup");
    EXPECT_EQ(page.rows.size(), 6u + env.board.size());
    EXPECT_EQ(page.marks.front(), (Mark{0, LineStyle::Heading}));
}

TEST(TrackPage, WithoutABestOrARecordOrABoard) {
    testing::EnvParts parts;
    const Page page = track_page(Menu{}, parts.env(), crow(), 2);
    const std::vector<std::string> lines = lines_of(page.text);
    EXPECT_EQ(lines[5], "  Your best        -");
    EXPECT_EQ(lines[6], "  World record     nobody yet");
    const auto replays = std::find(lines.begin(), lines.end(), "REPLAYS");
    ASSERT_NE(replays, lines.end());
    EXPECT_EQ(*(replays + 1), "  Watch Author ghost" + gap(28) + "0:41.2500");
    EXPECT_EQ(page.rows.size(), 6u);
    EXPECT_EQ(page.text.find("YOUR VOTE"), std::string::npos);
}

TEST(TrackPage, SignedOutACursorBeyondTheRowsSelectsTheBronzeGhostAndHintsStaySelect) {
    testing::EnvParts parts;
    for (const std::size_t board : {0u, 3u}) {
        MenuEnv env = parts.env();
        env.board = board_of(board);
        for (const bool gamepad : {false, true}) {
            env.gamepad = gamepad;
            Menu menu;
            menu.track_cursor = 99;
            const Page page = track_page(menu, env, crow(), 2);
            EXPECT_EQ(page.rows.size(), 6u + board);
            EXPECT_TRUE(selected_text(page).starts_with("> Watch Bronze ghost"));
            EXPECT_EQ(lines_of(page.text).back(), gamepad
                                                      ? "Up/Down move, A select, B back to the cup"
                                                      : "Up/Down move, Enter select, Escape back to the cup");
        }
    }
}

TEST(TrackPage, SignedInTheVoteRowsFollowTheCursor) {
    testing::EnvParts parts;
    parts.votes.my_thumbs.emplace();
    (*parts.votes.my_thumbs)["0007"] = Vote::Up;
    parts.votes.my_tiers["0007"] = 3;
    MenuEnv env = parts.signed_in("Ana");
    env.board = board_of(2);

    struct Case {
        const char* what;
        std::size_t cursor;
        std::uint32_t tier;
        std::optional<Vote> pick;
        std::string thumbs;      // the thumbs row's line
        std::string difficulty;  // the difficulty row's line
        std::string keyboard, gamepad;
    };
    const std::string select_keys = "Up/Down move, Enter select, Escape back to the cup";
    const std::string select_pad = "Up/Down move, A select, B back to the cup";
    for (const Case& c : {
             Case{"on the first row", 0, 3, Vote::Down, "  " + thumbs::rate_row(Vote::Up, std::nullopt),
                  "  Rate difficulty   < Expert >  your vote", select_keys, select_pad},
             Case{"on the thumbs", 8, 3, Vote::Down, "> " + thumbs::rate_row(Vote::Up, Vote::Down),
                  "  Rate difficulty   < Expert >  your vote",
                  "Up/Down move, Left/Right pick a thumb, Enter vote, Escape back to the cup",
                  "Up/Down move, left and right pick a thumb, A vote, B back to the cup"},
             Case{"on the difficulty", 9, 1, std::nullopt, "  " + thumbs::rate_row(Vote::Up, std::nullopt),
                  "> Rate difficulty   < Medium >",
                  "Up/Down move, Left/Right pick a difficulty, Enter vote, Escape back to the cup",
                  "Up/Down move, left and right pick a difficulty, A vote, B back to the cup"},
             Case{"beyond the rows", 40, 3, std::nullopt, "  " + thumbs::rate_row(Vote::Up, std::nullopt),
                  "> Rate difficulty   < Expert >  your vote",
                  "Up/Down move, Left/Right pick a difficulty, Enter vote, Escape back to the cup",
                  "Up/Down move, left and right pick a difficulty, A vote, B back to the cup"},
         }) {
        SCOPED_TRACE(c.what);
        Menu menu;
        menu.track_cursor = c.cursor;
        menu.thumb_pick = c.pick;
        for (const bool gamepad : {false, true}) {
            env.gamepad = gamepad;
            const Page page = track_page(menu, env, crow(), c.tier);
            const std::vector<std::string> lines = lines_of(page.text);
            ASSERT_EQ(page.rows.size(), 10u);
            EXPECT_EQ(lines.at(page.rows[8] - 1), "YOUR VOTE");
            EXPECT_EQ(lines.at(page.rows[8]), c.thumbs);
            EXPECT_EQ(lines.at(page.rows[9]), c.difficulty);
            EXPECT_EQ(lines.back(), gamepad ? c.gamepad : c.keyboard);
        }
    }
}

TEST(TrackPage, ThumbsWithoutTheLoadedVotesAreUnlit) {
    testing::EnvParts parts;
    MenuEnv env = parts.signed_in("Ana");
    Menu menu;
    menu.track_cursor = 6;
    const std::vector<std::string> rows = row_texts(track_page(menu, env, crow(), 2));
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6], "> " + thumbs::rate_row(std::nullopt, std::nullopt));
    EXPECT_EQ(rows[7], "  Rate difficulty   < Hard >");
}

TEST(GhostsPage, MedalTimesThenTheTopDrivers) {
    testing::EnvParts parts;
    MenuEnv env = parts.env();
    env.board = {{"Alexandrinas Quintero", 1, RaceTime{401234}}, {"Bo\nBo", 22, RaceTime{439999}}};
    env.flags["Bo\nBo"] = "FR";  // no flag on this page
    Menu menu;
    menu.ghost_cursor = 4;
    const Page page = ghosts_page(menu, env, crow());
    EXPECT_EQ(page.text,
              "RACE A GHOST\n"
              "Pick a ghost to race on Crow's Flight\n"
              "\n"
              "MEDAL TIMES\n"
              "  AUTHOR   0:41.2500\n"
              "  GOLD     0:44.0000\n"
              "  SILVER   0:48.0000\n"
              "  BRONZE   0:53.0000\n"
              "\n"
              "TOP DRIVERS\n"
              "> World record Alexandrinas Quinte\u2026  0:40.1234\n"
              "  22nd place   Bo Bo                 0:43.9999\n"
              "\n"
              "Up/Down move, Enter select, Escape back to the track");
    EXPECT_EQ(page.marks, (std::vector<Mark>{{0, LineStyle::Heading},
                                             {3, LineStyle::Heading},
                                             {9, LineStyle::Heading},
                                             {10, LineStyle::Selected},
                                             {13, LineStyle::Hints}}));
}

TEST(GhostsPage, AnEmptyBoardHasNoTopDriversAndTheCursorStopsAtBronze) {
    testing::EnvParts parts;
    MenuEnv env = parts.env();
    env.gamepad = true;
    Menu menu;
    menu.ghost_cursor = 12;
    const Page page = ghosts_page(menu, env, crow());
    EXPECT_EQ(page.text.find("TOP DRIVERS"), std::string::npos);
    EXPECT_EQ(page.rows.size(), 4u);
    EXPECT_EQ(selected_text(page), "> BRONZE   0:53.0000");
    EXPECT_EQ(lines_of(page.text).back(), "Up/Down move, A select, B back to the track");
}

// The menu's Track and Ghosts screens show the selected campaign track.
TEST(TrackPage, TheMenuShowsTheSelectedCampaignTrack) {
    testing::EnvParts parts;
    MenuEnv env = parts.signed_in("Ana");
    Menu menu;
    const std::uint32_t track = content::campaign::cups_now()->front().tracks.front();
    menu.open_track(track);
    const content::CampaignMap& map = content::campaign::maps()[track];
    const std::string page = menu.render(env);
    EXPECT_TRUE(page.starts_with(upper(map.name) + "\n" + map.style + "   " + map.length)) << page;
    EXPECT_EQ(menu.look(env).rows.size(), 8u);
    menu.screen = Screen::Ghosts;
    EXPECT_NE(menu.render(env).find("Pick a ghost to race on " + map.name), std::string::npos);
}

}  // namespace track_pages_test
}  // namespace client::menu
