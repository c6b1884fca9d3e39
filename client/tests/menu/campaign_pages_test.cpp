// The campaign's pages built from a small campaign made in code: the cup list
// with its medal counts, the search results, and one cup's tracks with likes,
// medals and world records; last, the menu shows them on its screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/campaign_pages.hpp"
#include "client/menu/text.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace campaign_pages_test {

using game::race::RaceTime;

constexpr std::string_view FRANCE = "\U0001F1EB\U0001F1F7";

// A track whose medal times are 30, 32, 34 and 36 seconds.
content::CampaignMap track(std::string id, std::string name, std::uint32_t checkpoints = 3) {
    content::CampaignMap map;
    map.id = std::move(id);
    map.name = std::move(name);
    map.folder = "campaign/" + map.id;
    map.style = "tech";
    map.length = "short";
    map.difficulty = "easy";
    map.author_ms = 30000;
    map.gold_ms = 32000;
    map.silver_ms = 34000;
    map.bronze_ms = 36000;
    map.checkpoints = checkpoints;
    return map;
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

std::string row_of(const Page& page, std::size_t row) {
    return lines_of(page.text).at(page.rows.at(row));
}

// A campaign of `n` tracks "0001", "0002", ... named "Track 1", ...
struct Small {
    std::vector<content::CampaignMap> maps;
    content::campaign::CupList cups;

    CampaignView view() const { return {maps, cups}; }
};

Small campaign_of(std::vector<std::size_t> cup_sizes) {
    Small small;
    std::uint32_t tier = 0;
    for (const std::size_t size : cup_sizes) {
        content::campaign::Cup cup{.tracks = {}, .tier = tier++};
        for (std::size_t i = 0; i < size; ++i) {
            const auto index = static_cast<std::uint32_t>(small.maps.size());
            small.maps.push_back(track(fmt::format("{:04}", index + 1), fmt::format("Track {}", index + 1)));
            cup.tracks.push_back(index);
        }
        small.cups.push_back(std::move(cup));
    }
    return small;
}

TEST(CampaignPage, ASearchWithoutAMatchSaysSoAndHowToGoBack) {
    const Small small = campaign_of({3});
    testing::EnvParts parts;
    for (const bool gamepad : {false, true}) {
        MenuEnv env = parts.env();
        env.gamepad = gamepad;
        Menu menu;
        menu.screen = Screen::Campaign;
        menu.search = "zzz";
        const Page page = search_page(menu, env, small.view(), {});
        EXPECT_EQ(page.text,
                  "CAMPAIGN\nFind a track: zzz_\n\n  No track has that in its name.\n\nBackspace delete, "
                  "Escape clear "
                  "the search");
        EXPECT_EQ(page.marks,
                  (std::vector<Mark>{{0, LineStyle::Heading}, {3, LineStyle::Note}, {5, LineStyle::Hints}}));
        EXPECT_TRUE(page.rows.empty());
    }
}

TEST(CampaignPage, SearchResultsShowTheirCupsTierTimesAndMedals) {
    Small small = campaign_of({2, 1});
    small.maps[0].name = "A Name Longer Than Twenty";
    small.maps.push_back(track("0099", "Cupless"));  // in no cup
    testing::EnvParts parts;
    parts.progress.record("0001", RaceTime{320000});  // equal to gold
    const MenuEnv env = parts.env();
    Menu menu;
    menu.search = "a";
    menu.search_cursor = 5;  // past the end: the last result is selected

    struct Case {
        std::vector<std::uint32_t> results;
        std::string hints;
    };
    for (const Case& c :
         {Case{{2}, "1 track found   Up/Down move, Enter open, Backspace delete, Escape clear"},
          Case{{0, 2, 3}, "3 tracks found   Up/Down move, Enter open, Backspace delete, Escape clear"}}) {
        const Page page = search_page(menu, env, small.view(), c.results);
        const std::vector<std::string> lines = lines_of(page.text);
        EXPECT_EQ(lines.back(), c.hints);
        EXPECT_EQ(lines[1], "Find a track: a_");
        EXPECT_EQ(lines[3], "  track                difficulty    author   your best medal");
        ASSERT_EQ(page.rows.size(), c.results.size());
        EXPECT_EQ(page.selected_line, page.rows.back());
    }
    const Page page = search_page(menu, env, small.view(), std::vector<std::uint32_t>{0, 2, 3});
    EXPECT_EQ(row_of(page, 0), "  A Name Longer Than \u2026 Easy       0:30.0000   0:32.0000 GOLD");
    EXPECT_EQ(row_of(page, 1), "  Track 3              Medium     0:30.0000           - ");
    EXPECT_EQ(row_of(page, 2), "> Cupless                         0:30.0000           - ");
}

TEST(CampaignPage, CupRowsCountEachMedalWithTiesEarningIt) {
    // One cup of 10 tracks; the first track's best decides the counts.
    struct Case {
        const char* what;
        std::optional<std::uint64_t> best;  // race-time units
        std::string counts;                 // the row after the tier name
    };
    for (const Case& c : {
             Case{"no best", std::nullopt, "     0/10        -     -       -       -"},
             Case{"equal to author", 300000, "     1/10        1     -       -       -"},
             Case{"just past author", 300001, "     1/10        -     1       -       -"},
             Case{"equal to gold", 320000, "     1/10        -     1       -       -"},
             Case{"just past gold", 320001, "     1/10        -     -       1       -"},
             Case{"equal to bronze", 360000, "     1/10        -     -       -       1"},
             Case{"past bronze", 360001, "     0/10        -     -       -       -"},
         }) {
        SCOPED_TRACE(c.what);
        const Small small = campaign_of({10});
        testing::EnvParts parts;
        if (c.best) parts.progress.record("0001", RaceTime{*c.best});
        Menu menu;
        const Page page = campaign_page(menu, parts.env(), small.view());
        EXPECT_EQ(row_of(page, 0), "> Easy        " + c.counts);
    }
}

TEST(CampaignPage, TheCupListTalliesEveryTrackAndOffersTheSearch) {
    const Small small = campaign_of({2, 3});
    testing::EnvParts parts;
    parts.progress.record("0001", RaceTime{290000});  // author
    parts.progress.record("0002", RaceTime{330000});  // silver
    parts.progress.record("0005", RaceTime{340000});  // silver
    parts.progress.record("0004", RaceTime{999999});  // no medal
    Menu menu;
    menu.campaign_cursor = 7;  // past the end: the last cup
    const Page keyboard = campaign_page(menu, parts.env(), small.view());
    EXPECT_EQ(keyboard.text,
              "CAMPAIGN\n"
              "3 of 5 tracks with a medal   author 1  gold 0  silver 2  bronze 0\n"
              "\n"
              "  difficulty     medals   author  gold  silver  bronze\n"
              "  Easy             2/2         1     -       1       -\n"
              "> Medium           1/3         -     -       1       -\n"
              "\n"
              "Type a track's name to search for it.\n"
              "\n"
              "Up/Down move, Left/Right change tier, Enter open, Escape back");
    EXPECT_EQ(
        keyboard.marks,
        (std::vector<Mark>{
            {0, LineStyle::Heading}, {3, LineStyle::Note}, {5, LineStyle::Selected}, {9, LineStyle::Hints}}));

    MenuEnv pad = parts.env();
    pad.gamepad = true;
    const std::vector<std::string> lines = lines_of(campaign_page(menu, pad, small.view()).text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], "> Medium           1/3         -     -       1       -");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "Up/Down move, Left/Right change tier, A open, B back");
}

