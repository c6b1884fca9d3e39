// The menus' keys through the client object, heard on the menu-sound
// channel: the main menu's keys, the finish menu over a finished run, the
// controls screen's answers, the tab screen's keys and a key of play that
// brings the view back from the fly-over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/hud/update.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/menu/menu_sounds.hpp"
#include "client/net/network_client.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::input::menu {
namespace {

namespace ev = kelvane_impl::engine::os_event;
namespace fm = ::client::menu::finish_menu;
namespace act = ::client::menu::act;
using client::app::Game;
using client::app::GameState;
using ::client::menu::main_menu_sound;
using ::client::menu::MenuKey;
using ::client::menu::MenuSound;
using ::client::menu::send_menu_sound;
using client::settings::Action;

constexpr std::uint8_t MOVE = 0, SELECT = 1, BACK = 2;

// The shared test loop, owned by its one static: the session only borrows it.
std::shared_ptr<const game::track::Track> test_loop() {
    return {std::shared_ptr<const void>{}, &game::sim::car::step::testing::test_loop()};
}

class MenuInput : public ::testing::Test {
protected:
    MenuInput() {
        config.no_update = true;
        client::app::GameHooks hooks;
        hooks.monotonic = clock.reader();
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
        auto [tx, rx] = kelvane_core::sync::unbounded_channel<MenuSound>();
        game->sound.menu_sounds = std::move(tx);
        heard.emplace(std::move(rx));
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                0.0f);
    }
    void send(ev::WindowEventKind event) {
        auto c = context();
        ASSERT_TRUE(game->on_os_event({ev::Window{std::move(event)}}, c).has_value());
    }
    void key(std::string name, bool down) {
        send(ev::KeyboardInput{.key = ev::KeyCode{std::move(name)},
                               .state = down ? ev::ElementState::Pressed : ev::ElementState::Released,
                               .text = {},
                               .repeat = false});
    }
    void tap(const std::string& name) {
        key(name, true);
        key(name, false);
    }
    void menu_key(MenuKey k) {
        auto c = context();
        game->menu_key(k, c);
    }
    void action(const ::client::menu::MenuAction& a) {
        auto c = context();
        game->menu_action(a, c);
    }
    // The bytes sent on the channel since the last look.
    std::vector<std::uint8_t> bytes() {
        std::vector<std::uint8_t> out;
        while (auto sound = heard->try_recv()) out.push_back(static_cast<std::uint8_t>(*sound));
        return out;
    }

    // A finished solo run on a campaign track with its finish menu up,
    // shown at `now` 10 s.
    void finished_run() {
        game->state = GameState::Playing;
        game->session.emplace();
        game->session->run.emplace();
        game->session->run->phase = game::race::Phase::Finished;
        game->session->run->finish_time = game::race::RaceTime{100000};
        const std::uint32_t track = content::campaign::cups_now()->at(0).tracks.front();
        game->menus.finish_menu =
            fm::FinishMenu::for_finish(track, 0, 3, fm::ROOM_ALONE, fm::RatingState::NotRated, 10.0f);
        ASSERT_TRUE(game->menus.finish_menu.has_value());
        game->now = 11.0;
    }

    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    client::app::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;
    std::optional<kelvane_core::sync::Receiver<MenuSound>> heard;
};

