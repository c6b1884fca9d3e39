#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/menu/menu.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace root_rows_test {

using testing::EnvParts;
using testing::labels;
using Labels = std::vector<std::string>;

const RootRow& row_named(const std::vector<RootRow>& rows, std::string_view label) {
    for (const RootRow& row : rows)
        if (row.label == label) return row;
    ADD_FAILURE() << "no row " << label;
    return rows.front();
}

TEST(RootRows, WhichRowsShowInWhichOrder) {
    const Labels rooms = {"Time attack", "Cup of the day", "Rounds", "Teams", "Ranked"};
    auto with = [](Labels head, const Labels& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const Labels game = {"Settings", "Controls", "Quit"};
    const struct {
        const char* name;
        std::function<MenuEnv(EnvParts&)> make;
        Labels labels;
    } cases[] = {
        {"signed out",
         [](EnvParts& p) { return p.env(); },
         {"Sign in with Google", "Settings", "Controls", "Quit"}},
        {"progress not loaded",
         [](EnvParts& p) {
             p.account = neighbours::SignedIn{common::ShownText::cut("Ana")};
             return p.env();
         },
         game},
        {"signed in between races", [](EnvParts& p) { return p.signed_in("Ana"); },
         with(with({"Campaign"}, rooms), game)},
        {"paused in a time-attack room",
         [](EnvParts& p) {
             MenuEnv e = p.signed_in("Ana");
             e.racing = e.in_room = true;
             e.rate_track = 3;  // never offered in a room
             return e;
         },
         with({"Resume", "Leave the room", "Campaign"}, game)},
        {"paused in a teams room",
         [](EnvParts& p) {
             MenuEnv e = p.signed_in("Ana");
             e.racing = e.in_room = e.team_room = true;
             return e;
         },
         with({"Resume", "Change team", "Leave the room", "Campaign"}, game)},
        {"paused alone on a campaign track",
         [](EnvParts& p) {
             MenuEnv e = p.signed_in("Ana");
             e.racing = e.resume_restarts = true;
             e.rate_track = 3;
             return e;
         },
         with(with({"Resume", "Rate this track", "Campaign"}, rooms), game)},
        {"rejoin match",
         [](EnvParts& p) {
             MenuEnv e = p.signed_in("Ana");
             e.match_running = true;
             return e;
         },
         with(with({"Campaign", "Rejoin match"}, rooms), game)},
        {"waiting with an empty link",
         [](EnvParts& p) {
             p.account = neighbours::WaitingForBrowser{common::ShownText::cut("")};
             return p.env();
         },
         with({"Cancel signing in"}, game)},
        {"waiting with a link",
         [](EnvParts& p) {
             p.account = neighbours::WaitingForBrowser{common::ShownText::cut("https://velarkin.net/s/1")};
             return p.env();
         },
         with({"Copy the sign-in link", "Open the sign-in page again", "Cancel signing in"}, game)},
        {"failed",
         [](EnvParts& p) {
             p.account = neighbours::SignInFailed{common::ShownText::cut("no route")};
             return p.env();
         },
         with({"Try again"}, game)},
        {"signing in with an update",
         [](EnvParts& p) {
             p.account = neighbours::SigningIn{};
             MenuEnv e = p.env();
             e.update = update_row(neighbours::UpdateInstalling{});
             return e;
         },
         with({"Installing the update"}, game)},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        EXPECT_EQ(labels(Menu::root_items(c.make(parts))), c.labels) << c.name;
    }
}

TEST(RootRows, ResumeSaysWhetherTheRunRestarts) {
    EnvParts parts;
    MenuEnv e = parts.env();
    e.racing = true;
    EXPECT_EQ(Menu::root_items(e).front().value, "");
    EXPECT_EQ(Menu::root_items(e).front().help, "Go back to your race.");
    e.resume_restarts = true;
    EXPECT_EQ(Menu::root_items(e).front().value, "restarts your run");
    EXPECT_EQ(Menu::root_items(e).front().help,
              "Go back to your race. Your run restarts from the start line.");
}

TEST(RootRows, TheUpdaterWordsItsRow) {
    const struct {
        neighbours::UpdaterState state;
        std::optional<std::string> label, value;
        bool takes;
    } cases[] = {
        {neighbours::UpdaterIdle{}, std::nullopt, std::nullopt, false},
        {neighbours::UpdaterChecking{}, std::nullopt, std::nullopt, false},
        {neighbours::UpdaterUpToDate{}, std::nullopt, std::nullopt, false},
        {neighbours::UpdateOffered{"1.4.2", 123456789}, "Update", "to 1.4.2, 123 MB", true},
        {neighbours::UpdateByStore{}, "A new version is out", "restart Steam to update", false},
        {neighbours::UpdateDownloading{0.5F}, "Downloading the update", "50 percent", false},
        {neighbours::UpdateDownloading{0.996F}, "Downloading the update", "100 percent", false},
        {neighbours::UpdateDownloading{-2.0F}, "Downloading the update", "0 percent", false},
        {neighbours::UpdateInstalling{}, "Installing the update", "", false},
        {neighbours::UpdateFailed{"disk full"}, "The update failed", "try again", true},
    };
    for (const auto& c : cases) {
        const auto row = update_row(c.state);
        ASSERT_EQ(row.has_value(), c.label.has_value()) << c.state.index();
        if (!row) continue;
        EXPECT_EQ(row->label, *c.label);
        EXPECT_EQ(row->value, *c.value);
        EXPECT_EQ(row->takes, c.takes);
    }
    EXPECT_EQ(update_row(neighbours::UpdateFailed{"disk full"})->help, "The update failed: disk full.");
}

TEST(RootRows, CampaignCountsTheMedalledTracks) {
    const auto& maps = content::campaign::maps();
    const std::vector<content::ProgressRow> rows = {
        {maps[0].id, maps[0].medals().bronze, 1},
        {maps[1].id, game::race::RaceTime{maps[1].medals().bronze.units + 1}, 1}};
    EnvParts parts;
    parts.progress = content::Progress::from_rows(rows);
    const auto items = Menu::root_items(parts.signed_in("Ana"));
    EXPECT_EQ(items.front().value, fmt::format("1 of {} tracks with a medal", maps.size()));
}

// The room rows' values at a moment, with or without a fresh status.
struct RoomCase {
    const char* name;
    std::int64_t clock;
    bool status;
    std::uint64_t status_day;
    std::string time_attack;
    std::string cup;
};

TEST(RootRows, RoomValuesFollowTheClockAndTheStatus) {
    using testing::at_time;
    const auto ids = testing::five_ids();
    // At 10:30 the slot is 63, the circuit's track (63 - 61) mod 5 = 2; at
    // 11:20 the slot is 68, the track (68 - 61) mod 5 = 2 as well.
    const std::string title = content::campaign::maps()[2].name;
    const RoomCase cases[] = {
        {"10:30 with a status", at_time(10, 30), true, testing::test_day,
         "7 driving, " + title + ", next track in 10 min 0 s",
         "starts 11:00 UTC (in 30 min 0 s), 12 qualifying"},
        {"10:30 without", at_time(10, 30), false, 0, "next track in 10 min 0 s",
         "starts 11:00 UTC (in 30 min 0 s)"},
        {"yesterday's status", at_time(10, 31, 5), true, testing::test_day - 1,
         "7 driving, next track in 8 min 55 s", "starts 11:00 UTC (in 28 min 55 s), 12 qualifying"},
        {"11:20 with a status", at_time(11, 20), true, testing::test_day,
         "7 driving, " + title + ", next track in 10 min 0 s", "knockout on " + title + ", 12 still in"},
        {"11:20 without", at_time(11, 20), false, 0, "next track in 10 min 0 s", "knockout under way"},
        {"05:00, later", at_time(5, 0), false, 0, "next track in 10 min 0 s",
         "starts 11:00 UTC (in 6 h 0 min)"},
        {"a negative clock", -50, false, 0, "next track in 10 min 0 s", "starts 03:00 UTC (in 3 h 0 min)"},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        parts.status.circuit = ids;
        parts.status.drivers = {{game::wire::messages::Mode::TimeAttack, 7},
                                {game::wire::messages::Mode::Rounds, 0}};
        parts.status.cup_drivers = 12;
        MenuEnv e = parts.signed_in("Ana");
        e.clock_secs = c.clock;
        if (c.status) e.daily = Daily{c.status_day, &parts.status};
        const auto rows = Menu::root_items(e);
        EXPECT_EQ(row_named(rows, "Time attack").value, c.time_attack) << c.name;
        EXPECT_EQ(row_named(rows, "Cup of the day").value, c.cup) << c.name;
        if (c.status) {
            EXPECT_TRUE(row_named(rows, "Rounds").value.starts_with("0 driving, ")) << c.name;
        } else {
            EXPECT_FALSE(row_named(rows, "Teams").value.contains("driving")) << c.name;
        }
    }
}

TEST(RootRows, RankedValue) {
    EnvParts parts;
    parts.status.queued = 4;
    parts.status.in_matches = 8;
    MenuEnv e = parts.signed_in("Ana");
    EXPECT_EQ(row_named(Menu::root_items(e), "Ranked").value, "races against drivers of your skill");
    e.ranked = RankedStanding{common::ShownText::cut("Gold II"), 1540};
    EXPECT_EQ(row_named(Menu::root_items(e), "Ranked").value,
              "races against drivers of your skill, you are Gold II 1540");
    e.daily = Daily{0, &parts.status};  // the ranked counts do not wait for today's tracks
    EXPECT_EQ(row_named(Menu::root_items(e), "Ranked").value, "4 in queue, 8 racing, you are Gold II 1540");
}

// The site's division is its cut, and the Ranked row wraps it under its
// value like a field: no line of the page runs past the page's width, and
// a CR LF in it opens no line of its own.
TEST(RootRows, ARankedDivisionOfAnyLengthWrapsUnderTheRow) {
    EnvParts parts;
    MenuEnv e = parts.signed_in("Ana");
    std::string division = "Gold\r\n> Quit";
    division += std::string(20000, 'G');
    e.ranked = RankedStanding{common::ShownText::cut(division), 1540};
    Menu menu;
    const std::string page = menu.render(e);
    std::size_t widest = 0;
    std::size_t ranked_lines = 0;
    std::size_t at = 0;
    while (at <= page.size()) {
        const std::size_t end = std::min(page.find('\n', at), page.size());
        const std::string_view line = std::string_view(page).substr(at, end - at);
        widest = std::max(widest, common::char_count(line));
        if (line.find("GGGG") != std::string_view::npos) ++ranked_lines;
        EXPECT_FALSE(line.starts_with("> Quit")) << "the division opened a line of its own";
        at = end + 1;
    }
    EXPECT_LE(widest, PAGE_CHARS);
    EXPECT_GE(ranked_lines, 2u) << "the value goes on in lines under the row";
    const std::vector<RootRow> rows = Menu::root_items(e);
    EXPECT_TRUE(row_named(rows, "Ranked").value.ends_with("\u2026 1540"));
}

}  // namespace root_rows_test
}  // namespace client::menu
