#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/menu/menu.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace keys_test {

using testing::EnvParts;

template <typename A>
bool is(const MenuAction& action) {
    return std::holds_alternative<A>(action);
}

TEST(MenuKeys, RootMovesWrapAndAStaleCursorCountsAsTheFirstRow) {
    EnvParts parts;
    MenuEnv e = parts.env();
    e.update = update_row(neighbours::UpdateOffered{"2.0", 5000000});  // five rows
    Menu menu;
    EXPECT_TRUE(is<act::Nothing>(menu.on_key(MenuKey::Up, e)));
    EXPECT_EQ(menu.root_cursor, 4u);
    menu.on_key(MenuKey::Down, e);
    EXPECT_EQ(menu.root_cursor, 0u);
    menu.on_key(MenuKey::Down, e);
    EXPECT_EQ(menu.root_cursor, 1u);
    for (const MenuKey key : {MenuKey::Left, MenuKey::Right, MenuKey::Backspace, MenuKey::Escape}) {
        EXPECT_TRUE(is<act::Nothing>(menu.on_key(key, e))) << key_name(key);
        EXPECT_EQ(menu.root_cursor, 1u);
    }

    menu.root_cursor = 7;
    EXPECT_TRUE(is<act::TakeUpdateRow>(menu.on_key(MenuKey::Enter, e)));
    EXPECT_EQ(menu.root_cursor, 0u);
    e.update = update_row(neighbours::UpdateInstalling{});
    EXPECT_TRUE(is<act::Nothing>(menu.on_key(MenuKey::Enter, e)));
}

TEST(MenuKeys, RootEnterAnswersByTheRowsPick) {
    const struct {
        const char* label;
        std::string_view action;
        Screen screen;
    } cases[] = {
        {"Resume", "Resume", Screen::Root},
        {"Change team", "ChangeTeam", Screen::Root},
        {"Leave the room", "LeaveRoom", Screen::Root},
        {"Campaign", "Nothing", Screen::Campaign},
        {"Settings", "Nothing", Screen::Settings},
        {"Controls", "Nothing", Screen::Controls},
        {"Quit", "Quit", Screen::Root},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        MenuEnv e = parts.signed_in("Ana");
        e.racing = e.in_room = e.team_room = true;
        Menu menu;
        menu.return_screen = Screen::Settings;
        const auto rows = Menu::root_items(e);
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == c.label) menu.root_cursor = i;
        const MenuAction action = menu.on_key(MenuKey::Enter, e);
        EXPECT_EQ(action_name(action), c.action) << c.label;
        EXPECT_EQ(menu.screen, c.screen) << c.label;
        if (c.screen == Screen::Controls) {
            EXPECT_EQ(menu.return_screen, Screen::Root);
        }
    }
}

TEST(MenuKeys, RoomRowsJoinAndClearTheMessage) {
    EnvParts parts;
    MenuEnv e = parts.signed_in("Ana");
    e.match_running = true;
    Menu menu;
    menu.message = common::OwnText("The room is full.");
    menu.root_cursor = 1;  // "Rejoin match"
    EXPECT_EQ(menu.on_key(MenuKey::Enter, e), MenuAction(act::JoinRoom{RoomKind::RankedQueue}));
    EXPECT_FALSE(menu.message);
    menu.root_cursor = 3;  // "Cup of the day"
    EXPECT_EQ(menu.on_key(MenuKey::Enter, e), MenuAction(act::JoinRoom{RoomKind::Cup}));

    MenuEnv paused = parts.env();
    paused.racing = true;
    EXPECT_TRUE(is<act::Resume>(menu.on_key(MenuKey::Escape, paused)));
}