TEST(CampaignPage, ALongCupListScrollsWithoutArrowNotes) {
    Small small = campaign_of(std::vector<std::size_t>(22, 1));
    for (content::campaign::Cup& cup : small.cups) cup.tier %= 5;
    testing::EnvParts parts;
    Menu menu;
    menu.campaign_cursor = 21;
    const Page page = campaign_page(menu, parts.env(), small.view());
    EXPECT_EQ(page.rows.size(), 20u);
    EXPECT_EQ(page.first_item, 2u);
    EXPECT_EQ(menu.campaign_scroll, 2u);
    EXPECT_EQ(page.text.find("\u25b2"), std::string::npos);
    EXPECT_EQ(page.text.find("\u25bc"), std::string::npos);
    EXPECT_EQ(page.selected_line, page.rows.back());
}

TEST(CupPage, LikedSharesRoundHalvesUp) {
    struct Case {
        std::uint32_t up, down;
        std::optional<std::uint32_t> percent;
    };
    for (const Case& c :
         {Case{2, 1, 67}, Case{1, 1, 50}, Case{0, 0, std::nullopt}, Case{1, 0, 100}, Case{0, 5, 0},
          Case{1, 2, 33}, Case{1, 199, 1}, Case{1, 201, 0}, Case{4000000000u, 4000000000u, 50}}) {
        neighbours::VoteData votes;
        votes.likes["0001"] = {c.up, c.down};
        EXPECT_EQ(liked_percent(votes, "0001"), c.percent) << c.up << " up, " << c.down << " down";
    }
    EXPECT_EQ(liked_percent(neighbours::VoteData{}, "0001"), std::nullopt);
}

