// The client object: what `Game::create` makes of the command line, the
// update step's gate, and the app states' time-outs on a clock that moves
// only when the test says.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/content/campaign.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"
#include "game/wire/player_name.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::app {
namespace {

using client::testing::ManualClock;
using client::testing::ScopedHome;

// A process end the test sees instead of suffering.
struct Exited {
    int status;
};

class ClientObject : public ::testing::Test {
protected:
    ClientObject() { config.no_update = true; }

    std::unique_ptr<Game> make(std::optional<std::uint16_t> port = std::nullopt) {
        GameHooks hooks;
        hooks.monotonic = clock.reader();
        hooks.exit_process = [](int status) { throw Exited{status}; };
        return Game::create(config, port, std::move(hooks));
    }

    // A game past its first graphics context.
    std::unique_ptr<Game> ready() {
        auto game = make();
        game->frame_records.graphics_ready = true;
        return game;
    }

    void step(Game& game, float dt = 1.0f / 120.0f) {
        auto context = executor.engine().plugin_context(
            kelvane_impl::engine::LoopController::headless(running), lag, dt);
        ASSERT_TRUE(game.update(context).has_value());
    }

    session::Session linked_session() {
        session::Session s;
        s.room.created_at = clock.at;
        s.room.net.emplace(*client::net::NetworkClient::connect(*peer.local_address()));
        s.room.net->last_datagram_at = clock.at;
        return s;
    }

    // Connect messages the stand-in server has received since last asked.
    std::uint32_t connects_received() {
        std::uint32_t count = 0;
        for (int i = 0; i < 1000; ++i) {
            auto got = peer.recv_bytes();
            if (!got || !*got) break;
            auto plain = game::wire::unframe_message((*got)->bytes);
            if (!plain) continue;
            auto message = game::wire::messages::decode_client_message(*plain);
            if (message &&
                std::holds_alternative<game::wire::messages::ClientMessage::Connect>(message->value))
                ++count;
        }
        return count;
    }