TEST(MenuKeys, SignInRowsAnswerTheirActions) {
    EnvParts parts;
    parts.account = neighbours::WaitingForBrowser{common::ShownText::cut("https://velarkin.net/s/1")};
    Menu menu;
    const MenuEnv e = parts.env();
    const std::string_view expected[] = {"CopySignInLink", "OpenSignInPage", "CancelSignIn"};
    for (std::size_t i = 0; i < 3; ++i) {
        menu.root_cursor = i;
        EXPECT_EQ(action_name(menu.on_key(MenuKey::Enter, e)), expected[i]);
    }
    parts.account = neighbours::SignInFailed{common::ShownText::cut("x")};
    menu.root_cursor = 0;
    EXPECT_EQ(action_name(menu.on_key(MenuKey::Enter, parts.env())), "TryAgain");
}

std::size_t cup_of_tier(std::uint32_t tier) {
    const auto cups = content::campaign::cups_now();
    for (std::size_t i = 0; i < cups->size(); ++i)
        if ((*cups)[i].tier == tier) return i;
    ADD_FAILURE() << "no cup of tier " << tier;
    return 0;
}

TEST(MenuKeys, CampaignTiersWrapAndEnterPicksTheFirstTrackWithoutAMedal) {
    EnvParts parts;
    Menu menu;
    menu.screen = Screen::Campaign;
    menu.campaign_cursor = cup_of_tier(4);
    menu.on_key(MenuKey::Right, parts.env());
    EXPECT_EQ(menu.campaign_cursor, cup_of_tier(0));
    menu.on_key(MenuKey::Left, parts.env());
    EXPECT_EQ(menu.campaign_cursor, cup_of_tier(4));
    menu.on_key(MenuKey::Left, parts.env());
    EXPECT_EQ(menu.campaign_cursor, cup_of_tier(3));

    // The first track of the tier-0 cup medalled, the second not driven.
    menu.campaign_cursor = cup_of_tier(0);
    const auto tracks = menu.selected_cup();
    ASSERT_GE(tracks.size(), 2u);
    const content::CampaignMap& first = content::campaign::maps()[tracks[0]];
    const std::vector<content::ProgressRow> rows = {{first.id, first.medals().author, 1}};
    parts.progress = content::Progress::from_rows(rows);
    menu.cup_cursor = 9;
    menu.on_key(MenuKey::Enter, parts.env());
    EXPECT_EQ(menu.screen, Screen::Cup);
    EXPECT_EQ(menu.cup_cursor, 1u);

    menu.screen = Screen::Campaign;
    EXPECT_TRUE(is<act::ClearNotice>(menu.on_key(MenuKey::Escape, parts.env())));
    EXPECT_EQ(menu.screen, Screen::Root);
}

TEST(MenuKeys, SearchTakesLettersAndRemovesWholeCharacters) {
    EnvParts parts;
    Menu menu;
    EXPECT_FALSE(menu.search_char(U'a'));  // not on the root
    menu.screen = Screen::Cup;
    EXPECT_FALSE(menu.search_char(U' '));  // no leading space
    EXPECT_FALSE(menu.search_char(U'-'));
    EXPECT_FALSE(menu.search_char(U'\u00a9'));
    EXPECT_TRUE(menu.search_char(U'a'));
    EXPECT_EQ(menu.screen, Screen::Campaign);
    EXPECT_EQ(menu.search, "a");
    EXPECT_TRUE(menu.search_char(U' '));
    EXPECT_TRUE(menu.search_char(U'\u00e9'));
    EXPECT_EQ(menu.search, "a \u00e9");
    menu.search_cursor = 3;
    menu.on_key(MenuKey::Backspace, parts.env());
    EXPECT_EQ(menu.search, "a ");
    EXPECT_EQ(menu.search_cursor, 0u);
    menu.on_key(MenuKey::Backspace, parts.env());
    menu.on_key(MenuKey::Backspace, parts.env());
    EXPECT_EQ(menu.search, "");
    EXPECT_EQ(menu.screen, Screen::Campaign);  // the cup list shows again
}

