// Window events through the client object: keys while playing, focus loss,
// the menu keys and their repeat, the track search and the chat line.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/app/game.hpp"
#include "client/input/events.hpp"
#include "client/net/network_client.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/fake_peer.hpp"
#include "common/log.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::input {
namespace {

namespace ev = kelvane_impl::engine::os_event;
using client::app::Game;
using client::app::GameState;

class WindowEvents : public ::testing::Test {
protected:
    WindowEvents() {
        config.no_update = true;
        client::app::GameHooks hooks;
        hooks.monotonic = clock.reader();
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
    }

    kelvane_impl::engine::PluginContext context(float dt = 0.0f) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }

    void send(ev::WindowEventKind event) {
        auto c = context();
        ASSERT_TRUE(game->on_os_event({ev::Window{std::move(event)}}, c).has_value());
    }
    void key(std::string name, bool down, std::string text = "", bool repeat = false) {
        send(ev::KeyboardInput{.key = ev::KeyCode{std::move(name)},
                               .state = down ? ev::ElementState::Pressed : ev::ElementState::Released,
                               .text = std::move(text),
                               .repeat = repeat});
    }
    void tap(const std::string& name, const std::string& text = "") {
        key(name, true, text);
        key(name, false);
    }
    void step(float dt) {
        auto c = context(dt);
        ASSERT_TRUE(game->update(c).has_value());
    }
    // The root rows the menu shows now, and the row a number of Down presses
    // from the first lands on.
    std::size_t root_rows() const {
        return ::client::menu::Menu::root_items(client::testing::menu_env(*game)).size();
    }
    std::size_t after_downs(std::size_t n) const { return n % root_rows(); }
    std::size_t row_of(std::string_view label) const {
        const auto rows = ::client::menu::Menu::root_items(client::testing::menu_env(*game));
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].label == label) return i;
        ADD_FAILURE() << "no root row " << label;
        return 0;
    }

    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    client::app::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;
};

TEST_F(WindowEvents, KeysWhilePlayingHoldActionsAndFocusLossLetsGo) {
    game->state = GameState::Playing;
    key("KeyW", true);
    key("ArrowLeft", true);
    EXPECT_TRUE(game->inputs.input.is_held(Action::Throttle));
    EXPECT_TRUE(game->inputs.input.is_held(Action::SteerLeft));
    send(ev::MouseInput{.state = ev::ElementState::Released});
    EXPECT_EQ(game->inputs.input.mouse_buttons, 0u);
    send(ev::MouseInput{.state = ev::ElementState::Pressed});
    ASSERT_EQ(game->inputs.input.mouse_buttons, 1u);
    auto c = context();
    game->on_os_event({ev::Device{ev::MouseMotion{{4.0, 3.0}}}}, c);
    EXPECT_EQ(game->inputs.input.drag, glm::vec2(4.0f, -3.0f));

    send(ev::Focused{false});
    EXPECT_FALSE(game->inputs.window.window_focused);
    EXPECT_TRUE(game->inputs.input.held.empty());
    EXPECT_TRUE(game->inputs.input.pressed.empty());
    EXPECT_EQ(game->inputs.input.mouse_buttons, 0u);
    EXPECT_EQ(game->inputs.input.drag, glm::vec2(0.0f));

    key("KeyW", false);
    EXPECT_TRUE(game->inputs.input.held.empty());
    EXPECT_TRUE(game->inputs.input.pressed.empty());
}

// F12 in play takes the debug shot of the game scene's frame; without a
// window there is no frame to read, which the shot says, and the key drives
// nothing.
TEST_F(WindowEvents, F12TakesTheDebugShot) {
    std::vector<std::string> lines;
    common::log::set_test_sink(
        [](std::string_view, common::log::Level, std::string_view message, void* user) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(message);
        },
        &lines);
    game->state = GameState::Playing;
    tap("F12");
    common::log::set_test_sink(nullptr, nullptr);
    EXPECT_NE(std::ranges::find(lines, "screenshot: could not read the frame"), lines.end());
    EXPECT_EQ(game->screenshots.shot_count, 0u) << "no frame, no file";
    EXPECT_TRUE(game->inputs.input.pressed.empty());
}

TEST_F(WindowEvents, AKeyTheShellCannotNameIsIgnored) {
    game->state = GameState::Playing;
    ev::KeyboardInput unnamed;
    unnamed.key = ev::NativeKeyCode{.unidentified = false, .code = 17};
    send(unnamed);
    EXPECT_TRUE(game->inputs.input.pressed.empty());
}

