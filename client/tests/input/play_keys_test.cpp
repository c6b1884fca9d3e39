// The keys of play the update takes itself: the chat shown or hidden for
// the run, muting the driver picked on the leaderboard, the assists panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/input/play_keys.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "game/wire/socket_address.hpp"

namespace client::input {

using client::app::ClientConfig;
using client::app::Game;
using client::app::GameState;
namespace {

using client::settings::Action;
using game::wire::PlayerId;

class PlayKeys : public ::testing::Test {
protected:
    PlayKeys() {
        config.no_update = true;
        game = Game::create(config, std::nullopt);
        game->state = GameState::Playing;
    }
    void press(Action action) {
        game->inputs.input.press_action(action);
        // The update's line: a changed mute list is saved like any setting.
        if (game->inputs.play_keys(game->session ? &game->session->this_run : nullptr,
                                   client::session::view_of(game->session), game->hud_records,
                                   game->menus.tab_view, game->room_link.room.own_id, game->settings))
            game->saving.changed(game->settings, game->menus.status_line, game->now);
    }
    // A room with three drivers on the leaderboard, the player second.
    void in_a_room() {
        game->session.emplace();
        game->session->room.net.emplace(
            *client::net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9)));
        game->room_link.room.own_id = PlayerId{2};
        game::wire::messages::Standings standings;
        for (const auto& [id, name] :
             std::vector<std::pair<std::uint32_t, std::string>>{{1, "Ada"}, {2, "Me"}, {3, "Bo"}}) {
            game::wire::messages::StandingRow row;
            row.player = PlayerId{id};
            row.name = name;
            standings.rows.push_back(row);
        }
        game->hud_records.standings = standings;
    }

    testing::ScopedHome home;
    ClientConfig config;
    std::unique_ptr<Game> game;
};

TEST_F(PlayKeys, TheChatKeyFlipsWhatTheSettingShowsForThisRun) {
    struct Case {
        std::string setting;
        bool racing;
        bool first_press_shows;
    };
    const std::vector<Case> cases{{"always", true, false},
                                  {"off", false, true},
                                  {"auto", true, true},  // hidden while racing
                                  {"auto", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting + (c.racing ? " racing" : " waiting"));
        game->settings.chat_shown = c.setting;
        game->session.emplace();
        game->session->run.emplace();
        game->session->run->phase = c.racing ? game::race::Phase::Racing : game::race::Phase::Countdown;
        press(Action::ChatShown);
        EXPECT_EQ(game->session->this_run.chat_shown, c.first_press_shows);
        press(Action::ChatShown);
        EXPECT_EQ(game->session->this_run.chat_shown, !c.first_press_shows)
            << "a second press gives back the other";
    }
    // Without a session nothing changes.
    game->session.reset();
    press(Action::ChatShown);
    EXPECT_FALSE(game->session.has_value());
}

TEST_F(PlayKeys, MuteTogglesThePickedDriverOnlyWhileTheLeaderboardShows) {
    in_a_room();
    game->menus.tab_view.pick = 0;
    press(Action::Mute);
    EXPECT_TRUE(game->settings.muted.empty())
        << "the leaderboard is not held and the room is not in its results";
    EXPECT_FALSE(game->saving.dirty);

    game->inputs.pad_keep.leaderboard_held = true;
    press(Action::Mute);
    EXPECT_EQ(game->settings.muted, std::vector<std::string>{"Ada"});
    EXPECT_TRUE(game->saving.dirty);
    EXPECT_EQ(game->menus.status_line, "Saving...");

    game->menus.tab_view.pick = 2;
    press(Action::Mute);
    game->menus.tab_view.pick = 0;
    press(Action::Mute);
    EXPECT_EQ(game->settings.muted, std::vector<std::string>{"Bo"}) << "a second press unmutes";

    // The player's own row and a pick past the rows do nothing.
    game->saving.dirty = false;
    for (const std::size_t pick : {std::size_t{1}, std::size_t{7}}) {
        game->menus.tab_view.pick = pick;
        press(Action::Mute);
    }
    EXPECT_EQ(game->settings.muted, std::vector<std::string>{"Bo"});
    EXPECT_FALSE(game->saving.dirty);

    // The room's results show the leaderboard too.
    game->inputs.pad_keep.leaderboard_held = false;
    game::wire::messages::RoomState results;
    results.phase = game::wire::messages::RoomPhase::Results;
    game->session->room.room_state = std::pair{results, game::race::GameMs{0}};
    game->menus.tab_view.pick = 2;
    press(Action::Mute);
    EXPECT_TRUE(game->settings.muted.empty());
}

TEST_F(PlayKeys, MutingAndUnmutingLeavesTheListAsItWas) {
    std::vector<std::string> muted{"Cy", "Ada", "Cy"};
    EXPECT_EQ(toggle_mute(muted, "Ada"), "Ada is no longer muted");
    EXPECT_EQ(toggle_mute(muted, "Ada"), "Ada is muted");
    EXPECT_EQ(toggle_mute(muted, "Cy"), "Cy is no longer muted");
    EXPECT_EQ(muted, (std::vector<std::string>{"Cy", "Ada"})) << "only the first equal entry goes";
}

TEST_F(PlayKeys, TheAssistsKeyFlipsThePanel) {
    press(Action::AssistsPanel);
    EXPECT_TRUE(game->hud_records.assists_detailed);
    press(Action::AssistsPanel);
    EXPECT_FALSE(game->hud_records.assists_detailed);
}

}  // namespace
}  // namespace client::input