TEST(MenuKeys, SearchEnterOpensTheTrack) {
    EnvParts parts;
    Menu menu;
    menu.screen = Screen::Campaign;
    const content::CampaignMap& map = content::campaign::maps()[5];
    menu.search = map.name;
    menu.on_key(MenuKey::Enter, parts.env());
    EXPECT_EQ(menu.screen, Screen::Track);
    EXPECT_EQ(menu.selected_campaign(), 5u);
    EXPECT_EQ(menu.search, "");
}

struct TrackPage {
    EnvParts parts;
    Menu menu;
    std::uint32_t track = 0;

    explicit TrackPage(bool signed_in) {
        if (signed_in) parts.account = neighbours::SignedIn{common::ShownText::cut("Ana")};
        menu.open_track(7);
        track = menu.selected_campaign();
    }
    MenuEnv env() const {
        MenuEnv e = parts.env();
        e.board = {{"Bo", 1, {700000}}, {"Cy", 2, {710000}}, {"Di", 4, {720000}}};
        return e;
    }
    MenuAction enter_on(std::size_t row) {
        menu.track_cursor = row;
        return menu.on_key(MenuKey::Enter, env());
    }
};

TEST(MenuKeys, TrackRowsSignedOut) {
    TrackPage page(false);
    ASSERT_EQ(page.track, 7u);
    EXPECT_EQ(Menu::track_rows(page.parts.account, 3), 9u);
    EXPECT_EQ(page.enter_on(0), MenuAction(act::Drive{7}));
    EXPECT_EQ(page.enter_on(4), MenuAction(act::WatchPlace{7, 4}));
    EXPECT_EQ(page.enter_on(5), MenuAction(act::WatchMedal{7, content::author_medal}));
    EXPECT_EQ(page.enter_on(8), MenuAction(act::WatchMedal{7, content::bronze_medal}));
    EXPECT_EQ(page.enter_on(30), MenuAction(act::WatchMedal{7, content::bronze_medal}));  // clamped
    EXPECT_TRUE(is<act::Nothing>(page.enter_on(1)));
    EXPECT_EQ(page.menu.screen, Screen::Ghosts);

    page.menu.screen = Screen::Track;
    page.menu.track_cursor = 0;
    EXPECT_TRUE(is<act::Nothing>(page.menu.on_key(MenuKey::Right, page.env())));
    EXPECT_EQ(page.menu.screen, Screen::Track);
    page.menu.on_key(MenuKey::Left, page.env());
    EXPECT_EQ(page.menu.screen, Screen::Cup);
}

TEST(MenuKeys, ThumbsRowCastsOrWithdrawsTheVote) {
    TrackPage page(true);
    const std::string id = content::campaign::maps()[page.track].id;
    page.parts.votes.my_thumbs.emplace();
    (*page.parts.votes.my_thumbs)[id] = game::wire::likes::Vote::Up;
    const std::size_t thumbs = Menu::track_rows(page.parts.account, 3) - 2;
    page.menu.track_cursor = thumbs;
    page.menu.on_key(MenuKey::Left, page.env());
    EXPECT_EQ(page.menu.thumb_pick, game::wire::likes::Vote::Up);
    EXPECT_EQ(page.enter_on(thumbs), MenuAction(act::Vote{page.track, std::nullopt}));
    page.menu.on_key(MenuKey::Right, page.env());
    EXPECT_EQ(page.enter_on(thumbs), MenuAction(act::Vote{page.track, game::wire::likes::Vote::Down}));
}

TEST(MenuKeys, DifficultyRowStaysWithinTheTiers) {
    TrackPage page(true);
    const std::string id = content::campaign::maps()[page.track].id;
    const std::size_t tier_row = Menu::track_rows(page.parts.account, 3) - 1;
    page.parts.votes.my_tiers[id] = 4;
    page.menu.track_cursor = tier_row;
    EXPECT_EQ(page.menu.on_key(MenuKey::Right, page.env()), MenuAction(act::TierVote{page.track, 4u}));
    page.menu.tier_pick = 0;
    EXPECT_EQ(page.menu.on_key(MenuKey::Left, page.env()), MenuAction(act::TierVote{page.track, 0u}));
    EXPECT_EQ(page.menu.tier_pick_track, id);
    EXPECT_EQ(page.menu.on_key(MenuKey::Right, page.env()), MenuAction(act::TierVote{page.track, 1u}));
    EXPECT_EQ(page.enter_on(tier_row + 3), MenuAction(act::TierVote{page.track, 1u}));
}

