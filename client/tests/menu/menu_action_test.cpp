// The live menu in the client object: its keys from the window reach the
// menu, and what it answers is carried out; Quit ends the engine's loop with
// the settings written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "client/app/game.hpp"
#include "client/input/menu/actions.hpp"
#include "client/input/menu/car_look_actions.hpp"
#include "client/session/content_links.hpp"
#include "client/settings/graphics_tier.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/account/support/account_fixture.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::menu {
namespace {

namespace ev = kelvane_impl::engine::os_event;
using client::app::Game;
using client::app::GameState;

class LiveMenu : public ::testing::Test {
protected:
    LiveMenu() {
        config.no_update = true;
        client::app::GameHooks hooks;
        hooks.monotonic = clock.reader();
        hooks.exit_process = [this](int status) { exited = status; };
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
    }

    kelvane_impl::engine::PluginContext context(float dt = 0.0f) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }
    void tap(std::string name) {
        for (const bool down : {true, false}) {
            auto c = context();
            const ev::KeyboardInput key{
                .key = ev::KeyCode{name},
                .state = down ? ev::ElementState::Pressed : ev::ElementState::Released,
                .text = "",
                .repeat = false};
            ASSERT_TRUE(game->on_os_event({ev::Window{key}}, c).has_value());
        }
    }
    void step(float dt = 1.0f / 60.0f) {
        auto c = context(dt);
        ASSERT_TRUE(game->update(c).has_value());
    }
    std::string selected_label() {
        const auto rows = Menu::root_items(client::testing::menu_env(*game));
        return rows.at(game->menus.menu.root_cursor % rows.size()).label;
    }

    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    client::app::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::optional<int> exited;
    std::unique_ptr<Game> game;
};

TEST_F(LiveMenu, UpThenEnterQuitsThroughTheLoopWithTheSettingsWritten) {
    for (int i = 0; i < 3; ++i) step();
    ASSERT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(selected_label(), "Sign in with Google");
    // Whatever the start wrote, Quit writes the settings again.
    std::filesystem::remove(home.settings() / "settings.json");

    tap("ArrowUp");  // from the first row to the last
    step();
    EXPECT_EQ(selected_label(), "Quit");
    EXPECT_TRUE(running);
    tap("Enter");
    EXPECT_FALSE(running) << "the engine's loop was asked to end";
    EXPECT_FALSE(exited.has_value()) << "the loop ends the process, not a hard exit";
    EXPECT_TRUE(std::filesystem::exists(home.settings() / "settings.json"));
    EXPECT_EQ(game->state, GameState::MainMenu);
}

TEST_F(LiveMenu, QuitKeepsAChangeNotYetSaved) {
    step();
    game->settings.player_name = "Quitter";
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    auto c = context();
    game->menu_action(act::Quit{}, c);
    EXPECT_FALSE(running);
    EXPECT_FALSE(game->saving.dirty);
    EXPECT_EQ(client::app::GameSettings::load().player_name, "Quitter");
}

TEST_F(LiveMenu, EnvironmentFollowsTheGame) {
    game->menus.menu_notice = "Lost the connection to the room.";
    game->inputs.window.input_device = client::settings::InputKind::gamepad;
    const MenuEnv env = client::testing::menu_env(*game);
    EXPECT_EQ(env.notice, "Lost the connection to the room.");
    EXPECT_TRUE(env.gamepad);
    EXPECT_FALSE(env.racing);  // no track behind the menu
    EXPECT_FALSE(env.in_room);
    EXPECT_FALSE(env.signed_in());
    EXPECT_EQ(&env.settings, &game->settings);
    // The page is the menu's own root page, drawn from that snapshot.
    EXPECT_NE(game->menus.menu.look(env).text.find("Quit"), std::string::npos);
}

TEST_F(LiveMenu, ResumeWithoutARunChangesNothingAndClearNoticeClears) {
    step();
    const GameState before = game->state;
    auto c = context();
    game->menu_action(act::Resume{}, c);  // no paused run to go back to
    EXPECT_EQ(game->state, before);
    EXPECT_TRUE(running);
    game->menus.menu_notice = "old news";
    game->menu_action(act::ClearNotice{}, c);
    EXPECT_EQ(game->menus.menu_notice, "");
}