TEST(MainMenuSounds, EnterAndEscapeAlwaysSoundAndTheRestOnlyWhenTheyDidSomething) {
    struct Case {
        MenuKey key;
        bool answered;
        bool changed;
        std::optional<MenuSound> sound;
    };
    const std::vector<Case> cases = {
        {MenuKey::Enter, false, false, MenuSound::Select},
        {MenuKey::Enter, true, false, MenuSound::Select},
        {MenuKey::Escape, false, false, MenuSound::Back},
        {MenuKey::Escape, true, false, MenuSound::Back},
        {MenuKey::Backspace, false, false, std::nullopt},
        {MenuKey::Backspace, false, true, MenuSound::Back},
        {MenuKey::Backspace, true, false, MenuSound::Back},
        {MenuKey::Up, false, false, std::nullopt},
        {MenuKey::Down, false, true, MenuSound::Move},
        {MenuKey::Left, true, false, MenuSound::Move},
        {MenuKey::Right, false, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(main_menu_sound(c.key, c.answered, c.changed), c.sound)
            << ::client::menu::key_name(c.key) << " answered " << c.answered << " changed " << c.changed;
}

TEST(MainMenuSounds, EachKindIsOneByteAndAStoppedMixIsNoFault) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<MenuSound>();
    for (const MenuSound sound : {MenuSound::Move, MenuSound::Select, MenuSound::Back})
        send_menu_sound(&tx, sound);
    std::vector<std::uint8_t> got;
    while (auto sound = rx.try_recv()) got.push_back(static_cast<std::uint8_t>(*sound));
    EXPECT_EQ(got, (std::vector<std::uint8_t>{MOVE, SELECT, BACK}));

    auto [orphan, dropped] = kelvane_core::sync::unbounded_channel<MenuSound>();
    { auto gone = std::move(dropped); }
    EXPECT_NO_THROW(send_menu_sound(&orphan, MenuSound::Move));
    EXPECT_NO_THROW(send_menu_sound(nullptr, MenuSound::Select));
}

TEST_F(MenuInput, TheRootPageSoundsAsItsKeysMoveChooseAndGoBack) {
    struct Case {
        std::string name;
        std::vector<std::string> keys;
        std::vector<std::uint8_t> heard;
    };
    const std::vector<Case> cases = {
        {"Down moves the cursor", {"ArrowDown"}, {MOVE}},
        {"Left changes nothing on the root page", {"ArrowLeft"}, {}},
        {"Escape goes back", {"Escape"}, {BACK}},
        {"Up from the first row wraps and moves", {"ArrowUp"}, {MOVE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->menus.menu = {};
        bytes();
        for (const std::string& k : c.keys) tap(k);
        EXPECT_EQ(bytes(), c.heard);
    }
}

TEST_F(MenuInput, EnterOnARowThatAnswersNothingStillSelects) {
    // The settings row only opens its screen: the game has nothing to do.
    const auto rows = ::client::menu::Menu::root_items(client::testing::menu_env(*game));
    std::size_t settings_row = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::holds_alternative<::client::menu::pick::Settings>(rows[i].pick)) settings_row = i;
    ASSERT_LT(settings_row, rows.size());
    game->menus.menu.root_cursor = settings_row;
    const std::string before = game->menus.menu.render(client::testing::menu_env(*game));
    {
        const ::client::menu::MenuEnv env = client::testing::menu_env(*game);
        ::client::menu::Menu probe = game->menus.menu;
        ASSERT_TRUE(std::holds_alternative<act::Nothing>(probe.on_key(MenuKey::Enter, env)));
    }
    tap("Enter");
    EXPECT_EQ(bytes(), std::vector<std::uint8_t>{SELECT});
    EXPECT_NE(game->menus.menu.render(client::testing::menu_env(*game)), before);
}

TEST_F(MenuInput, WithoutAudioLinksTheKeysStillWork) {
    game->sound.menu_sounds.reset();
    tap("ArrowDown");
    EXPECT_EQ(game->menus.menu.root_cursor, 1u);
    EXPECT_TRUE(bytes().empty());
}

TEST_F(MenuInput, TheMenuTakesNoKeyWhileTheBackdropLoads) {
    game->hud_records.backdrop_loading = true;
    tap("ArrowDown");
    EXPECT_EQ(game->menus.menu.root_cursor, 0u);
    EXPECT_TRUE(bytes().empty());
    game->hud_records.backdrop_loading = false;
    game->frame_records.settle_frames = 3;
    menu_key(MenuKey::Down);
    EXPECT_EQ(game->menus.menu.root_cursor, 0u);
    game->frame_records.settle_frames = 0;
    menu_key(MenuKey::Down);
    EXPECT_EQ(game->menus.menu.root_cursor, 1u);
    EXPECT_EQ(bytes(), std::vector<std::uint8_t>{MOVE});
}

TEST_F(MenuInput, TheFinishMenuTakesKeysOnlyOnceTheDriveHasSettled) {
    finished_run();
    ASSERT_TRUE(client::testing::finish_menu_up(*game));
    game->now = 10.3;
    tap("ArrowDown");
    tap("Enter");
    EXPECT_EQ(game->menus.finish_menu->selected, 0u);
    EXPECT_TRUE(bytes().empty());
    EXPECT_FALSE(game->inputs.input.pressed.contains(Action::Restart));
}

TEST_F(MenuInput, TheFinishMenuMovesThenChoosesAndOneKeyCanSoundBoth) {
    finished_run();
    // Next track, drive again, back to the cup, the thumbs, the rating.
    ASSERT_EQ(game->menus.finish_menu->rows.size(), 5u);
    tap("ArrowUp");  // wraps onto the rating row
    EXPECT_EQ(game->menus.finish_menu->selected, 4u);
    EXPECT_EQ(bytes(), std::vector<std::uint8_t>{MOVE});
    // Right on the rating row changes the page and votes at once.
    const std::uint32_t tier = game->menus.finish_menu->tier;
    tap("ArrowRight");
    EXPECT_EQ(bytes(),
              (tier < 4 ? std::vector<std::uint8_t>{MOVE, SELECT} : std::vector<std::uint8_t>{SELECT}));
    EXPECT_EQ(game->menus.finish_menu->your_tier_vote, std::min<std::uint32_t>(tier + 1, 4));
    ASSERT_TRUE(game->hud_records.finish_page.has_value());
    EXPECT_EQ(game->hud_records.finish_page->text, game->menus.finish_menu->look(false).text);
    // Drive again: the run starts over at the next tick.
    tap("ArrowDown");  // wraps onto the first row
    tap("ArrowDown");
    EXPECT_EQ(game->menus.finish_menu->selected, 1u);
    bytes();
    tap("Enter");
    EXPECT_EQ(bytes(), std::vector<std::uint8_t>{SELECT});
    EXPECT_TRUE(game->inputs.input.pressed.contains(Action::Restart));
    EXPECT_FALSE(game->inputs.input.is_held(Action::Restart));
}

TEST_F(MenuInput, TheThumbsRowSoundsMoveThenSelectWhenEnterChangesIt) {
    finished_run();
    game->menus.finish_menu->selected = 3;
    bytes();
    tap("Enter");  // votes the thumb up: the row shows the vote
    EXPECT_EQ(bytes(), (std::vector<std::uint8_t>{MOVE, SELECT}));
    EXPECT_EQ(game->menus.finish_menu->vote, game::wire::likes::Vote::Up);
    tap("Enter");  // withdrawn
    EXPECT_EQ(bytes(), (std::vector<std::uint8_t>{MOVE, SELECT}));
    EXPECT_EQ(game->menus.finish_menu->vote, std::nullopt);
}

TEST_F(MenuInput, TheFinishMenuIsNotUpWhileTheRoomWaitsOrTheChatIsTyped) {
    finished_run();
    ASSERT_TRUE(client::testing::finish_menu_up(*game));
    game->session->room.status = "Waiting for the others to finish";
    EXPECT_FALSE(client::testing::finish_menu_up(*game));
    game->session->room.status.reset();
    game->inputs.window.chat_draft.emplace();
    EXPECT_FALSE(client::testing::finish_menu_up(*game));
    game->inputs.window.chat_draft.reset();
    game->session->run->phase = game::race::Phase::Racing;
    EXPECT_FALSE(client::testing::finish_menu_up(*game));
    // Not up, so the arrows drive instead.
    tap("ArrowDown");
    EXPECT_EQ(game->menus.finish_menu->selected, 0u);
}

TEST_F(MenuInput, RebindingAnswersChangeTheSettingsAndTellWhoLost) {
    game->settings.binds[Action::Brake] = {"KeyS", "KeyW"};
    game->saving.dirty = false;
    action(act::BindKey{"KeyW", 0, Action::Throttle});
    EXPECT_EQ(game->menus.menu_notice, "Throttle took that key from brake / reverse.");
    EXPECT_TRUE(game->saving.dirty);
    EXPECT_EQ(game->menus.status_line, "Saving...");
    EXPECT_EQ(game->settings.binds.at(Action::Brake), std::vector<std::string>{"KeyS"});

    game->saving.dirty = false;
    action(act::BindPad{"Start", 2, Action::Throttle});
    EXPECT_EQ(game->menus.menu_notice, "That button belongs to the menu.");
    EXPECT_FALSE(game->saving.dirty);

    action(act::ClearBinding{2, Action::Menu});
    EXPECT_FALSE(game->saving.dirty);
    EXPECT_EQ(game->settings.pad_binds.at(Action::Menu), "Start");

    action(act::ResetBinds{});
    EXPECT_TRUE(game->saving.dirty);
    EXPECT_EQ(game->menus.menu_notice, "Every key and button is back to the one the game ships with.");
    EXPECT_EQ(game->settings.binds.at(Action::Brake), (std::vector<std::string>{"KeyS", "ArrowDown"}));
}

// A letter the keyboard map has no key for reaches the game as text on a
// key the window cannot name: the track search and the chat take it, and a
// key slot waiting for a key does not bind it.
TEST_F(MenuInput, TextOnAKeyWithoutANameIsTypedAndBindsNothing) {
    const auto typed = [&](std::string text) {
        send(ev::KeyboardInput{.key = ev::NativeKeyCode{true, 0},
                               .state = ev::ElementState::Pressed,
                               .text = std::move(text),
                               .repeat = false});
        send(ev::KeyboardInput{.key = ev::NativeKeyCode{true, 0},
                               .state = ev::ElementState::Released,
                               .text = {},
                               .repeat = false});
    };
    ::client::menu::Menu& menu = game->menus.menu;
    menu.screen = ::client::menu::Screen::Campaign;
    for (const char* letter : {"F", "i", "r", "s", "t", "\u00e9"}) typed(letter);
    EXPECT_EQ(menu.search, "First\u00e9");

    game->settings.binds[Action::Throttle] = {"KeyW", "ArrowUp"};
    menu.capture = std::pair{Action::Throttle, std::uint8_t{0}};
    typed("\u00e9");
    EXPECT_EQ(game->settings.binds.at(Action::Throttle), (std::vector<std::string>{"KeyW", "ArrowUp"}));
    menu.capture.reset();

    game->inputs.window.chat_draft.emplace("ol");
    typed("\u00e9");
    EXPECT_EQ(*game->inputs.window.chat_draft, "ol\u00e9");
}

// The HUD built in the game's own interface of 1280 x 720 and stepped until
// its lines show what the game holds.
void hud_shown(Game& game, kelvane_impl::engine::PluginContext& context) {
    constexpr glm::vec2 window{1280.0f, 720.0f};
    static const client::hud::HudFonts fonts = client::hud::load_fonts(VELARKIN_SOURCE_DIR);
    game.inputs.window.screen_size = window;
    game.hud_records.ui = context.user_interfaces.add(kelvane_ui::UserInterface(window));
    kelvane_ui::UserInterface& ui = context.user_interfaces.at(game.hud_records.ui)->ui;
    game.hud_records.hud.emplace(
        client::hud::Hud::with_fonts(ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                     client::hud::hud_scale(window, 1.0f)));
    for (int i = 0; i < 3; ++i) {
        client::app::hud_steps::update_hud(game, ui);
        ui.update(window, 1.0f / 60.0f);
    }
}

TEST_F(MenuInput, APointerOverAMenuLineHighlightsItAndAClickChoosesIt) {
    auto c = context();
    hud_shown(*game, c);
    const kelvane_ui::UserInterface& ui = c.user_interfaces.at(game->hud_records.ui)->ui;
    const auto look = game->menus.menu.look(client::testing::menu_env(*game));
    const auto lines = static_cast<std::uint32_t>(std::ranges::count(look.text, '\n')) + 1;
    const client::hud::Rect text = game->hud_records.hud->bounds(ui, "menu");
    const float line_height = text.height / static_cast<float>(lines);
    const auto rows = ::client::menu::Menu::root_items(client::testing::menu_env(*game));
    std::size_t settings_row = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].label == "Settings") settings_row = i;
    ASSERT_LT(settings_row, rows.size());
    // The line of the settings row: the page marks each row's line.
    std::optional<std::uint32_t> settings_line;
    for (std::uint32_t l = 0; l < lines && !settings_line; ++l) {
        ::client::menu::Menu probe = game->menus.menu;
        if (probe.point(client::testing::menu_env(*game), l) && probe.root_cursor == settings_row)
            settings_line = l;
    }
    ASSERT_TRUE(settings_line.has_value());
    const glm::vec2 over{text.x + 40.0f, text.y + (static_cast<float>(*settings_line) + 0.5f) * line_height};

    send(ev::CursorMoved{.position = glm::dvec2(over.x, over.y)});
    EXPECT_EQ(menu_line_at_pointer(game->hud_records, c.user_interfaces, game->inputs,
                                   game->menus.menu.look(client::testing::menu_env(*game)).text),
              settings_line);
    EXPECT_EQ(game->menus.menu.root_cursor, settings_row);
    EXPECT_TRUE(bytes().empty()) << "hovering makes no sound";

    send(ev::MouseInput{
        .button = kelvane_ui::MouseButton::Left, .other = 0, .state = ev::ElementState::Pressed});
    EXPECT_EQ(game->menus.menu.screen, ::client::menu::Screen::Settings);
    EXPECT_EQ(bytes(), std::vector<std::uint8_t>{SELECT});

    // Left of the text there is no line.
    game->inputs.window.pointer = {text.x - 5.0f, over.y};
    EXPECT_EQ(menu_line_at_pointer(game->hud_records, c.user_interfaces, game->inputs,
                                   game->menus.menu.look(client::testing::menu_env(*game)).text),
              std::nullopt);
}