    // The main menu opens a backdrop over whatever campaign map lies in the
    // working folder; these tests step the menu without a scene, so they run
    // in a folder of their own that holds none.
    struct OwnFolder {
        std::filesystem::path before = std::filesystem::current_path();
        explicit OwnFolder(const std::filesystem::path& to) { std::filesystem::current_path(to); }
        ~OwnFolder() { std::filesystem::current_path(before); }
        OwnFolder(const OwnFolder&) = delete;
        OwnFolder& operator=(const OwnFolder&) = delete;
    };

    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    ScopedHome home;
    OwnFolder folder{home.root()};
    ManualClock clock;
    ClientConfig config;
    client::testing::FakeTrackFiles files;  // a missing track is asked for, never fetched
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

TEST_F(ClientObject, FirstStateFromTheCommandLine) {
    auto menu = make();
    EXPECT_EQ(menu->state, GameState::MainMenu);
    EXPECT_TRUE(menu->sound.voice.greeting_pending);
    EXPECT_EQ(menu->now, 0.0);
    EXPECT_TRUE(menu->frame_records.left_track);
    EXPECT_EQ(debug(menu->state), "Game { state: MainMenu }");
    EXPECT_EQ(menu->tuning.overrides.path, home.settings() / "tuning.json");

    auto hosting = make(27030);
    EXPECT_EQ(hosting->state, GameState::Handshaking);
    EXPECT_FALSE(hosting->sound.voice.greeting_pending);
    EXPECT_EQ(debug(hosting->state), "Game { state: Handshaking }");
    EXPECT_EQ(hosting->room_link.server_text(hosting->config.server, hosting->config.official),
              "127.0.0.1:27030");

    config.server = "10.0.0.7:27030";
    config.tuning_file = "/tmp/knobs.json";
    auto joining = make();
    EXPECT_EQ(joining->state, GameState::Handshaking);
    EXPECT_EQ(joining->tuning.overrides.path, "/tmp/knobs.json");
}

TEST_F(ClientObject, SiteAndRecordsLoseTheirTrailingSlashes) {
    config.site = "https://x.test///";
    auto same = make();
    EXPECT_EQ(same->account_records.account.site_base, "https://x.test");
    EXPECT_EQ(same->account_records.account.records_base, "https://x.test");
    EXPECT_EQ(same->account_records.updater.site_base, "https://x.test");

    config.records = "https://records.x.test/";
    EXPECT_EQ(make()->account_records.account.records_base, "https://records.x.test");
}

TEST_F(ClientObject, NoUpdateLooksForNoNewerBuildAndShowsNoRow) {
    for (const bool no_update : {true, false}) {
        if (!no_update && VELARKIN_BUILD_TIME != 0) continue;  // a released build would look
        client::testing::LogLines log;
        config.no_update = no_update;
        auto game = make();
        EXPECT_TRUE(std::holds_alternative<client::account::updater::status::Idle>(
            game->account_records.updater.status));
        EXPECT_FALSE(game->account_records.updater.receiver.has_value());
        EXPECT_EQ(client::testing::menu_env(*game).update, std::nullopt);
        // A source build never looks either.
        EXPECT_TRUE(log.has(no_update ? "--no-update: this build looks for no newer one"
                                      : "a source build looks for no newer one"));
    }
}

TEST_F(ClientObject, PlainHttpOnlyOnThisMachine) {
    for (const char* local :
         {"http://127.0.0.1:8080", "http://localhost/", "http://[::1]:9000/api", "https://x.test"}) {
        config.site = local;
        EXPECT_EQ(make()->account_records.account.site_base.rfind(std::string(local).substr(0, 10), 0), 0u)
            << local;
    }
    common::PanicCatcher catcher;
    struct Case {
        std::string site;
        std::optional<std::string> records;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {"http://x.test", std::nullopt, "--site http://x.test is plain http away from this machine"},
             {"HTTP://127.0.0.2/", std::nullopt,
              "--site HTTP://127.0.0.2/ is plain http away from this machine"},
             {"http://localhost.x.test", std::nullopt,
              "--site http://localhost.x.test is plain http away from this machine"},
             {"https://x.test", "http://r.test",
              "--records http://r.test is plain http away from this machine"},
         }) {
        config.site = c.site;
        config.records = c.records;
        try {
            make();
            ADD_FAILURE() << c.site << " was taken";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), c.said);
        }
    }
}

TEST_F(ClientObject, BadClockOptionsStopStartUp) {
    common::PanicCatcher catcher;
    struct Case {
        std::optional<std::uint32_t> rate;
        std::optional<std::uint64_t> anchor;
        std::string said;
    };
    for (const Case& c : std::vector<Case>{
             {0u, std::nullopt, "--clock-rate must be at least 1, the wall clock's own pace"},
             {std::nullopt, 1000u,
              "--clock-anchor says when the clock reads --clock-start, so it needs --clock-start"},
         }) {
        config.clock_rate = c.rate;
        config.clock_anchor = c.anchor;
        try {
            make();
            ADD_FAILURE() << c.said;
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), c.said);
        }
    }
}

TEST_F(ClientObject, UnknownScenarioEndsWithOne) {
    config.test_scenario = "nope";
    ::testing::internal::CaptureStderr();
    try {
        make();
        ADD_FAILURE() << "an unknown scenario was taken";
    } catch (const Exited& exited) {
        EXPECT_EQ(exited.status, 1);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              fmt::format("unknown scenario 'nope'. Known: {}\n", scenario::list_scenarios()));
}

TEST_F(ClientObject, CameraModeFromTheCommandLine) {
    config.camera = "hood";
    EXPECT_EQ(make()->cameras.camera_mode, session::CameraMode::Hood);
    config.camera.reset();
    EXPECT_EQ(make()->cameras.camera_mode, session::CameraMode::Chase);
    config.camera = "Hood";
    common::PanicCatcher catcher;
    try {
        make();
        ADD_FAILURE() << "Hood was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_EQ(std::string(caught.what()),
                  "unknown camera mode 'Hood': use chase, hood, far, top or orbit");
    }
}

