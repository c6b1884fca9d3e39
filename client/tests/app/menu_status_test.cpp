// The main menu's status link, signed in, against a loopback server: the
// status request at once and every 3 s, the ranked ask every 5 s, the link
// closed the step after signing out.
#include <gtest/gtest.h>

#include <unistd.h>

#include "client/app/game.hpp"
#include "client/app/menu_status.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/network_socket.hpp"

namespace client::app {
namespace {

using velarkin_client::Game;

class MenuStatusLink : public ::testing::Test {
protected:
    MenuStatusLink() {
        velarkin_client::ClientConfig config;
        config.no_update = true;
        config.site = "http://127.0.0.1:1";
        config.server = peer.local_address()->to_string();
        velarkin_client::GameHooks hooks;
        hooks.monotonic = clock.reader();
        game = Game::create(config, std::nullopt, std::move(hooks));
        // A --server start joins at once; these tests sit in the menu instead.
        game->state = velarkin_client::GameState::MainMenu;
        game->progress_known = true;
        game->account.status = account::status::SignedIn{"Ann"};
    }
    // Status requests the stand-in server got since last asked.
    std::uint32_t requests() {
        std::uint32_t count = 0;
        for (int i = 0; i < 1000; ++i) {
            auto got = peer.recv_bytes();
            if (!got || !*got) break;
            auto plain = game::wire::unframe_message((*got)->bytes);
            if (!plain) continue;
            auto message = game::wire::messages::decode_client_message(*plain);
            if (message &&
                std::holds_alternative<game::wire::messages::ClientMessage::StatusRequest>(message->value))
                ++count;
        }
        return count;
    }
    // Steps until the lookup thread answered and the link is open.
    void open() {
        for (int i = 0; i < 2000 && !game->menu_link.net; ++i) {
            menu_status(*game);
            ::usleep(1000);
        }
        ASSERT_TRUE(game->menu_link.net) << "the lookup of a numeric address never answered";
    }
    bool asked_ranked() { return std::exchange(game->account.ranked_call, std::nullopt).has_value(); }

    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    velarkin_client::testing::ScopedHome home;
    velarkin_client::testing::ManualClock clock;
    client::testing::FakeTrackFiles files;
    std::unique_ptr<Game> game;
};

TEST_F(MenuStatusLink, AsksEveryThreeSecondsAndRankedEveryFive) {
    open();
    ::usleep(50'000);
    EXPECT_EQ(requests(), 1u) << "at once";
    EXPECT_TRUE(asked_ranked());
    std::uint32_t sent = 0, ranked = 0;
    for (int tenth = 1; tenth <= 150; ++tenth) {  // 15 s
        clock.advance(0.1);
        menu_status(*game);
        ranked += asked_ranked();
    }
    ::usleep(50'000);
    sent = requests();
    EXPECT_EQ(sent, 5u) << "3, 6, 9, 12 and 15 s";
    EXPECT_EQ(ranked, 3u) << "5, 10 and 15 s";
}

TEST_F(MenuStatusLink, ClosesWhenNoLongerWanted) {
    struct Case {
        const char* name;
        std::function<void(Game&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"signed out", [](Game& g) { g.account.status = account::status::SignedOut{}; }},
             {"progress not read", [](Game& g) { g.progress_known = false; }},
             {"left the menu", [](Game& g) { g.state = velarkin_client::GameState::Handshaking; }},
         }) {
        SCOPED_TRACE(c.name);
        game->state = velarkin_client::GameState::MainMenu;
        game->progress_known = true;
        game->account.status = account::status::SignedIn{"Ann"};
        open();
        c.change(*game);
        menu_status(*game);
        EXPECT_FALSE(game->menu_link.net);
        (void)asked_ranked();
        menu_status(*game);
        EXPECT_FALSE(asked_ranked());
    }
}

}  // namespace
}  // namespace client::app