// The card is drawn at its whole size alone, and smaller beside the medal
// table: a click finds the column under the pointer as the card draws it.
TEST_F(MenuInput, AClickOnTheFinishMenusThumbsVotesAndBetweenThemOnlySelects) {
    for (const bool medals : {false, true}) {
        SCOPED_TRACE(medals ? "the card beside the medal table" : "the card alone");
        finished_run();
        game->session->track = test_loop();
        game->session->drawing.aerial_view.emplace();
        if (medals)
            game->session->identity.medals = std::array<game::race::RaceTime, 4>{
                game::race::RaceTime{90000}, game::race::RaceTime{100000}, game::race::RaceTime{110000},
                game::race::RaceTime{120000}};
        client::input::menu::show_finish_menu(game->menus, game->inputs, game->hud_records);
        auto c = context();
        hud_shown(*game, c);
        const kelvane_ui::UserInterface& ui = c.user_interfaces.at(game->hud_records.ui)->ui;
        const auto lines = static_cast<std::uint32_t>(game->menus.finish_menu->look_as_is(false).line_count);
        const client::hud::Rect text = game->hud_records.hud->bounds(ui, "finish");
        ASSERT_GT(text.height, 0.0f);
        const float line_height = text.height / static_cast<float>(lines);
        const float factor = game->hud_records.hud->finish_factor;
        if (medals) {
            EXPECT_LT(factor, 1.0f) << "the card is drawn smaller beside the table";
        }
        const float advance = 28.0f * 0.60205078125f * game->hud_records.hud->scale * factor;
        // The thumbs are the fourth row; a column is one character of the face.
        const auto at = [&](std::uint32_t line, float column) {
            return glm::dvec2(text.x + (column + 0.5f) * advance,
                              text.y + (static_cast<float>(line) + 0.5f) * line_height);
        };
        const auto press = [&] {
            send(ev::MouseInput{
                .button = kelvane_ui::MouseButton::Left, .other = 0, .state = ev::ElementState::Pressed});
            send(ev::MouseInput{
                .button = kelvane_ui::MouseButton::Left, .other = 0, .state = ev::ElementState::Released});
        };
        send(ev::CursorMoved{.position = at(3, 24.0f)});
        EXPECT_EQ(game->menus.finish_menu->selected, 3u);
        bytes();
        press();
        EXPECT_EQ(game->menus.finish_menu->vote, std::nullopt) << "between the thumbs a click only selects";
        EXPECT_TRUE(bytes().empty());
        send(ev::CursorMoved{.position = at(3, 21.0f)});
        press();
        EXPECT_EQ(game->menus.finish_menu->vote, game::wire::likes::Vote::Up);
        EXPECT_EQ(bytes(), (std::vector<std::uint8_t>{MOVE, SELECT}));
        EXPECT_EQ(game->inputs.input.mouse_buttons, 0u) << "the menu's click is not the camera's";
    }
}