TEST(CupPage, RowsShowLikesTimesMedalsAndRecordHolders) {
    Small small = campaign_of({4});
    small.cups[0].tier = 1;
    small.maps[1].checkpoints = 12;
    testing::EnvParts parts;
    parts.votes.likes["0001"] = {2, 1};
    parts.votes.likes["0002"] = {1, 1};
    parts.progress.record("0001", RaceTime{320000});
    parts.progress.record("0003", RaceTime{295000});
    MenuEnv env = parts.env();
    env.records["0001"] = {"Alexandrinas", RaceTime{281234}};  // 12 characters
    env.records["0003"] = {"Bo", RaceTime{1234567}};
    env.flags["Alexandrinas"] = "FR";
    Menu menu;
    menu.cup_cursor = 2;
    const Page page = cup_page(menu, env, small.view());
    EXPECT_EQ(page.text,
              "MEDIUM\n"
              "2 of 4 tracks with a medal\n"
              "\n"
              "  track                cp liked     author   your best medal      record  holder\n"
              "  Track 1               3   67%  0:30.0000   0:32.0000 GOLD    0:28.1234  " +
                  std::string(FRANCE) +
                  " Alexandr\u2026\n"
                  "  Track 2              12   50%  0:30.0000           -                 -  nobody yet\n"
                  "> Track 3               3     -  0:30.0000   0:29.5000 AUTHOR  2:03.4567  Bo\n"
                  "  Track 4               3     -  0:30.0000           -                 -  nobody yet\n"
                  "\n"
                  "Type a track's name to search for it.\n"
                  "\n"
                  "Track 3 of 4   Up/Down move, Enter open, Escape back");
    MenuEnv pad = env;
    pad.gamepad = true;
    EXPECT_TRUE(cup_page(menu, pad, small.view())
                    .text.ends_with("2:03.4567  Bo\n  Track 4               3     -  "
                                    "0:30.0000           -                 -  "
                                    "nobody yet\n\nTrack 3 of 4   Up/Down move, A "
                                    "open, B back"));
}

TEST(CupPage, TwentyOneTracksWithTheCursorOnTheLastShowTheLastTwenty) {
    const Small small = campaign_of({21});
    testing::EnvParts parts;
    Menu menu;
    menu.cup_cursor = 20;
    const Page page = cup_page(menu, parts.env(), small.view());
    const std::vector<std::string> lines = lines_of(page.text);
    ASSERT_EQ(page.rows.size(), 20u);
    EXPECT_EQ(lines[4], "  \u25b2 1 more tracks above");
    EXPECT_TRUE(row_of(page, 0).starts_with("  Track 2 "));
    EXPECT_TRUE(row_of(page, 19).starts_with("> Track 21 "));
    EXPECT_EQ(lines[page.rows.back() + 1], "");  // the empty note below
    EXPECT_EQ(page.first_item, 1u);
    EXPECT_EQ(menu.cup_scroll, 1u);
    EXPECT_TRUE(lines.back().starts_with("Track 21 of 21   "));
    const auto below =
        std::find(page.marks.begin(), page.marks.end(), Mark{page.rows.back() + 1, LineStyle::Note});
    EXPECT_NE(below, page.marks.end());
}

// The menu shows the pages on their screens with the built-in campaign.
TEST(CampaignPage, TheMenuShowsThePagesOfItsCampaignScreens) {
    testing::EnvParts parts;
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::Campaign;
    const std::string cups = menu.render(env);
    EXPECT_TRUE(cups.starts_with(
        fmt::format("CAMPAIGN\n0 of {} tracks with a medal   ", content::campaign::maps().size())));
    EXPECT_EQ(menu.look(env).rows.size(), content::campaign::cups_now()->size());

    const std::string name =
        content::campaign::maps()[content::campaign::cups_now()->front().tracks.front()].name;
    menu.search = name;
    const std::string found = menu.render(env);
    EXPECT_NE(found.find("Find a track: " + name + "_"), std::string::npos);
    EXPECT_NE(found.find("> " + name), std::string::npos);

    menu.search.clear();
    menu.screen = Screen::Cup;
    const std::string cup = menu.render(env);
    EXPECT_TRUE(cup.starts_with(
        upper(content::campaign::tier_name(content::campaign::cups_now()->front().tier)) + "\n"));
    EXPECT_EQ(menu.look(env).rows.size(),
              std::min<std::size_t>(20, content::campaign::cups_now()->front().tracks.size()));
}

}  // namespace campaign_pages_test
}  // namespace client::menu
