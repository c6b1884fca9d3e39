#include "client/menu/tab_screen/tab_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/text.hpp"

namespace client::menu::tab_screen {
namespace tab_screen_test {

using game::wire::PlayerId;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;
using game::wire::messages::StandingRow;
using game::wire::messages::Standings;

StandingRow driver(std::uint32_t id, std::string name, std::optional<std::uint64_t> time = std::nullopt) {
    StandingRow row;
    row.player = PlayerId{id};
    row.name = std::move(name);
    if (time) row.time = game::race::RaceTime{*time};
    row.status.kind = DriverStatus::Kind::Driving;
    row.ping_ms = 40;
    return row;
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

// The colour drawn last over the character at `at`.
std::optional<Rgb> colour_at(const TabScreen& tab, std::size_t at) {
    std::optional<Rgb> found;
    for (const ColorRange& r : tab.ranges)
        if (r.start <= at && at < r.end) found = r.colour;
    return found;
}

TEST(TabScreen, TimeAttackTimesAndGaps) {
    Standings standings;
    standings.rows = {driver(1, "Ana", 754321), driver(2, "Bo", 760000), driver(3, "Cy")};
    const TabScreen tab = render({.standings = standings, .hint = "hint", .rows_per_page = 10});
    const auto lines = lines_of(tab.text);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "       Driver                      Best      Gap  Status            Ping");
    EXPECT_EQ(lines[2], "    1  Ana                     1:15.432           driving             40");
    EXPECT_EQ(lines[3], "    2  Bo                      1:16.000   +0.567  driving             40");
    EXPECT_EQ(lines[4], "    3  Cy                      -:--.---           driving             40");
    EXPECT_EQ(lines[6], "hint");
    EXPECT_EQ(tab.shown, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(tab.pages, 1u);
}

TEST(TabScreen, GapsCountFromTheLeaderOfEveryPageAndKeepSeconds) {
    Standings standings;
    standings.rows = {driver(1, "A", 600000), driver(2, "B", 610000), driver(3, "C", 1351230)};
    const TabScreen tab = render({.standings = standings, .page = 1, .rows_per_page = 2});
    EXPECT_TRUE(lines_of(tab.text)[2].contains("+75.123")) << tab.text;
}

TEST(TabScreen, PagesAndTheOwnRow) {
    Standings standings;
    for (std::uint32_t i = 0; i < 10; ++i) standings.rows.push_back(driver(i + 1, "D" + std::to_string(i)));
    const struct {
        std::size_t asked, per_page;
        std::optional<std::uint32_t> me;
        std::size_t page, pages;
        std::vector<std::size_t> shown;
    } cases[] = {
        {7, 4, std::nullopt, 2, 3, {8, 9}},
        {0, 1, std::nullopt, 0, 5, {0, 1}},
        {0, 2, std::nullopt, 0, 5, {0, 1}},
        {0, 4, 10, 0, 3, {0, 1, 2, 9}},
        {2, 4, 10, 2, 3, {8, 9}},
        {2, 4, 1, 2, 3, {8, 9, 0}},
        {0, 4, 4294967295U, 0, 3, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        std::optional<PlayerId> me;
        if (c.me) me = PlayerId{*c.me};
        const TabScreen tab =
            render({.me = me, .standings = standings, .page = c.asked, .rows_per_page = c.per_page});
        EXPECT_EQ(tab.page, c.page) << c.asked << '/' << c.per_page;
        EXPECT_EQ(tab.pages, c.pages);
        EXPECT_EQ(tab.shown, c.shown) << c.asked << '/' << c.per_page;
    }
}

TEST(TabScreen, OwnAndPickedLinesAreMarkedAndColoured) {
    Standings standings;
    for (std::uint32_t i = 0; i < 10; ++i) standings.rows.push_back(driver(i + 1, "D" + std::to_string(i)));
    standings.rows[1].status.kind = DriverStatus::Kind::Winner;
    standings.rows[2].status = {DriverStatus::Kind::KnockedOut, 3};
    const TabScreen tab = render({.picked = 0,
                                  .me = PlayerId{10},
                                  .standings = standings,
                                  .muted = {"D2"},
                                  .hint = "h",
                                  .rows_per_page = 4});
    const auto lines = lines_of(tab.text);
    EXPECT_TRUE(lines[2].starts_with("*   1  D0")) << lines[2];
    EXPECT_TRUE(lines[4].ends_with("  muted")) << lines[4];
    EXPECT_TRUE(lines[4].contains("out in round 3"));
    EXPECT_EQ(lines[5], "  ...");
    EXPECT_TRUE(lines[6].starts_with(">  10  D9")) << lines[6];
    EXPECT_EQ(lines.back(), "page 1 of 3, Page Up and Page Down or the mouse wheel turn it");

    std::size_t at = 0;
    std::vector<std::size_t> starts;
    for (const auto& line : lines) {
        starts.push_back(at);
        at += char_count(line) + 1;
    }
    EXPECT_EQ(colour_at(tab, starts[1]), green);
    EXPECT_EQ(colour_at(tab, starts[2]), picked_colour);
    EXPECT_EQ(colour_at(tab, starts[3]), gold);
    EXPECT_EQ(colour_at(tab, starts[4]), grey);
    EXPECT_EQ(colour_at(tab, starts[5]), grey);
    EXPECT_EQ(colour_at(tab, starts[6]), own_colour);

    // The own row picked too: marked as own, drawn in the picked colour.
    const TabScreen both =
        render({.picked = 9, .me = PlayerId{10}, .standings = standings, .rows_per_page = 4});
    const auto both_lines = lines_of(both.text);
    EXPECT_TRUE(both_lines[6].starts_with(">")) << both_lines[6];
    std::size_t own_start = 0;
    for (std::size_t i = 0; i < 6; ++i) own_start += char_count(both_lines[i]) + 1;
    EXPECT_EQ(colour_at(both, own_start), picked_colour);
}

TEST(TabScreen, TeamsTotalsAndTeamCells) {
    Standings standings;
    standings.mode = 2;
    standings.teams = {{0, 12, 3}, {1, 9, 2}};
    standings.rows = {driver(1, "Ana"), driver(2, "Bo")};
    standings.rows[0].team = 0;
    standings.rows[1].team = 1;
    standings.rows[1].points = 9;
    standings.rows[1].gained = 4;
    const TabScreen tab =
        render({.me = PlayerId{1}, .standings = standings, .hint = "h", .rows_per_page = 10});
    const auto lines = lines_of(tab.text);
    EXPECT_EQ(lines[0], "Red 12 points (3 drivers)     Blue 9 points (2 drivers)");
    ASSERT_GE(tab.ranges.size(), 2u);
    EXPECT_EQ(tab.ranges[0], (ColorRange{0, 25, red_team}));
    EXPECT_EQ(tab.ranges[1], (ColorRange{30, 55, blue_team}));
    EXPECT_EQ(lines[2], "       Team  Driver                  Pts  Last      Best  Status            Ping");
    EXPECT_EQ(lines[4], "    2  Blue  Bo                        9    +4  -:--.---  driving             40");
    // Only the other driver's team cell is coloured; the own line keeps its colour.
    const ColorRange& last = tab.ranges.back();
    EXPECT_EQ(last.colour, grey);  // the hint
    std::size_t team_ranges = 0;
    for (const ColorRange& r : tab.ranges) {
        if (r.colour == blue_team && r.end - r.start == 4) ++team_ranges;
        EXPECT_FALSE(r.colour == red_team && r.end - r.start == 3) << "the own row's team cell";
    }
    EXPECT_EQ(team_ranges, 1u);
}

TEST(TabScreen, EmptyStandingsAndRowsWithoutADriver) {
    Standings standings;
    EXPECT_EQ(render({.standings = standings, .hint = "h"}).text,
              "\n       Driver                      Best      Gap  Status            Ping\n\nh");
    standings.mode = 2;
    standings.teams = {{0, 0, 0}};
    EXPECT_TRUE(
        render({.standings = standings, .hint = "h"}).text.starts_with("Red 0 points (0 drivers)\n\n"));

    Standings ghost;
    ghost.rows = {driver(4294967295U, "Ghost", 700000)};
    const TabScreen tab = render({.me = PlayerId{4294967295U}, .standings = ghost, .hint = "h"});
    EXPECT_EQ(lines_of(tab.text)[2],
              "    1  Ghost                   1:10.000           driving               ");
}

TEST(TabScreen, NamesFromTheNetworkStayOneRow) {
    Standings standings;
    standings.rows = {driver(1, "A\nB"), driver(2, "\ue000\ue000Zo\u00eb")};
    standings.rows[1].flag = "";
    const TabScreen tab = render({.standings = standings, .hint = "h"});
    const auto lines = lines_of(tab.text);
    ASSERT_EQ(lines.size(), 6u) << tab.text;
    EXPECT_TRUE(lines[2].starts_with("    1  A B   ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("    2  Zo\u00eb                     -:--.---")) << lines[3];
    std::string long_name(30, 'x');
    standings.rows = {driver(1, long_name)};
    EXPECT_TRUE(
        lines_of(render({.standings = standings}).text)[2].contains(std::string(21, 'x') + "\u2026 "));
}

TEST(TabScreen, StatusWords) {
    using K = DriverStatus::Kind;
    const std::pair<DriverStatus, std::string> cases[] = {
        {{K::Loading, 0}, "loading"},
        {{K::Driving, 0}, "driving"},
        {{K::Finished, 0}, "finished"},
        {{K::DidNotFinish, 0}, "did not finish"},
        {{K::Watching, 0}, "watching"},
        {{K::WaterBreak, 0}, "water break"},
        {{K::In, 0}, "in"},
        {{K::KnockedOut, 2}, "out in round 2"},
        {{K::Winner, 0}, "WINNER"},
        {{K::Away, 0}, "away"},
        {{K::Queued, 0}, "in the queue"},
    };
    for (const auto& [status, words] : cases) EXPECT_EQ(status_words(status), words);
}

TEST(TabScreen, Durations) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0 s"},          {59, "59 s"},        {60, "1 min 0 s"}, {3599, "59 min 59 s"},
        {3600, "1 h 0 min"}, {7260, "2 h 1 min"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(duration_text(seconds), text);
}

TEST(TabScreen, RoomLines) {
    RoomState room;
    room.mode = 3;
    room.phase = RoomPhase::Race;
    room.race = 1;
    room.races = 5;
    room.phase_left_ms = 90000;
    EXPECT_EQ(room_line(3, &room, 500, "Loop"), "Cup of the day   race 2 of 5, time left 1 min 30 s");
    EXPECT_EQ(room_line(3, &room, 95000, "Loop"), "Cup of the day   race 2 of 5, time left 0 s");
    EXPECT_EQ(room_line(3, nullptr, 0, "Loop"), "Cup of the day");

    room.race = 4294967295U;
    room.races = 4294967295U;
    room.phase = RoomPhase::Grid;
    room.start_left_ms = 2500;
    EXPECT_EQ(room_line(1, &room, 0, ""), "Rounds   race 4294967296 of 4294967295, green light in 3 s");

    room.phase = RoomPhase::WaterBreak;
    room.slot_left_ms = 61000;
    // The note shows as the session keeps it: its cut, cleaned copy.
    EXPECT_EQ(room_line(0, &room, 1000, "Pine Loop", common::ShownText::cut("Back\nsoon")),
              "Time attack   Water break, next track in 1 min 0 s: Pine Loop\nBack soon");
    room.phase = RoomPhase::FreeDrive;
    EXPECT_EQ(room_line(4, &room, 0, ""), "Ranked   next track in 1 min 1 s");
}

}  // namespace tab_screen_test
}  // namespace client::menu::tab_screen
