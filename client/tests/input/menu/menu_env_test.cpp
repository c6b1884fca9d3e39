// The menu's view of the game as the game gathers it from what came in: the
// account's answers on the site stand-in (signed in or not, the flags the
// records and the board taught, a ranked match under way), the room server's
// status on the menu's own link and in a room (fresh, at its age limit, stale,
// newer in the room), and the room's own state after joining from the menu.
// No record the menu reads is filled by the test: each comes by the path that
// fills it in play, and each case checks the fields and what the pages read
// of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/menu_status.hpp"
#include "client/app/play_input.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/upkeep.hpp"
#include "client/content/campaign.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/menu.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "game/race/clock.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::input::menu {
namespace {

using client::app::Game;
using client::app::GameState;
using game::race::modes::Mode;
using game::wire::messages::ModeDrivers;
using game::wire::messages::ServerStatus;
using CM = game::wire::messages::ClientMessage;
using SM = game::wire::messages::ServerMessage;
using ::client::menu::RoomKind;

// What the game's account is told when it signs in.
enum class Account : std::uint8_t { SignedOut, SignedIn, WithFlags, InAMatch };
// The last status answer: none, on the menu's link (at its age and the
// moment the menu is gathered), or a newer one in the room.
enum class Status : std::uint8_t { None, Fresh, TenSecondsOld, Stale, NewerInTheRoom };
// The room joined from the menu's Teams row, by the mode its state gives.
enum class Room : std::uint8_t { None, Teams, TimeAttack };

struct Case {
    const char* name;
    Account account;
    Status status;
    Room room;
    // What the menu reads.
    bool signed_in;
    std::optional<const char*> circuit;  // the first of today's five, when the status is fresh
    bool in_room;
    bool team_room;
    bool match_running;
    std::vector<std::pair<std::string, std::string>> flags;
};

// The room server the game's menu and rooms are on: one loopback socket,
// which answers whoever wrote to it last.
struct Official {
    game::wire::NetworkSocket socket = *game::wire::NetworkSocket::bind("127.0.0.1:0");