TEST_F(ClientObject, NameIsSanitized) {
    config.name = "  Ada  ";
    EXPECT_EQ(make()->settings.player_name, game::wire::sanitize_player_name("  Ada  "));
    config.name.reset();
    EXPECT_EQ(make()->settings.player_name, "Driver");
}

TEST_F(ClientObject, NothingButTheScreenshotHandOffBeforeGraphics) {
    auto game = make();
    game->state = GameState::Handshaking;
    game->session = linked_session();
    clock.advance(100.0);
    for (int i = 0; i < 10; ++i) step(*game);
    EXPECT_EQ(game->now, 0.0);
    EXPECT_EQ(game->state, GameState::Handshaking);
    EXPECT_EQ(connects_received(), 0u);

    game->frame_records.graphics_ready = true;
    step(*game);
    EXPECT_EQ(game->now, static_cast<double>(1.0f / 120.0f)) << "now runs once the graphics exist";
}

TEST_F(ClientObject, RunningTimeStaysExactPastThe32BitRange) {
    auto game = ready();
    game->now = 262144.0;  // where a 32-bit float stops moving by 1/120 s
    step(*game);
    EXPECT_GT(game->now, 262144.0);
}

TEST_F(ClientObject, ConnectMessageEveryQuarterSecond) {
    auto game = ready();
    game->state = GameState::Handshaking;
    game->session = linked_session();
    std::vector<int> sent_at;
    for (int i = 1; i <= 310; ++i) {
        step(*game);
        if (connects_received() != 0) sent_at.push_back(i);
    }
    ASSERT_EQ(sent_at.size(), 10u);
    for (std::size_t i = 1; i < sent_at.size(); ++i) {
        const int gap = sent_at[i] - sent_at[i - 1];
        EXPECT_TRUE(gap == 30 || gap == 31) << gap;
    }
}

TEST_F(ClientObject, HandshakeGivesUpOnlyPastTwelveSeconds) {
    client::testing::LogLines log;
    auto game = ready();
    game->state = GameState::Handshaking;
    config.server = "10.0.0.7:27030";
    game->config.server = config.server;
    game->session = linked_session();
    clock.advance(11.9);
    step(*game);
    EXPECT_EQ(game->state, GameState::Handshaking);
    clock.advance(0.1);  // 12.0 exactly still waits
    step(*game);
    EXPECT_EQ(game->state, GameState::Handshaking);
    clock.advance(0.001);
    step(*game);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session.has_value());
    EXPECT_EQ(game->menus.menu_notice, "10.0.0.7:27030 did not answer");
    EXPECT_TRUE(log.has("no answer from 10.0.0.7:27030 after 12 s"));
}

TEST_F(ClientObject, HandshakeWithoutASessionEndsTheStep) {
    auto game = ready();
    game->state = GameState::Handshaking;
    clock.advance(100.0);
    step(*game);
    EXPECT_EQ(game->state, GameState::Handshaking);
    EXPECT_TRUE(game->menus.menu_notice.empty());
}

TEST_F(ClientObject, ClockGoingBackwardsGivesNoTimeOut) {
    auto game = ready();
    game->state = GameState::Handshaking;
    game->session = linked_session();
    clock.advance(-100.0);
    step(*game);
    EXPECT_EQ(game->state, GameState::Handshaking);
}

TEST_F(ClientObject, SilentServerLimitsInLoadingAndPlaying) {
    struct Case {
        GameState state;
        double limit;
        std::string logged;
        std::string notice;
    };
    for (const Case& c : std::vector<Case>{
             {GameState::Loading, 30.0, "server went silent while loading", ""},
             {GameState::Playing, 10.0, "lost the server (10 s without a packet)",
              "Lost the connection to the room. Check your internet and try again."},
         }) {
        client::testing::LogLines log;
        auto game = ready();
        game->state = c.state;
        game->session = linked_session();
        clock.advance(c.limit);
        step(*game);
        EXPECT_EQ(game->state, c.state) << c.logged;
        clock.advance(0.001);
        step(*game);
        EXPECT_EQ(game->state, GameState::MainMenu) << c.logged;
        EXPECT_TRUE(log.has(c.logged)) << c.logged;
        EXPECT_EQ(game->menus.menu_notice, c.notice);
    }
}