TEST_F(MenuInput, ThePauseMenuKnowsWhetherResumingRestartsTheRunAndWhatItRates) {
    game->session.emplace();
    game->session->track = test_loop();
    game->session->run.emplace();
    game->session->identity.campaign_index = 4;
    struct Case {
        std::string name;
        game::race::Phase phase;
        bool watching;
        bool restarts;
        std::optional<std::uint32_t> rated;
    };
    const std::vector<Case> cases = {
        {"a run under way starts over", game::race::Phase::Racing, false, true, 4},
        {"a finished run is only gone back to", game::race::Phase::Finished, false, false, 4},
        {"a watched replay has no track to rate", game::race::Phase::Racing, true, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game->session->run->phase = c.phase;
        if (c.watching) {
            game->session_records.watch_replay.emplace();
        } else {
            game->session_records.watch_replay.reset();
        }
        const ::client::menu::MenuEnv env = client::testing::menu_env(*game);
        EXPECT_TRUE(env.racing);
        EXPECT_EQ(env.resume_restarts, c.restarts);
        EXPECT_EQ(env.rate_track, c.rated);
    }
}

// A connected room whose standings hold `drivers` rows, the scoreboard held.
void room_with(Game& game, std::size_t drivers) {
    game.state = GameState::Playing;
    game.session.emplace();
    auto link = ::client::net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9));
    ASSERT_TRUE(link.has_value());
    game.session->room.net.emplace(std::move(*link));
    game::wire::messages::Standings standings;
    for (std::size_t i = 0; i < drivers; ++i) {
        game::wire::messages::StandingRow row;
        row.name = "Driver " + std::to_string(i);
        standings.rows.push_back(row);
    }
    game.hud_records.standings = standings;
    game.inputs.pad_keep.leaderboard_held = true;
    game.inputs.window.screen_size = {1920.0f, 1080.0f};
}