    // The messages waiting, each with its sender, for up to `wait_ms` until one came.
    std::vector<std::pair<CM, game::wire::SocketAddress>> drain(int wait_ms = 2000) {
        std::vector<std::pair<CM, game::wire::SocketAddress>> out;
        for (int i = 0; i < wait_ms && out.empty(); ++i) {
            for (int n = 0; n < 1000; ++n) {
                auto got = socket.recv_bytes();
                if (!got || !*got) break;
                auto plain = game::wire::unframe_message((*got)->bytes);
                if (!plain) continue;
                if (auto message = game::wire::messages::decode_client_message(*plain))
                    out.emplace_back(std::move(*message), (*got)->from);
            }
            if (out.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return out;
    }
    // The sender of the first `M` that comes.
    template <class M>
    std::optional<game::wire::SocketAddress> first(int wait_ms = 5000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (std::chrono::steady_clock::now() < until) {
            for (const auto& [message, from] : drain(50)) {
                if (std::holds_alternative<M>(message.value)) return from;
                if (const auto* r = std::get_if<CM::Reliable>(&message.value))
                    if (std::holds_alternative<M>(r->message->value)) return from;
            }
        }
        return std::nullopt;
    }
    void send(const SM& message, const game::wire::SocketAddress& to) const {
        ASSERT_TRUE(socket.send_to(message, to).has_value());
    }
};

// The day's status as a rotation server gives it, with the five tracks
// starting at campaign track `first`.
ServerStatus todays_status(std::size_t first) {
    ServerStatus s;
    s.now_ms = game::race::clock::current().now_ms();
    const auto& maps = client::content::campaign::maps();
    for (std::size_t i = 0; i < 5; ++i) s.circuit.push_back(maps.at(first + i).id);
    s.track = s.circuit.front();
    s.drivers = {ModeDrivers{Mode::TimeAttack, 3}, ModeDrivers{Mode::Rounds, 1}, ModeDrivers{Mode::Teams, 4},
                 ModeDrivers{Mode::Cup, 0}, ModeDrivers{Mode::Ranked, 2}};
    s.cup_drivers = 5;
    s.queued = 1;
    s.in_matches = 2;
    s.slot = 7;
    return s;
}

std::string names_of(const ServerStatus& s) {
    std::string out;
    for (const std::string& id : s.circuit) {
        const auto index = client::content::campaign::index_of_id(id);
        out += (out.empty() ? "" : ", ") + client::content::campaign::maps()[*index].name;
    }
    return out;
}

// The test's own working folder while it lives: what the engine writes of
// the room's track stays out of the checkout.
struct WorkFolder {
    explicit WorkFolder(const std::filesystem::path& work) {
        std::filesystem::create_directories(work);
        std::filesystem::current_path(work);
    }
    ~WorkFolder() { std::filesystem::current_path(before); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    std::filesystem::path before = std::filesystem::current_path();
};

class MenuEnvOfTheGame : public ::testing::Test {
protected:
    MenuEnvOfTheGame() {
        config.no_update = true;
        config.site = site.website().base();
        config.records = site.records().base();
        config.official = official.socket.local_address()->to_string();
    }

    std::unique_ptr<Game> make() {
        client::app::GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
        return game;
    }
    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }
    // Pumps the account until `done` holds; false after 10 s without it.
    template <class Done>
    bool pump_until(Game& game, Done done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            auto c = context();
            game.pump_account(c);
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Signs in on the site as Ann: the records name Bo as the holder of
    // the second campaign track, the board of it Cy; with flags they fly
    // Sweden's and Norway's. In a match, the ranked standing says one runs:
    // the game goes back in at once, and the player leaves it for the menu.
    void sign_in(Game& game, Account account) {
        const bool flags = account == Account::WithFlags;
        site.records().script("GET", "/api/game/me", {{.body = R"({"username":"Ann"})"}});
        site.records().script("GET", "/api/game/progress", {{.body = R"({"tracks":[]})"}});
        site.records().script(
            "GET", "/api/game/records",
            {{.body =
                  fmt::format(R"({{"records":[{{"track":"{}","driver":"Bo","flag":"{}","time":654321}}]}})",
                              record_track(), flags ? "se" : "")}});
        site.records().script(
            "GET", "/api/game/board",
            {{.body = fmt::format(R"({{"rows":[{{"driver":"Cy","time":700000,"flag":"{}","replay":true}}]}})",
                                  flags ? "no" : "")}});
        site.records().script(
            "GET", "/api/game/ranked/me",
            {{.body = fmt::format(
                  R"({{"rating":{{"mu":25.0,"sigma":8.3,"display":1480,"division":"Gold","matches":7}},"running":{}}})",
                  account == Account::InAMatch ? R"({"match_key":"m1","drivers":["Ann","Bo"]})" : "null")}});
        game.account_records.account.token = "tok";
        game.account_records.account.check();
        ASSERT_TRUE(pump_until(game, [&] {
            return game.menus.progress_known && game.account_records.ranked &&
                   !game.account_records.records.empty();
        })) << "the sign-in's answers did not come";
        // The track page of the record's track, and its board, as the menu's step asks for it.
        game.menus.menu.open_track(static_cast<std::uint32_t>(record_index()));
        game.account_records.ask_selected_board(game.menus);
        ASSERT_TRUE(pump_until(game, [&] { return !game.account_records.board_replays.empty(); }))
            << "the board did not come";
        // A running match is rejoined at once when the progress came first.
        if (game.state == GameState::Handshaking) {
            auto c = context();
            game.leave(c.scenes);
        }
        game.menus.menu.screen = ::client::menu::Screen::Root;
    }
    static std::size_t record_index() { return 1; }
    static std::string record_track() { return client::content::campaign::maps()[record_index()].id; }

    // The menu's link asks the official server, which answers `status`.
    void menu_link_status(Game& game, const ServerStatus& status) {
        for (int i = 0; i < 2000 && !game.room_link.menu_link.net; ++i) {
            client::app::menu_status(game.room_link, game.session, game.state, game.menus, game.account_records,
                                     game.config, game.hooks);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(game.room_link.menu_link.net) << "the menu's link did not open";
        const auto asker = official.first<CM::StatusRequest>();
        ASSERT_TRUE(asker) << "no status request came";
        official.send(SM{SM::Status{status}}, *asker);
        for (int i = 0; i < 5000 && !game.room_link.menu_link.server_status; ++i) {
            client::app::menu_status(game.room_link, game.session, game.state, game.menus, game.account_records,
                                     game.config, game.hooks);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(game.room_link.menu_link.server_status) << "the status answer did not land";
    }

    // The Teams row taken; the official server seats the driver in a room
    // whose state gives `mode`, and may send a status too.
    void join_teams(Game& game, std::uint8_t mode, const std::optional<ServerStatus>& status) {
        auto c = context();
        game.menu_action(::client::menu::act::JoinRoom{RoomKind::Teams}, c);
        ASSERT_EQ(game.room_link.mode, game::race::modes::Mode::Teams);
        const auto driver = official.first<CM::Connect>();
        ASSERT_TRUE(driver) << "no Connect came";
        official.send(
            SM{SM::ConnectAccepted{
                game::wire::PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}},
            *driver);
        game::wire::messages::RoomState state;
        state.mode = mode;
        state.phase = game::wire::messages::RoomPhase::Race;
        state.races = 3;
        official.send(SM{SM::RoomState{state}}, *driver);
        if (status) official.send(SM{SM::Status{*status}}, *driver);
        const auto arrived = [&] {
            return game.session && game.session->room.room_state &&
                   (!status || game.room_link.room.status.has_value());
        };
        for (int i = 0; i < 5000 && !arrived(); ++i) {
            auto step = context();
            client::app::room_link_upkeep(game.room_link,
                                          client::app::session_link(client::session::room_of(game.session)),
                                          step.dt, [&](client::net::ServerMessage m) {
                                              game.handle_message(std::move(m), step);
                                              return game.session.has_value();
                                          });
            if (!arrived()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(arrived()) << "the room's answers did not land";
    }

    // The menu's view of the game now, or at wall-clock ms `at`.
    static ::client::menu::MenuEnv env_of(const Game& game, std::optional<std::uint64_t> at = std::nullopt) {
        EnvFacts facts = client::app::menu_facts(game.state, game.config, game.settings);
        if (at) facts.wall_ms = *at;
        return menu_env(game.menus, game.settings, game.inputs, client::session::view_of(game.session),
                        game.session_records, game.account_records, game.room_link, facts);
    }

    client::testing::ScopedHome home;
    WorkFolder work{home.root() / "work"};
    client::testing::SiteStandIn site;
    Official official;
    client::app::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

TEST_F(MenuEnvOfTheGame, EveryFieldComesFromTheGamesOwnRecords) {
    const std::vector<std::pair<std::string, std::string>> none;
    const std::vector<std::pair<std::string, std::string>> learnt{{"Bo", "SE"}, {"Cy", "NO"}};
    const std::vector<Case> cases{
        {"signed out, nothing heard", Account::SignedOut, Status::None, Room::None, false, std::nullopt,
         false, false, false, none},
        {"signed in, a fresh status", Account::SignedIn, Status::Fresh, Room::None, true, "first", false,
         false, false, none},
        {"a status ten seconds old", Account::SignedIn, Status::TenSecondsOld, Room::None, true, "first",
         false, false, false, none},
        {"a stale status", Account::SignedIn, Status::Stale, Room::None, true, std::nullopt, false, false,
         false, none},
        {"learnt flags", Account::WithFlags, Status::None, Room::None, true, std::nullopt, false, false,
         false, learnt},
        {"a ranked match under way", Account::InAMatch, Status::Fresh, Room::None, true, "first", false,
         false, true, none},
        {"a teams room, its newer status", Account::SignedIn, Status::NewerInTheRoom, Room::Teams, true,
         "second", true, true, false, none},
        {"teams asked, seated in time attack", Account::SignedOut, Status::None, Room::TimeAttack, false,
         std::nullopt, true, false, false, none},
    };
    const ServerStatus menus_status = todays_status(0);
    const ServerStatus rooms_status = todays_status(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = make();
        ASSERT_EQ(game->state, GameState::MainMenu);
        if (c.account != Account::SignedOut) sign_in(*game, c.account);
        if (c.status != Status::None) menu_link_status(*game, menus_status);
        if (c.room != Room::None)
            join_teams(*game, c.room == Room::Teams ? 2 : 0,
                       c.status == Status::NewerInTheRoom ? std::optional(rooms_status) : std::nullopt);
        // The moment the menu is gathered, on the clock the answer was stamped on.
        std::optional<std::uint64_t> at;
        if (c.status == Status::TenSecondsOld || c.status == Status::Stale)
            at = client::net::last_status(game->room_link)->second +
                 (c.status == Status::Stale ? STATUS_FRESH_MS + 1 : STATUS_FRESH_MS);
        const ::client::menu::MenuEnv env = env_of(*game, at);

        EXPECT_EQ(env.signed_in(), c.signed_in);
        EXPECT_EQ(env.in_room, c.in_room);
        EXPECT_EQ(env.team_room, c.team_room);
        EXPECT_EQ(env.match_running, c.match_running);
        const std::vector<std::pair<std::string, std::string>> flags(env.flags.begin(), env.flags.end());
        EXPECT_EQ(flags, c.flags);
        ASSERT_EQ(env.daily.has_value(), c.circuit.has_value());
        const ServerStatus& shown = c.status == Status::NewerInTheRoom ? rooms_status : menus_status;
        if (env.daily) {
            EXPECT_EQ(env.daily->day, env.clock() / 86400) << "the server's clock names today";
            ASSERT_NE(env.daily->status, nullptr);
            EXPECT_EQ(*env.daily->status, shown);
            ASSERT_NE(env.todays_tracks(), nullptr);
        }

        // What the pages read of them.
        const std::vector<::client::menu::RootRow> rows = game->menus.menu.root_items(env);
        std::vector<std::string> labels;
        for (const auto& row : rows) labels.push_back(row.label);
        const auto row_of = [&](std::string_view label) {
            return std::find(labels.begin(), labels.end(), label) - labels.begin();
        };
        EXPECT_EQ(row_of("Rejoin match") < std::ssize(labels), c.match_running);
        if (c.match_running) {
            EXPECT_EQ(row_of("Rejoin match"), row_of("Campaign") + 1) << "before the room rows";
        }
        const std::string root = game->menus.menu.page(env).text;
        if (c.signed_in && !c.in_room) {
            EXPECT_NE(root.find(c.circuit ? "Today's tracks: " + names_of(shown).substr(0, 20)
                                          : std::string("Today's tracks: unknown")),
                      std::string::npos)
                << root;
            EXPECT_EQ(rows[row_of("Time attack")].value.starts_with("3 driving, "), c.circuit.has_value())
                << rows[row_of("Time attack")].value;
            EXPECT_EQ(rows[row_of("Teams")].value.starts_with("4 driving, "), c.circuit.has_value());
        }
        if (c.signed_in) {
            game->menus.menu.open_track(static_cast<std::uint32_t>(record_index()));
            const ::client::menu::MenuEnv on_track = env_of(*game, at);
            const std::string page = game->menus.menu.page(on_track).text;
            const std::string bo = settings::badged(c.flags.empty() ? "" : "SE", "Bo");
            const std::string cy = settings::badged(c.flags.empty() ? "" : "NO", "Cy");
            EXPECT_NE(page.find(" by " + bo), std::string::npos) << page;
            EXPECT_NE(page.find("World record   " + cy), std::string::npos) << page;
        }
    }
}

// Taking "Change team" in a teams room asks the room for the switch on the
// room's link.
TEST_F(MenuEnvOfTheGame, ChangeTeamAsksTheRoomToSwitch) {
    auto game = make();
    join_teams(*game, 2, std::nullopt);
    ASSERT_TRUE(env_of(*game).team_room);
    auto c = context();
    game->menu_action(::client::menu::act::ChangeTeam{}, c);
    EXPECT_TRUE(official.first<CM::SwitchTeam>()) << "no SwitchTeam reached the room";
}

}  // namespace
}  // namespace client::input::menu