TEST_F(ClientObject, NoLinkNoTimeOut) {
    for (const GameState state : {GameState::Loading, GameState::Playing}) {
        auto game = ready();
        game->state = state;
        game->session = session::Session{};
        clock.advance(1000.0);
        step(*game);
        EXPECT_EQ(game->state, state);
        EXPECT_TRUE(game->session.has_value());
    }
}

TEST_F(ClientObject, ScriptedRunsEndWithThreeOnALostConnection) {
    struct Case {
        GameState state;
        double wait;
        std::string printed;
    };
    for (const Case& c : std::vector<Case>{
             {GameState::Handshaking, 12.5, "[TEST] idle CONNECTION ERROR: handshake timeout\n"},
             {GameState::Loading, 30.5, "[TEST] idle CONNECTION ERROR: server silent during load\n"},
             {GameState::Playing, 10.5, "[TEST] idle CONNECTION ERROR: server timed out\n"},
         }) {
        auto game = ready();
        game->scenario.emplace(*scenario::get_scenario("idle"));
        game->state = c.state;
        game->session = linked_session();
        clock.advance(c.wait);
        ::testing::internal::CaptureStdout();
        try {
            step(*game);
            ADD_FAILURE() << c.printed;
        } catch (const Exited& exited) {
            EXPECT_EQ(exited.status, 3);
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(game->state, GameState::MainMenu) << "left before the end";
    }
}

TEST_F(ClientObject, CampaignStartsOnceWhenTheProgressIsKnown) {
    const auto& maps = client::content::campaign::maps();
    ASSERT_FALSE(maps.empty());
    config.campaign = maps.back().id;
    auto game = ready();
    step(*game);
    EXPECT_EQ(game->state, GameState::MainMenu) << "waits for the progress";
    EXPECT_TRUE(game->config.campaign.has_value());

    game->menus.progress_known = true;
    step(*game);
    EXPECT_EQ(game->state, GameState::Loading);
    EXPECT_FALSE(game->config.campaign.has_value());

    game->leave(executor.engine().scenes);
    step(*game);
    EXPECT_EQ(game->state, GameState::MainMenu);
}

// One campaign list: the index a menu, a cup or the records service hands
// a solo start is a place in the content's catalogue, and the session looks
// it up in that very list, never in a copy that could fall out of step.
TEST_F(ClientObject, TheSessionLooksCampaignTracksUpInTheCatalogueItself) {
    const std::vector<client::content::CampaignMap>* catalogue = &client::content::campaign::maps();
    EXPECT_EQ(&client::session::SessionRecords{}.campaign.get(), catalogue);
    auto game = ready();
    EXPECT_EQ(&game->session_records.campaign.get(), catalogue);
}

TEST_F(ClientObject, UnknownCampaignTrackStops) {
    config.campaign = "no-such-track";
    auto game = ready();
    game->menus.progress_known = true;
    common::PanicCatcher catcher;
    try {
        step(*game);
        ADD_FAILURE() << "an unknown campaign id was started";
    } catch (const common::PanicCaught& caught) {
        EXPECT_EQ(std::string(caught.what()), "no campaign track with id no-such-track");
    }
}

TEST_F(ClientObject, HeldMenuKeyIsClearedOutsideTheMenu) {
    auto game = ready();
    game->inputs.window.held_menu_key = client::input::MenuKey::Down;
    game->inputs.window.key_repeat_timer = 0.4f;
    step(*game);
    EXPECT_TRUE(game->inputs.window.held_menu_key.has_value());
    EXPECT_LT(game->inputs.window.key_repeat_timer, 0.4f);
    game->state = GameState::Handshaking;
    step(*game);
    EXPECT_FALSE(game->inputs.window.held_menu_key.has_value());
}

}  // namespace
}  // namespace client::app