TEST_F(MenuInput, TheTabScreensKeysTurnItsPagesAndMoveItsHighlight) {
    room_with(*game, 30);
    tap("PageDown");
    EXPECT_EQ(game->menus.tab_view.page, 1u);
    tap("PageDown");
    EXPECT_EQ(game->menus.tab_view.page, 1u);
    tap("PageUp");
    EXPECT_EQ(game->menus.tab_view.page, 0u);
    tap("ArrowDown");
    EXPECT_EQ(game->menus.tab_view.pick, 0u);
    EXPECT_FALSE(game->inputs.input.is_held(Action::Brake));
    game->menus.tab_view.pick = 27;
    tap("ArrowDown");
    EXPECT_EQ(game->menus.tab_view.pick, 28u);
    EXPECT_EQ(game->menus.tab_view.page, 1u);
    send(ev::MouseWheel{.delta = ev::LineDelta{0.0f, 1.0f}});
    EXPECT_EQ(game->menus.tab_view.page, 0u);
    // Turned by the game itself, +5 from page 0 shows the last page.
    turn_tab_page(game->menus, 5, client::session::room_of(game->session), game->hud_records, game->inputs,
                  game->settings);
    EXPECT_EQ(game->menus.tab_view.page, 1u);
    // Let go of the scoreboard and the arrows drive again.
    game->inputs.pad_keep.leaderboard_held = false;
    key("ArrowDown", true);
    EXPECT_TRUE(game->inputs.input.is_held(Action::Brake));
}

