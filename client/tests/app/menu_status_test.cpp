// The main menu's status link, signed in, against a loopback server: the
// status request at once and every 3 s, the ranked ask every 5 s, the link
// closed the step after signing out, and a lookup that never answers
// leaves the menu stepping.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <future>

#include "client/app/game.hpp"
#include "client/app/menu_status.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/network_socket.hpp"

namespace client::app {
namespace {

class MenuStatusLink : public ::testing::Test {
protected:
    MenuStatusLink() {
        ClientConfig config;
        config.no_update = true;
        config.site = "http://127.0.0.1:1";
        config.server = peer.local_address()->to_string();
        GameHooks hooks;
        hooks.monotonic = clock.reader();
        game = Game::create(config, std::nullopt, std::move(hooks));
        // A --server start joins at once; these tests sit in the menu instead.
        game->state = GameState::MainMenu;
        game->menus.progress_known = true;
        game->account_records.account.status = account::status::SignedIn{"Ann"};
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
        for (int i = 0; i < 2000 && !game->room_link.menu_link.net; ++i) {
            menu_status(game->room_link, game->session, game->state, game->menus, game->account_records,
                        game->config, game->hooks);
            ::usleep(1000);
        }
        ASSERT_TRUE(game->room_link.menu_link.net) << "the lookup of a numeric address never answered";
    }
    bool asked_ranked() {
        return std::exchange(game->account_records.account.ranked_call, std::nullopt).has_value();
    }

    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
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
        menu_status(game->room_link, game->session, game->state, game->menus, game->account_records,
                    game->config, game->hooks);
        ranked += asked_ranked();
    }
    ::usleep(50'000);
    sent = requests();
    EXPECT_EQ(sent, 5u) << "3, 6, 9, 12 and 15 s";
    EXPECT_EQ(ranked, 3u) << "5, 10 and 15 s";
}

TEST_F(MenuStatusLink, KeepsTheLastAnswerWithTheTimeItCame) {
    open();
    std::optional<game::wire::SocketAddress> asker;
    for (int i = 0; i < 5000 && !asker; ++i) {  // the first request, sent at once (5 s of nothing: fail)
        auto got = peer.recv_bytes();
        if (got && *got) asker = (*got)->from;
        if (!asker) ::usleep(1000);
    }
    ASSERT_TRUE(asker) << "no status request reached the server";
    using game::wire::messages::ServerMessage;
    for (const char* track : {"older", "newest"}) {
        game::wire::messages::ServerStatus status;
        status.track = track;
        ASSERT_TRUE(peer.send_to(ServerMessage{ServerMessage::Status{status}}, *asker).has_value());
    }
    // The link's reader thread hands the answers over; 5 s without the
    // newest: fail.
    const auto newest = [this] {
        return game->room_link.menu_link.server_status &&
               game->room_link.menu_link.server_status->first.track == "newest";
    };
    const std::uint64_t before = client::net::wall_ms();
    for (int i = 0; i < 5000 && !newest(); ++i) {
        menu_status(game->room_link, game->session, game->state, game->menus, game->account_records,
                    game->config, game->hooks);
        if (!newest()) ::usleep(1000);
    }
    const std::uint64_t after = client::net::wall_ms();
    ASSERT_TRUE(game->room_link.menu_link.server_status);
    EXPECT_EQ(game->room_link.menu_link.server_status->first.track, "newest")
        << "the last answer replaces the one before";
    EXPECT_GE(game->room_link.menu_link.server_status->second, before);
    EXPECT_LE(game->room_link.menu_link.server_status->second, after);
    clock.advance(0.1);
    menu_status(game->room_link, game->session, game->state, game->menus, game->account_records, game->config,
                game->hooks);
    ASSERT_TRUE(game->room_link.menu_link.server_status) << "a step with no answer keeps the last one";
    EXPECT_EQ(game->room_link.menu_link.server_status->first.track, "newest");
}

TEST_F(MenuStatusLink, ClosesWhenNoLongerWanted) {
    struct Case {
        const char* name;
        std::function<void(Game&)> change;
    };
    for (const Case& c : std::vector<Case>{
             {"signed out", [](Game& g) { g.account_records.account.status = account::status::SignedOut{}; }},
             {"progress not read", [](Game& g) { g.menus.progress_known = false; }},
             {"left the menu", [](Game& g) { g.state = GameState::Handshaking; }},
         }) {
        SCOPED_TRACE(c.name);
        game->state = GameState::MainMenu;
        game->menus.progress_known = true;
        game->account_records.account.status = account::status::SignedIn{"Ann"};
        open();
        c.change(*game);
        menu_status(game->room_link, game->session, game->state, game->menus, game->account_records,
                    game->config, game->hooks);
        EXPECT_FALSE(game->room_link.menu_link.net);
        (void)asked_ranked();
        menu_status(game->room_link, game->session, game->state, game->menus, game->account_records,
                    game->config, game->hooks);
        EXPECT_FALSE(asked_ranked());
    }
}

TEST_F(MenuStatusLink, ALookupThatNeverAnswersLeavesTheMenuStepping) {
    // The lookup hangs until the test lets it go, as a resolver with no
    // answer from its name server does.
    auto lookups = std::make_shared<std::atomic<int>>(0);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto address = peer.local_address();
    ASSERT_TRUE(address.has_value());
    game->room_link.menu_link.resolve = [lookups, released, server = *address](const std::string&) {
        ++*lookups;
        released.wait();
        return common::Result<game::wire::SocketAddress>(server);
    };
    menu_status(game->room_link, game->session, game->state, game->menus, game->account_records, game->config,
                game->hooks);
    // The lookup thread is under way (it shows no sign of life for 5 s: fail).
    for (int i = 0; i < 5000 && lookups->load() == 0; ++i) ::usleep(1000);
    ASSERT_EQ(lookups->load(), 1) << "the lookup never started";
    for (int tenth = 0; tenth < 100; ++tenth) {  // 10 s of menu
        clock.advance(0.1);
        menu_status(game->room_link, game->session, game->state, game->menus, game->account_records,
                    game->config, game->hooks);
    }
    ::usleep(20'000);
    EXPECT_EQ(lookups->load(), 1) << "one lookup at a time, not one a step";
    EXPECT_FALSE(game->room_link.menu_link.net);
    EXPECT_FALSE(asked_ranked()) << "the duty ends while the address is not known";
    EXPECT_EQ(requests(), 0u);

    // Once the name server answers, the link opens and asks at once.
    release.set_value();
    open();
    ::usleep(50'000);
    EXPECT_EQ(requests(), 1u);
    EXPECT_TRUE(asked_ranked());
}

}  // namespace
}  // namespace client::app