TEST_F(WindowEvents, HeldArrowRepeatsInTheMenuUntilReleased) {
    ASSERT_GE(root_rows(), 4u);  // signed out: the rows to sign in, settings, controls and quit
    auto& cursor = game->menus.menu.root_cursor;
    key("ArrowDown", true);
    EXPECT_EQ(cursor, after_downs(1));
    // 0.4 s to the first repeat, in steps of 0.05 s.
    for (int i = 0; i < 7; ++i) step(0.05f);
    EXPECT_EQ(cursor, after_downs(1));
    step(0.05f);
    EXPECT_EQ(cursor, after_downs(2));
    step(0.1f);
    EXPECT_EQ(cursor, after_downs(2));
    step(0.02f);
    EXPECT_EQ(cursor, after_downs(3));
    key("ArrowUp", false);  // another key's release leaves the repeat running
    step(0.11f);
    EXPECT_EQ(cursor, after_downs(4));
    key("ArrowDown", false);
    for (int i = 0; i < 10; ++i) step(0.11f);
    EXPECT_EQ(cursor, after_downs(4));

    // Focus loss stops a running repeat too.
    game->menus.menu.root_cursor = 0;
    key("ArrowDown", true);
    send(ev::Focused{false});
    for (int i = 0; i < 10; ++i) step(0.11f);
    EXPECT_EQ(cursor, after_downs(1));
}

TEST_F(WindowEvents, ResizeAndClose) {
    send(ev::Resized{1280, 720});
    EXPECT_EQ(game->inputs.window.screen_size, glm::vec2(1280.0f, 720.0f));
    EXPECT_TRUE(game->inputs.window.window_resized);

    game->state = GameState::Playing;
    game->settings.player_name = "Closer";
    send(ev::CloseRequested{});
    EXPECT_FALSE(running);  // the loop was asked to end
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_TRUE(std::filesystem::exists(home.settings() / "settings.json"));
}

TEST_F(WindowEvents, MenuKeysByName) {
    using ::client::menu::Screen;
    struct Case {
        const char* key;
        Screen from;
        const char* on_row;  // the root row the cursor starts on
        Screen to;
        int moved;  // rows the root cursor moved, -1 wrapping to the last
    };
    const std::vector<Case> cases{
        {"Enter", Screen::Root, "Settings", Screen::Settings, 0},
        {"Space", Screen::Root, "Settings", Screen::Settings, 0},
        {"Escape", Screen::Settings, "Settings", Screen::Root, 0},
        {"ArrowDown", Screen::Root, "Sign in with Google", Screen::Root, 1},
        {"ArrowUp", Screen::Root, "Sign in with Google", Screen::Root, -1},
        {"KeyW", Screen::Root, "Settings", Screen::Root, 0},
    };
    for (const Case& c : cases) {
        game->menus.menu = {};
        game->menus.menu.screen = c.from;
        const std::size_t start = row_of(c.on_row);
        game->menus.menu.root_cursor = start;
        tap(c.key);
        EXPECT_EQ(game->menus.menu.screen, c.to) << c.key;
        const std::size_t want = c.moved < 0 ? root_rows() - 1 : start + static_cast<std::size_t>(c.moved);
        EXPECT_EQ(game->menus.menu.root_cursor, want) << c.key;
    }
    // A repeat the shell made is not a new press.
    game->menus.menu = {};
    game->menus.menu.root_cursor = row_of("Settings");
    key("Enter", true, "", true);
    EXPECT_EQ(game->menus.menu.screen, Screen::Root);
}

TEST_F(WindowEvents, TypingOnACupPageSearchesTheCampaign) {
    using ::client::menu::Screen;
    game->menus.menu.screen = Screen::Cup;
    for (const char* typed : {"f", "i", "r"}) tap(std::string("Key") + char(std::toupper(*typed)), typed);
    EXPECT_EQ(game->menus.menu.search, "fir");
    EXPECT_EQ(game->menus.menu.screen, Screen::Campaign);
    const std::string listed = game->menus.menu.page(client::testing::menu_env(*game)).text;
    EXPECT_NE(listed.find("First Light"), std::string::npos) << listed;
    // A space the search takes is no Enter: no track opens.
    tap("Space", " ");
    EXPECT_EQ(game->menus.menu.search, "fir ");
    EXPECT_EQ(game->menus.menu.screen, Screen::Campaign);

    // Off the campaign's pages the search takes nothing: the space is Enter.
    game->menus.menu = {};
    game->menus.menu.root_cursor = row_of("Settings");
    tap("KeyK", "k");
    EXPECT_EQ(game->menus.menu.screen, Screen::Root);
    tap("Space", " ");
    EXPECT_EQ(game->menus.menu.search, "");
    EXPECT_EQ(game->menus.menu.screen, Screen::Settings);
}