TEST_F(MenuInput, TheTabHighlightIsGoneWithoutARoom) {
    game->menus.tab_view.pick = 3;
    move_tab_pick(game->menus, 1, client::session::room_of(game->session), game->hud_records, game->inputs,
                  game->settings);
    EXPECT_EQ(game->menus.tab_view.pick, std::nullopt);
}

// A solo run on a track whose rig has taken the view up into the fly-over.
void flying_over(Game& game) {
    game.state = GameState::Playing;
    game.session.emplace();
    game.session->track = test_loop();
    game.session->run.emplace();
    game.session->drawing.aerial_view.emplace();
    game.session->drawing.aerial_view->view = client::session::camera::VIEW_AERIAL;
}

TEST_F(MenuInput, AKeyOfPlayBringsTheViewBackAndAnUndrivenRunStartsAfresh) {
    flying_over(*game);
    const std::uint32_t run_number = game->session->own.number;
    game->now = 20.0;
    tap("KeyV");
    const auto& rig = *game->session->drawing.aerial_view;
    EXPECT_EQ(rig.view, client::session::camera::VIEW_CAR);
    EXPECT_EQ(rig.last_input_at, 20.0f);
    EXPECT_NE(game->session->own.number, run_number);
}

TEST_F(MenuInput, AKeyOfPlayKeepsARunTheDriverHasDriven) {
    flying_over(*game);
    game->session->drawing.aerial_view->idle_blocked = true;
    const std::uint32_t run_number = game->session->own.number;
    tap("KeyV");
    EXPECT_EQ(game->session->drawing.aerial_view->view, client::session::camera::VIEW_CAR);
    EXPECT_EQ(game->session->own.number, run_number);
}

TEST_F(MenuInput, TheFreeCameraKeyAlwaysTogglesTheFreeCamera) {
    flying_over(*game);
    auto& rig = *game->session->drawing.aerial_view;
    rig.view = client::session::camera::VIEW_CAR;
    rig.last_view_known = true;
    rig.last_view.eye = {0.0f, 5.0f, -10.0f};
    // A backdrop with a status shown would hold off every other duty.
    game->session->backdrop.on = true;
    game->session->room.status = "Waiting for the others to finish";
    tap("KeyM");
    EXPECT_EQ(rig.view, client::session::camera::VIEW_FREE);
    EXPECT_FALSE(game->inputs.input.pressed.contains(Action::FreeCamera));
    tap("KeyM");
    EXPECT_EQ(rig.view, client::session::camera::VIEW_CAR);
}

}  // namespace
}  // namespace client::input::menu
