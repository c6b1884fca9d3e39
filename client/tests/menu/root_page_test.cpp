#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/account/account.hpp"
#include "client/content/campaign.hpp"
#include "client/input/menu/actions.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/text.hpp"
#include "client/menu/track_pages.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace root_page_test {

using testing::EnvParts;

std::string golden(const std::string& name) {
    const std::string path = std::string(VELARKIN_SOURCE_DIR) + "/client/tests/golden/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Compares with the golden file; on a difference writes the page beside the
// test program so it can be looked at.
void expect_golden(const std::string& text, const std::string& name) {
    const std::string want = golden(name);
    EXPECT_EQ(text, want) << name;
    if (text != want) std::ofstream(name + ".actual", std::ios::binary) << text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RootPage, SignedOut) {
    EnvParts parts;
    Menu menu;
    const MenuLook look = menu.look(parts.env());
    expect_golden(look.text, "menu_root_signed_out.txt");
    EXPECT_EQ(look.row_texts(),
              (std::vector<std::string>{"Sign in with Google", "Settings", "Controls", "Quit"}));
    EXPECT_EQ(look.selected_line, look.rows.front());
    EXPECT_TRUE(look.text.ends_with("\nUp/Down move, Enter select"));
}

TEST(RootPage, SignedInWithStatsAndTodaysTracks) {
    EnvParts parts;
    const auto& maps = content::campaign::maps();
    const std::vector<content::ProgressRow> rows = {{maps[0].id, maps[0].medals().author, 2},
                                                    {maps[1].id, maps[1].medals().silver, 1}};
    parts.progress = content::Progress::from_rows(rows);
    parts.status.circuit = testing::five_ids();
    parts.status.circuit[4] = "not-a-campaign-id";
    parts.status.drivers = {{game::wire::messages::Mode::TimeAttack, 3}};
    parts.status.cup_drivers = 8;
    parts.status.queued = 1;
    parts.status.in_matches = 4;
    MenuEnv env = parts.signed_in("Ana Lima");
    env.stats = WorldStats{7, 120, 900, 1};
    env.clock_secs = testing::at_time(10, 30);
    env.daily = Daily{testing::test_day, &parts.status};
    Menu menu;
    menu.root_cursor = 1;
    expect_golden(menu.render(env), "menu_root_signed_in.txt");

    const auto lines = lines_of(menu.render(env));
    EXPECT_EQ(lines[2], "  World rank       #7 of 120   900 points   1 world record");
    // Stale tracks of the day are unknown, never yesterday's.
    env.daily = Daily{testing::test_day - 1, &parts.status};
    EXPECT_TRUE(menu.render(env).contains("Today's tracks: unknown (the server is not answering)"));
}

TEST(RootPage, PausedOnAGamepad) {
    EnvParts parts;
    parts.account = neighbours::SignedIn{common::ShownText::cut("Ana")};
    MenuEnv env = parts.env();
    env.racing = env.gamepad = env.resume_restarts = true;
    env.notice = "Lost the connection to the room. Check your internet and try again.";
    Menu menu;
    const MenuLook look = menu.look(env);
    expect_golden(look.text, "menu_root_paused_gamepad.txt");
    EXPECT_TRUE(look.text.contains("D-pad or stick move, A select, B or Start resumes the race\n\n"));
    EXPECT_EQ(look.marks.back().second, LineStyle::Notice);
}

TEST(RootPage, ValuesStartAfterTheWidestLabel) {
    EnvParts parts;
    MenuEnv env = parts.signed_in("Ana");
    const auto narrow = lines_of(Menu().render(env));
    for (const auto& line : narrow) {
        if (line.starts_with("> Campaign") || line.starts_with("  Time attack")) {
            EXPECT_NE(line[19], ' ') << line;
            EXPECT_EQ(line.substr(17, 2), "  ") << line;
        }
    }
    // A 20-character label moves every value to after 25 characters.
    env.update = UpdateRow{"Downloading updates!", "50 percent", "", false};
    ASSERT_EQ(char_count(env.update->label), 20u);
    for (const auto& line : lines_of(Menu().render(env))) {
        if (line.starts_with("> Downloading")) {
            EXPECT_EQ(line.substr(25), "50 percent");
        }
        if (line.starts_with("  Campaign")) {
            EXPECT_EQ(line.find(" of "), 26u) << line;
        }
    }
}

TEST(RootPage, HelpAreaKeepsItsHeightAndShowsTheMessage) {
    EnvParts parts;
    MenuEnv env = parts.signed_in("Ana");
    Menu menu;
    const std::size_t lines_on_campaign = lines_of(menu.render(env)).size();
    menu.root_cursor = 8;  // "Quit": a one-line help
    const std::string quit_page = menu.render(env);
    EXPECT_EQ(lines_of(quit_page).size(), lines_on_campaign);
    EXPECT_TRUE(quit_page.contains("\nQuit the game.\n"));
    menu.message = common::OwnText("That room is full. Try another kind of room.");
    EXPECT_TRUE(menu.render(env).contains("\nThat room is full. Try another kind of room.\n"));
    EXPECT_FALSE(menu.render(env).contains("Quit the game."));
    // A stored cursor past the end selects the first row.
    menu.root_cursor = 40;
    EXPECT_EQ(menu.look(env).selected_line, menu.look(env).rows.front());
}

// The website's words reach the menu through their shown copies: a name, a
// link or an error of any length and with any control characters is cut,
// cleaned and broken into lines of the page's width, so that no line of the
// page is wider than a page of the game's own words; the track page's
// record holder likewise, while the flag is still found by the name as sent.
TEST(RootPage, TheSitesWordsAreCutAndBrokenToThePagesWidth) {
    std::string hostile = "Zo\u00eb\x1b[2J\r\n\u2028";
    while (hostile.size() < (std::size_t{1} << 20)) hostile += "E\x7f";
    std::string long_word(20'000, 'E');
    const struct {
        std::string what;
        account::Status status;
        std::string starts;
    } cases[] = {
        {"a user name", account::status::SignedIn{hostile}, "  Driver           Zo\u00eb [2J E E E"},
        {"a one-word user name", account::status::SignedIn{long_word}, "  Driver           EEEE"},
        {"a sign-in link", account::status::Linking{"https://site.test/" + long_word},
         "https://site.test/EEE"},
        {"an error", account::status::Failed{long_word}, "Cannot sign in: EEE"},
        {"an error with controls", account::status::Failed{hostile}, "Cannot sign in: Zo\u00eb [2J E E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnvParts parts;
        parts.account = client::input::menu::menu_account(c.status);
        MenuEnv env = parts.env();
        env.progress_loaded = true;
        const std::string text = Menu().render(env);
        bool found = false;
        for (const std::string& line : lines_of(text)) {
            EXPECT_LE(char_count(line), PAGE_CHARS) << line;
            for (const char ch : line) EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f);
            found = found || line.starts_with(c.starts);
        }
        EXPECT_TRUE(found) << text;
        EXPECT_TRUE(text.contains("\u2026")) << "cut where the site's words were too long";
        EXPECT_FALSE(text.contains("\u2028"));
    }

    EnvParts parts;
    MenuEnv env = parts.env();
    const auto& map = content::campaign::maps().front();
    env.records[map.id] = {hostile, game::race::RaceTime{401234}};
    env.flags[hostile] = "FR";
    const Page page = track_page(Menu(), env, map, 0);
    bool holder = false;
    for (const std::string& line : lines_of(page.text)) {
        EXPECT_LE(char_count(line), PAGE_CHARS) << line;
        holder = holder || line.contains("\U0001F1EB\U0001F1F7 Zo\u00eb [2J E E");
    }
    EXPECT_TRUE(holder) << "the holder's flag is found by the name as sent, and shown with the cut name";
}

}  // namespace root_page_test
}  // namespace client::menu