TEST_F(WindowEvents, ChatIsTypedAndSent) {
    game->state = GameState::Playing;
    game->session.emplace();
    // A stand-in server on the loopback reads what goes out.
    ::client::testing::FakePeer peer;
    auto link = ::client::net::NetworkClient::connect(peer.address);
    ASSERT_TRUE(link.has_value());
    game->session->room.net.emplace(std::move(*link));
    tap("KeyT", "t");
    ASSERT_TRUE(game->inputs.window.chat_draft.has_value());
    EXPECT_EQ(*game->inputs.window.chat_draft, "");
    EXPECT_FALSE(game->inputs.input.pressed.contains(Action::Chat));

    for (const char c : std::string("hellx")) tap(std::string("Key") + char(std::toupper(c)), {c});
    tap("Backspace");
    tap("KeyO", "o");
    tap("KeyW", "w");  // while typing no action is held or pressed
    EXPECT_FALSE(game->inputs.input.pressed.contains(Action::Throttle));
    tap("Backspace");
    tap("Enter", "\r");
    EXPECT_FALSE(game->inputs.window.chat_draft.has_value());
    using CM = game::wire::messages::ClientMessage;
    const auto sent = [&peer] {
        std::vector<CM> got;
        for (int i = 0; i < 2000 && got.empty(); ++i) {
            got = ::client::testing::FakePeer::reliable_of(peer.drain());
            if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    };
    EXPECT_EQ(sent(), std::vector<CM>{CM{CM::Chat{"hello"}}}) << "sent reliably over the room link";

    // Only spaces: the line closes and nothing goes out.
    tap("KeyT", "t");
    tap("Space", " ");
    tap("Space", " ");
    tap("Enter", "\r");
    EXPECT_FALSE(game->inputs.window.chat_draft.has_value());
    EXPECT_EQ(game->session->room.net->pending_count(), 1u) << "only the first line waits for its ack";
}

TEST_F(WindowEvents, AChatLineStopsAtTwoHundredBytes) {
    game->state = GameState::Playing;
    game->inputs.window.chat_draft = std::string(199, 'a');
    tap("KeyB", "b");
    EXPECT_EQ(game->inputs.window.chat_draft->size(), 200u);
    tap("KeyC", "c");
    EXPECT_EQ(game->inputs.window.chat_draft->size(), 200u);
    EXPECT_EQ(game->inputs.window.chat_draft->back(), 'b');
    // Control characters are not typed; a repeated Backspace still deletes.
    key("F1", true, "\x7f");
    key("Backspace", true, "", true);
    EXPECT_EQ(game->inputs.window.chat_draft->size(), 199u);
}

TEST_F(WindowEvents, NoChatOpensInAScenario) {
    game->state = GameState::Playing;
    game->scenario.emplace(*scenario::get_scenario("idle"));
    tap("KeyT", "t");
    EXPECT_FALSE(game->inputs.window.chat_draft.has_value());
}

TEST_F(WindowEvents, TheWheelScrollsOnlyInPlay) {
    send(ev::MouseWheel{ev::LineDelta{0.0f, 2.0f}});
    EXPECT_EQ(game->inputs.input.scroll, 0.0f);
    game->state = GameState::Playing;
    send(ev::MouseWheel{ev::LineDelta{0.0f, 2.0f}});
    send(ev::MouseWheel{ev::PixelDelta{0.0, -40.0}});
    EXPECT_FLOAT_EQ(game->inputs.input.scroll, 1.0f);
}

TEST_F(WindowEvents, PrintablePrefix) {
    struct Case {
        std::string text;
        std::optional<std::string_view> first;
    };
    const std::vector<Case> cases{
        {"a", "a"},
        {"é!", "é"},
        {"", std::nullopt},
        {"\r", std::nullopt},
        {"\x7f", std::nullopt},
        {"\xc2\x85", std::nullopt},
        {"\xff", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(printable_prefix(c.text), c.first) << c.text;
}

}  // namespace
}  // namespace client::input