TEST(MenuKeys, GhostRows) {
    TrackPage page(false);
    page.menu.screen = Screen::Ghosts;
    page.menu.ghost_cursor = 2;
    EXPECT_EQ(page.menu.on_key(MenuKey::Enter, page.env()),
              MenuAction(act::RaceMedal{page.track, content::silver_medal}));
    page.menu.ghost_cursor = 5;
    EXPECT_EQ(page.menu.on_key(MenuKey::Enter, page.env()), MenuAction(act::RacePlace{page.track, 2}));
    page.menu.ghost_cursor = 0;
    page.menu.on_key(MenuKey::Up, page.env());
    EXPECT_EQ(page.menu.ghost_cursor, 6u);
    page.menu.on_key(MenuKey::Escape, page.env());
    EXPECT_EQ(page.menu.screen, Screen::Track);
}

TEST(MenuKeys, OpeningTheCampaignPlacesTheCursorOnce) {
    Menu menu;
    menu.campaign_cursor = 3;
    menu.open_campaign(content::Progress{});
    EXPECT_EQ(menu.campaign_cursor, 0u);  // nothing medalled: the first cup
    EXPECT_TRUE(menu.campaign_opened);
    menu.campaign_cursor = 3;
    menu.open_campaign(content::Progress{});
    EXPECT_EQ(menu.campaign_cursor, 3u);
    EXPECT_EQ(menu.screen, Screen::Campaign);
}

TEST(MenuKeys, PointSelectsOnlyRowLines) {
    EnvParts parts;
    const MenuEnv e = parts.env();
    Menu menu;
    const Page page = menu.page(e);
    ASSERT_EQ(page.rows.size(), 4u);
    EXPECT_FALSE(menu.point(e, 0));  // the account line
    EXPECT_FALSE(menu.point(e, 500));
    EXPECT_EQ(menu.root_cursor, 0u);
    EXPECT_TRUE(menu.point(e, page.rows[3]));
    EXPECT_EQ(menu.root_cursor, 3u);
    EXPECT_TRUE(is<act::Quit>(menu.on_key(MenuKey::Enter, e)));
    menu.screen = Screen::WheelSetup;
    EXPECT_FALSE(menu.point(e, page.rows[0]));
}

TEST(MenuKeys, SettingsScreensLeadBack) {
    const struct {
        Screen from;
        Screen to;
    } cases[] = {
        {Screen::Settings, Screen::Root},     {Screen::Picture, Screen::Settings},
        {Screen::Keyboard, Screen::Driving},  {Screen::Decal, Screen::Decals},
        {Screen::Decals, Screen::Car},        {Screen::WheelSetup, Screen::Wheel},
        {Screen::Controls, Screen::Settings},
    };
    EnvParts parts;
    for (const auto& c : cases) {
        Menu menu;
        menu.screen = c.from;
        menu.return_screen = Screen::Settings;
        menu.on_key(MenuKey::Escape, parts.env());
        EXPECT_EQ(menu.screen, c.to) << screen_name(c.from);
    }
    Menu capturing;
    capturing.screen = Screen::Controls;
    capturing.capture = std::pair{settings::Action::Throttle, std::uint8_t{0}};
    capturing.on_key(MenuKey::Escape, parts.env());
    EXPECT_EQ(capturing.screen, Screen::Controls);
    EXPECT_FALSE(capturing.capture);
}

}  // namespace keys_test
}  // namespace client::menu