using client::account::test_support::LogLines;

// The game against the site stand-in, every log line of the test kept.
class ActingMenu : public LiveMenu {
protected:
    ActingMenu() {
        common::log::set_test_sink(&LogLines::sink, &log);
        game->account_records.account = client::account::Account(site.website().base(), site.records().base(),
                                                                 std::nullopt, home.settings());
    }
    ~ActingMenu() override { common::log::set_test_sink(nullptr, nullptr); }

    bool logged(std::string_view text) { return log.has(text); }
    void act_on(const MenuAction& action) {
        auto c = context();
        game->menu_action(action, c);
    }
    void sign_in_as(std::string name) {
        game->account_records.account.token = "tok-menu";
        game->account_records.account.status = client::account::status::SignedIn{std::move(name)};
    }
    // Until the stand-in has `n` requests of the route, failing after five
    // seconds in which no request at all arrived.
    bool requests_reach(const client::testing::ServiceStandIn& service, const std::string& method,
                        const std::string& path, std::size_t n) {
        std::size_t seen = service.log().size();
        auto quiet_since = std::chrono::steady_clock::now();
        while (service.count(method, path) < n) {
            if (service.log().size() != seen) {
                seen = service.log().size();
                quiet_since = std::chrono::steady_clock::now();
            }
            if (std::chrono::steady_clock::now() - quiet_since > std::chrono::seconds(5)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    void mark_saved() {
        game->saving.dirty = false;
        game->menus.status_line.clear();
    }
    // A session behind the menu, or a track the player drives.
    void open_session(bool backdrop) {
        game->session.emplace(std::nullopt, clock.at);
        game->session->backdrop.on = backdrop;
    }

    client::testing::SiteStandIn site;
    LogLines log;
};

TEST_F(ActingMenu, StepPrefStartsFromTheOverrideAndStoresTheStep) {
    game->settings.camera = "chase";
    game->config.camera = "far";
    mark_saved();
    act_on(act::StepPref{client::settings::PrefTag::Camera, +1, false});
    EXPECT_EQ(game->settings.camera, "top") << "one step on from the camera the player sees";
    EXPECT_FALSE(game->config.camera.has_value());
    EXPECT_TRUE(game->saving.dirty);
    EXPECT_EQ(game->menus.status_line, "Saving...");
}

TEST_F(ActingMenu, StepPrefWrapsOnlyWhenAskedAndAnUnmovedRowIsNotSaved) {
    struct Case {
        bool by_enter;
        bool keyboard;
        std::string after;
    };
    for (const Case& c :
         {Case{true, false, "chase"}, Case{false, true, "chase"}, Case{false, false, "top"}}) {
        game->settings.camera = "top";
        game->inputs.window.keyboard_menu = c.keyboard;
        mark_saved();
        act_on(act::StepPref{client::settings::PrefTag::Camera, +1, c.by_enter});
        EXPECT_EQ(game->settings.camera, c.after) << c.by_enter << c.keyboard;
        EXPECT_EQ(game->saving.dirty, c.after != "top") << c.by_enter << c.keyboard;
        EXPECT_EQ(game->menus.status_line, c.after != "top" ? "Saving..." : "") << c.by_enter << c.keyboard;
    }
}

TEST_F(ActingMenu, AHandPickedPictureSettingEndsTheGraphicsCheck) {
    game->settings.graphics_auto = true;
    game->frame_records.frame_driver.graphics_check.armed = true;
    game->frame_records.frame_driver.graphics_check.samples = {16.0f, 17.0f};
    act_on(act::StepPref{client::settings::PrefTag::Shadows, +1, true});
    EXPECT_FALSE(game->settings.graphics_auto);
    EXPECT_FALSE(game->frame_records.frame_driver.graphics_check.armed);
    EXPECT_TRUE(game->frame_records.frame_driver.graphics_check.samples.empty());
}

TEST_F(ActingMenu, ResetAllPutsEverySettingBackAndSaysSo) {
    game->settings.fov_degrees = 101.0f;
    game->settings.camera = "hood";
    game->settings.decals.push_back({});
    game->settings.player_name = "Ann";
    game->config.pretty_mode = false;
    game->config.camera = "far";
    mark_saved();
    act_on(act::ResetAll{});
    EXPECT_EQ(game->settings.fov_degrees, client::settings::GameSettings{}.fov_degrees);
    EXPECT_EQ(game->settings.camera, "chase");
    EXPECT_TRUE(game->settings.decals.empty());
    EXPECT_EQ(game->settings.player_name, "Ann") << "the driver's name is kept";
    EXPECT_FALSE(game->config.pretty_mode || game->config.camera);
    EXPECT_EQ(game->menus.menu_notice, "Every setting is back to what the game ships with.");
    EXPECT_TRUE(game->saving.dirty);
    EXPECT_EQ(game->menus.status_line, "Saving...");
}

TEST_F(ActingMenu, CarLookByTable) {
    using client::settings::DecalRow;
    using client::settings::Pref;
    using client::settings::PrefTag;
    using Edit = neighbours::DecalEdit;
    struct Case {
        std::string name;
        MenuAction action;
        std::size_t decals_before;
        std::function<void(const client::settings::GameSettings&)> check;
        bool saved;  // marked changed
    };
    const std::vector<Case> cases = {
        {"angle -30", act::SetNumber{PrefTag::CarPaintAngle, -30}, 0,
         [](const auto& s) { EXPECT_EQ(s.paint_angle, 330.0f); }, true},
        {"angle 725", act::SetNumber{PrefTag::CarPaintAngle, 725}, 0,
         [](const auto& s) { EXPECT_EQ(s.paint_angle, 5.0f); }, true},
        {"race number 150", act::SetNumber{PrefTag::CarRaceNumber, 150}, 0,
         [](const auto& s) { EXPECT_EQ(s.race_number, std::optional<std::uint32_t>(99)); }, true},
        {"size of decal 3 of 2", act::SetNumber{Pref::car_decal(3, DecalRow::Size), 500}, 2,
         [](const auto& s) {
             ASSERT_EQ(s.decals.size(), 2u);
             EXPECT_EQ(s.decals[0], client::input::menu::new_decal());
             EXPECT_EQ(s.decals[1], client::input::menu::new_decal());
         },
         true},
        {"copy", act::EditDecal{{Edit::Kind::Copy, 0}}, 1,
         [](const auto& s) {
             ASSERT_EQ(s.decals.size(), 2u);
             EXPECT_EQ(s.decals[1].along_permille, 350);
         },
         true},
        {"add at 200", act::EditDecal{{Edit::Kind::Add, 0}}, 200,
         [](const auto& s) { EXPECT_EQ(s.decals.size(), 200u); }, false},
        {"earlier of the first", act::EditDecal{{Edit::Kind::Earlier, 0}}, 2,
         [](const auto& s) { EXPECT_EQ(s.decals.size(), 2u); }, false},
        {"colour", act::SetColour{PrefTag::CarHelmet, game::wire::style::Rgb{1, 2, 3}}, 0,
         [](const auto& s) {
             EXPECT_EQ(s.helmet_color, (game::wire::style::Rgb{1, 2, 3}));
         },
         true},
        {"no colour", act::SetColour{PrefTag::CarBodyColor, std::nullopt}, 0,
         [](const auto& s) { EXPECT_FALSE(s.body_color.has_value()); }, true},
    };
    for (const Case& c : cases) {
        game->settings.decals.assign(c.decals_before, client::input::menu::new_decal());
        game->settings.body_color = game::wire::style::Rgb{9, 9, 9};
        if (c.name == "copy") game->settings.decals[0].along_permille = 300;
        mark_saved();
        act_on(c.action);
        SCOPED_TRACE(c.name);
        c.check(game->settings);
        EXPECT_EQ(game->saving.dirty, c.saved);
    }
    // At the end of the car, a copy stops at the nose.
    game->settings.decals.assign(1, client::input::menu::new_decal());
    game->settings.decals[0].along_permille = 480;
    act_on(act::EditDecal{{Edit::Kind::Copy, 0}});
    ASSERT_EQ(game->settings.decals.size(), 2u);
    EXPECT_EQ(game->settings.decals[1].along_permille, 500);
}

TEST_F(ActingMenu, TheRandomLookAsksFirstThenDrawsTheSameLookForTheSameClock) {
    act_on(act::AskRandomizeCar{});
    EXPECT_EQ(game->menus.menu_notice,
              "This replaces your car's whole look. Press Enter again to randomize.");
    EXPECT_FALSE(game->saving.dirty);

    game->settings.flag = "SE";
    game->now = 41.5;
    const client::settings::GameSettings before = game->settings;
    // Two looks drawn within one wall-clock second are the same look; a
    // second that turns over between them is tried once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        game->settings = before;
        act_on(act::RandomizeCar{});
        const client::settings::GameSettings first = game->settings;
        game->settings = before;
        act_on(act::RandomizeCar{});
        if (first == game->settings) break;
        ASSERT_LT(attempt, 2) << "two looks from one clock differ";
    }
    const client::settings::GameSettings& look = game->settings;
    EXPECT_NE(look.car_style(), before.car_style());
    EXPECT_EQ(look.underglow_color, look.digit_color);
    EXPECT_LE(look.decals.size(), 4u);
    EXPECT_EQ(look.flag, "SE");
    EXPECT_EQ(game->menus.menu_notice, "A new look for your car. Press again for another.");
    EXPECT_TRUE(game->saving.dirty);
    EXPECT_EQ(game->menus.status_line, "Saving...");
}

TEST_F(ActingMenu, SignInTwiceAsksForOneLink) {
    site.website().script("POST", "/api/link/start", {client::testing::Reply{.body = R"({"code":"abc"})"}});
    game->menus.menu_notice = "old news";
    act_on(act::SignIn{});
    act_on(act::SignIn{});
    EXPECT_EQ(game->menus.menu_notice, "");
    EXPECT_TRUE(std::holds_alternative<neighbours::WaitingForBrowser>(game->menus.account_status));
    ASSERT_TRUE(requests_reach(site.website(), "POST", "/api/link/start", 1));
    // A third press while the link is under way asks nothing either.
    act_on(act::SignIn{});
    EXPECT_EQ(site.website().count("POST", "/api/link/start"), 1u);
    const auto sent = site.website().log();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front().content_type, "application/x-www-form-urlencoded");

    act_on(act::CancelSignIn{});
    EXPECT_FALSE(game->account_records.account.link.has_value());
    EXPECT_TRUE(std::holds_alternative<neighbours::SignedOut>(game->menus.account_status));
}

TEST_F(ActingMenu, TryAgainChecksTheSavedSignInAgain) {
    game->account_records.account.token = "tok-menu";
    game->account_records.account.status =
        client::account::status::Failed{"the records service could not be reached"};
    site.records().script("GET", "/api/game/me", {client::testing::Reply{.hang = true}});
    game->menus.menu_notice = "old news";
    act_on(act::TryAgain{});
    EXPECT_EQ(game->menus.menu_notice, "");
    EXPECT_TRUE(std::holds_alternative<neighbours::SigningIn>(game->menus.account_status));
    ASSERT_TRUE(requests_reach(site.records(), "GET", "/api/game/me", 1));
    EXPECT_EQ(site.records().log().back().authorization, "Bearer tok-menu");
}

// The desktop clipboards a test hands the interface.
class KeptClipboard final : public kelvane_ui::Clipboard {
public:
    explicit KeptClipboard(std::string& into) : into_(into) {}
    std::expected<void, std::string> set_text(std::string_view text) override {
        into_ = text;
        return {};
    }

private:
    std::string& into_;
};
class RefusingClipboard final : public kelvane_ui::Clipboard {
public:
    std::expected<void, std::string> set_text(std::string_view) override {
        return std::unexpected(std::string("the display owns no selection"));
    }
};

TEST_F(ActingMenu, CopyingTheLinkSaysWhatTheClipboardDid) {
    const std::string link = "https://site.test/login?link=abc";
    std::string copied;
    struct Case {
        std::string name;
        std::function<std::unique_ptr<kelvane_ui::Clipboard>()> clipboard;  // none: no interface at all
        bool interface;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {"no interface", nullptr, false, std::string(client::input::menu::NO_CLIPBOARD_NOTICE)},
        {"no clipboard", nullptr, true, std::string(client::input::menu::NO_CLIPBOARD_NOTICE)},
        {"refused", [] { return std::make_unique<RefusingClipboard>(); }, true,
         std::string(client::input::menu::COPY_FAILED_NOTICE)},
        {"copied", [&] { return std::make_unique<KeptClipboard>(copied); }, true,
         std::string(client::input::menu::COPIED_NOTICE)},
    };
    for (const Case& c : cases) {
        auto ctx = context();
        for (const auto handle : ctx.user_interfaces.handles()) ctx.user_interfaces.remove(handle);
        if (c.interface) {
            const auto handle = ctx.user_interfaces.add(kelvane_ui::UserInterface({640.0f, 360.0f}));
            if (c.clipboard) ctx.user_interfaces.at(handle)->ui.set_clipboard(c.clipboard());
        }
        game->account_records.account.status = client::account::status::Linking{link};
        game->menus.menu_notice = "before";
        game->menu_action(act::CopySignInLink{}, ctx);
        EXPECT_EQ(game->menus.menu_notice, c.notice) << c.name;
    }
    EXPECT_EQ(copied, link);
    EXPECT_TRUE(logged("could not copy the sign-in link: the display owns no selection"));

    // Before the website gave the link there is nothing to copy.
    copied.clear();
    game->account_records.account.status = client::account::status::Linking{""};
    game->menus.menu_notice = "before";
    act_on(act::CopySignInLink{});
    EXPECT_EQ(game->menus.menu_notice, "before");
    EXPECT_EQ(copied, "");
}

TEST_F(ActingMenu, SigningOutDropsTheQueueTheCardAndTheProgress) {
    sign_in_as("Ann");
    for (int i = 0; i < 3; ++i)
        game->account_records.account.submit_run("0001", client::https::bytes_of("run"), 1000.0);
    game->account_records.card = client::account::DriverCard{};
    const std::string id = client::session::campaign_maps().at(0).id;
    game->menus.progress.record(id, game::race::RaceTime::from_ticks(12000));
    ASSERT_FALSE(game->menus.progress.tracks().empty());
    game->menus.progress_known = true;
    game->menus.menu_notice = "kept";
    open_session(false);
    act_on(act::SignOut{});
    EXPECT_TRUE(logged("signing out drops 3 runs not yet recorded"));
    EXPECT_TRUE(logged("signed out"));
    EXPECT_TRUE(game->account_records.account.runs.empty());
    EXPECT_FALSE(game->account_records.account.token.has_value());
    EXPECT_FALSE(game->account_records.card.has_value());
    EXPECT_TRUE(game->menus.progress.tracks().empty());
    EXPECT_FALSE(game->menus.progress_known);
    EXPECT_FALSE(game->session.has_value()) << "the track the player drove is left";
    EXPECT_TRUE(std::holds_alternative<neighbours::SignedOut>(game->menus.account_status));
    EXPECT_EQ(game->menus.menu_notice, "kept");
}

TEST_F(ActingMenu, SigningOutKeepsTheBackdropDriving) {
    sign_in_as("Ann");
    open_session(true);
    act_on(act::SignOut{});
    EXPECT_TRUE(game->session.has_value());
    EXPECT_FALSE(game->account_records.account.signed_in());
}

TEST_F(ActingMenu, WatchingABoardPlaceAsksForItOnlyWhenSignedIn) {
    const auto& maps = client::session::campaign_maps();
    ASSERT_FALSE(maps.empty());
    const std::string id = maps[0].id;
    game->menus.menu_notice = "old news";
    act_on(act::WatchPlace{0, 2});
    EXPECT_EQ(game->account_records.pending_watch, std::optional<std::size_t>(0))
        << "the account's watched replay finds the track it was asked for";
    EXPECT_FALSE(game->account_records.account.watched_ghost.has_value()) << "signed out, nothing is sent";
    EXPECT_EQ(game->menus.menu_notice, "");
    EXPECT_TRUE(logged("watching the replay in place 2 of track " + id));

    sign_in_as("Ann");
    site.records().script("GET", "/api/game/ghost", {client::testing::Reply{.hang = true}});
    act_on(act::WatchPlace{0, 2});
    ASSERT_TRUE(game->account_records.account.watched_ghost.has_value());
    EXPECT_EQ(game->account_records.account.watched_ghost->first, id);
    ASSERT_TRUE(requests_reach(site.records(), "GET", "/api/game/ghost", 1));
    const auto got = site.records().log();
    EXPECT_EQ(got.back().target, "/api/game/ghost?track=" + id + "&place=2");
    EXPECT_EQ(got.back().authorization, "Bearer tok-menu");
    EXPECT_EQ(site.website().log().size(), 0u);
}

// While the track is still to be downloaded, the solo start waits with what
// the player asked to race or watch.
TEST_F(ActingMenu, RacingAndWatchingRowsSayWhatTheSoloStartTakes) {
    client::session::TrackFiles& files = client::session::track_files();
    struct Restore {
        client::session::TrackFiles& files;
        client::session::TrackFiles kept;
        ~Restore() { files = kept; }
    } restore{files, files};
    files.on_disk = [](const std::filesystem::path&) { return std::optional<std::filesystem::path>(); };
    files.fetch = [](std::string_view, std::optional<std::string_view>, std::string_view,
                     const std::filesystem::path&) {
        return std::optional<client::content::track_files::Fetch>();
    };
    const std::string id = client::session::campaign_maps().at(0).id;
    struct Case {
        MenuAction action;
        std::optional<std::uint64_t> place;
        std::uint8_t race_medal;
        std::uint8_t watch_medal;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {act::Drive{0}, std::nullopt, 5, 5, "solo practice"},
        {act::RacePlace{0, 3}, 3, 5, 5, "racing the run in place 3 of track " + id},
        {act::RaceMedal{0, content::gold_medal}, std::nullopt, 3, 5, "racing the gold ghost of track " + id},
        {act::WatchMedal{0, content::author_medal}, std::nullopt, 5, 4,
         "watching the author run of track " + id},
    };
    for (const Case& c : cases) {
        const std::string name(action_name(c.action));
        game->state = GameState::MainMenu;
        // What an earlier pick left while its track was downloading.
        game->session_records.solo.solo_ghost_place = 9;
        game->session_records.solo.solo_ghost_medal = content::bronze_medal;
        game->session_records.solo.watch_medal = content::silver_medal;
        game->session_records.watch_replay.reset();
        game->menus.menu_notice = "old news";
        act_on(c.action);
        EXPECT_EQ(game->state, GameState::Loading) << name;
        EXPECT_EQ(game->session_records.solo.solo_after_fetch, std::optional<std::size_t>(0)) << name;
        EXPECT_EQ(game->session_records.solo.solo_ghost_place, c.place) << name;
        EXPECT_EQ(game->session_records.solo.solo_ghost_medal, c.race_medal) << name;
        EXPECT_EQ(game->session_records.solo.watch_medal, c.watch_medal) << name;
        EXPECT_EQ(game->menus.menu_notice, "") << name;
        if (c.logged != "solo practice") {
            EXPECT_TRUE(logged(c.logged)) << name;
        }
        game->session_records.solo.solo_after_fetch.reset();
    }
    // A run the player is in is not dropped for another press.
    open_session(false);
    game->state = GameState::Playing;
    act_on(act::RacePlace{0, 1});
    EXPECT_EQ(game->state, GameState::Playing);
    EXPECT_TRUE(game->session.has_value());
}

TEST_F(ActingMenu, ChangingTeamWithoutARoomStillResumes) {
    game->menus.menu_notice = "old news";
    act_on(act::ChangeTeam{});
    EXPECT_EQ(game->menus.menu_notice, "");
    EXPECT_EQ(game->state, GameState::MainMenu);  // no run to go back to
}

TEST_F(ActingMenu, ChangingTeamInARoomAsksTheRoomServer) {
    game::wire::NetworkSocket server = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto link = client::net::NetworkClient::connect(*server.local_address());
    ASSERT_TRUE(link.has_value()) << link.error().message;
    game->session.emplace(std::move(*link), clock.at);
    act_on(act::ChangeTeam{});
    // The request arrives wrapped for delivery; nothing else is asked.
    bool switched = false;
    std::size_t others = 0;
    auto quiet_since = std::chrono::steady_clock::now();
    while (!switched && std::chrono::steady_clock::now() - quiet_since < std::chrono::seconds(5)) {
        auto got = server.recv_bytes();
        if (!got || !*got) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        quiet_since = std::chrono::steady_clock::now();
        auto plain = game::wire::unframe_message((*got)->bytes);
        ASSERT_TRUE(plain.has_value());
        auto message = game::wire::messages::decode_client_message(*plain);
        ASSERT_TRUE(message.has_value());
        using CM = game::wire::messages::ClientMessage;
        const auto* reliable = std::get_if<CM::Reliable>(&message->value);
        if (reliable != nullptr && std::holds_alternative<CM::SwitchTeam>((*reliable->message).value)) {
            switched = true;
        } else {
            ++others;
        }
    }
    EXPECT_TRUE(switched) << "no request to switch teams arrived";
    EXPECT_EQ(others, 0u);
}

TEST_F(ActingMenu, VotesShowAtOnceAndArePostedWhenSignedIn) {
    const std::string id = client::session::campaign_maps().at(0).id;
    act_on(act::Vote{0, game::wire::likes::Vote::Up});
    ASSERT_TRUE(game->menus.votes.my_thumbs.has_value());
    EXPECT_EQ(game->menus.votes.my_thumbs->at(id), game::wire::likes::Vote::Up);
    EXPECT_TRUE(game->account_records.account.vote_calls.empty())
        << "signed out, only the shown vote changes";
    act_on(act::TierVote{0, 3});
    EXPECT_EQ(game->menus.votes.my_tier(id), std::optional<std::uint32_t>(3));

    sign_in_as("Ann");
    site.records().script("POST", "/api/game/vote", {client::testing::Reply{.hang = true}});
    act_on(act::Vote{0, std::nullopt});
    EXPECT_FALSE(game->menus.votes.my_thumbs->contains(id)) << "no vote withdraws it";
    ASSERT_TRUE(requests_reach(site.records(), "POST", "/api/game/vote", 1));
    const auto got = site.records().log();
    EXPECT_EQ(got.back().body, R"({"track":")" + id + R"(","vote":"none"})");
    EXPECT_TRUE(logged("voting none on track " + id));
}

TEST_F(ActingMenu, TheSettingsPagesChangeTheSavedFile) {
    // Keys as a player presses them: the settings row, into the first
    // group, a step right on its first row, then the save 0.7 s later.
    for (int i = 0; i < 3; ++i) step();
    const std::filesystem::path file = home.settings() / "settings.json";
    const client::settings::GameSettings on_disk_before =
        client::app::GameSettings::load_from(home.settings());
    const MenuEnv env = client::testing::menu_env(*game);
    for (const MenuKey key : game->menus.menu.keys_to_root_row("Settings", env)) {
        auto c = context();
        game->menu_key(key, c);
    }
    ASSERT_EQ(game->menus.menu.screen, Screen::Settings);
    tap("Enter");  // the first group
    ASSERT_NE(game->menus.menu.screen, Screen::Settings);
    const client::settings::GameSettings before = game->settings;
    // The first row of a group that steps.
    bool moved = false;
    for (int row = 0; row < 12 && !moved; ++row) {
        tap("ArrowRight");
        moved = !(game->settings == before);
        if (!moved) tap("ArrowDown");
    }
    ASSERT_TRUE(moved) << "no row of the first group stepped";
    EXPECT_EQ(game->menus.status_line, "Saving...");
    for (int i = 0; i < 60; ++i) step();  // a second of steps
    EXPECT_FALSE(game->saving.dirty);
    client::settings::GameSettings read = client::app::GameSettings::load_from(home.settings());
    read.updated_at = game->settings.updated_at;
    EXPECT_EQ(read, game->settings);
    EXPECT_FALSE(read == on_disk_before) << "the file holds the change";
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace client::menu
