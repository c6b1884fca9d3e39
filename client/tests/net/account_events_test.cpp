// The account's answers in the game: a sign-in on the site stand-in loads
// the card, progress, records, ratings, settings and the ranked standing; a
// ranked match under way is rejoined once from the menu; a ticket opens the
// room link only while the join waits for it; checked, queued and refused
// runs tell the player, fill the finish's world place, speak once and reload.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/app/account_events.hpp"
#include "client/app/game.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/content/campaign.hpp"
#include "client/content/cups.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "client/net/account_events.hpp"
#include "client/net/votes.hpp"
#include "client/settings/settings_json.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/sound_steps.hpp"
#include "client/tests/content/content_support.hpp"
#include "client/tests/support/fake_peer.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/sha256.hpp"
#include "game/track/track.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/records_service.hpp"
#include "server/tests/support/test_server.hpp"

namespace client::app {
namespace {

namespace ev = client::account::event;
using client::account::RunOutcome;
using client::audio::voice::Line;
using common::log::Level;

struct Logged {
    Level level;
    std::string text;
    bool operator==(const Logged&) const = default;
};

struct LogLines {
    std::mutex lock;
    std::vector<Logged> lines;
    LogLines() {
        common::log::set_test_sink(
            [](std::string_view, Level level, std::string_view message, void* user) {
                auto* self = static_cast<LogLines*>(user);
                std::lock_guard guard(self->lock);
                self->lines.push_back({level, std::string(message)});
            },
            this);
    }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    std::size_t count(std::string_view text) {
        std::lock_guard guard(lock);
        return static_cast<std::size_t>(
            std::count_if(lines.begin(), lines.end(), [&](const Logged& l) { return l.text == text; }));
    }
    bool has(Level level, std::string_view text) {
        std::lock_guard guard(lock);
        return std::find(lines.begin(), lines.end(), Logged{level, std::string(text)}) != lines.end();
    }
};

struct ProcessEnded {
    int status;
};

// A checked run of `time` among 17 drivers.
RunOutcome checked(std::uint64_t time, std::optional<std::uint64_t> place, bool kept = false) {
    RunOutcome o;
    o.time = time;
    o.place = place;
    o.drivers = 17;
    o.kept = kept;
    return o;
}

std::size_t campaign_index_of(std::string_view id) {
    const auto& maps = client::content::campaign::maps();
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i].id == id) return i;
    ADD_FAILURE() << "no campaign track " << id;
    return 0;
}

// Every line the mix starts within `frames`, once it has taken its orders.
constexpr std::size_t LINE_LENGTH = 64;
std::vector<Line> lines_started(client::audio::voice::VoiceMix& mix) {
    std::vector<Line> started;
    mix.begin_block(1.0f, 48000.0f, 16.0f);
    std::optional<Line> before;
    for (std::uint64_t i = 0; i < 4 * LINE_LENGTH + mix.gap(); ++i) {
        (void)mix.frame();
        if (mix.current() && mix.current() != before) started.push_back(*mix.current());
        before = mix.current();
    }
    return started;
}

class AccountEvents : public ::testing::Test {
protected:
    AccountEvents() {
        config.no_update = true;
        config.site = site.website().base();
        config.records = site.records().base();
        // The room server named as the official one, so the game starts in its menu.
        config.official = peer.local_address()->to_string();
    }

    std::unique_ptr<Game> make() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { throw ProcessEnded{status}; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
        return game;
    }
    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }
    void handle(Game& game, client::account::Event event) {
        auto c = context();
        client::app::handle_account_event(client::app::game_records(game), client::app::Now{game.now},
                                          std::move(event));
        game.carry_out(c);
    }
    // Signed in as `name` without asking anyone.
    static void sign_in(Game& game, const std::string& name) {
        game.account_records.account.token = "tok";
        game.account_records.account.status = client::account::status::SignedIn{name};
    }
    // Pumps until `done` holds; false when no event came for 10 s.
    template <class Done>
    bool pump_until(Game& game, Done done) {
        auto c = context();
        auto last = std::chrono::steady_clock::now();
        while (!done()) {
            const std::size_t before = site.website().log().size() + site.records().log().size();
            game.pump_account(c);
            if (site.website().log().size() + site.records().log().size() != before)
                last = std::chrono::steady_clock::now();
            if (std::chrono::steady_clock::now() - last > std::chrono::seconds(10)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    client::testing::ScopedHome home;
    client::testing::SiteStandIn site;
    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

// ---- signing in ----

TEST_F(AccountEvents, ASignInOnTheStandInLoadsEverythingOnceAndKeepsTheAnswers) {
    site.records().script("GET", "/api/game/me", {{.body = R"({"username":"Ann"})"}});
    site.website().script("GET", "/api/card",
                          {{.body = R"([{"place":3,"ranked_total":40,"score":1200,"records":1}])"}});
    site.records().script("GET", "/api/game/progress",
                          {{.body = R"({"tracks":[{"track":"0001","best":654321,"finishes":2}]})"}});
    site.records().script("GET", "/api/game/records", {{.body = R"({"records":[]})"}});
    site.records().script("GET", "/api/game/ratings", {{.body = R"({"ratings":[]})"}});
    site.records().script("GET", "/api/game/settings", {{.body = R"({"settings":"{}","updated_at":0})"}});
    site.records().script(
        "GET", "/api/game/ranked/me",
        {{.body =
              R"({"rating":{"mu":25.0,"sigma":8.3,"display":1480,"division":"Gold","matches":7},"running":null})"}});
    auto game = make();
    game->account_records.account.token = "tok";
    game->account_records.account.check();
    ASSERT_TRUE(pump_until(*game, [&] {
        return game->account_records.card && game->menus.progress_known && game->account_records.ranked &&
               site.records().count("GET", "/api/game/settings") == 1 &&
               site.records().count("GET", "/api/game/ratings") == 1 &&
               !game->account_records.account.ratings_call &&
               !game->account_records.account.settings_load_call &&
               !game->account_records.account.records_call;
    })) << "the sign-in's loads did not all come back";
    EXPECT_EQ(game->settings.player_name, "Ann");
    EXPECT_EQ(*game->account_records.card,
              (client::account::DriverCard{.place = 3, .ranked_total = 40, .score = 1200, .records = 1}));
    ASSERT_TRUE(game->menus.progress.tracks().contains("0001"));
    EXPECT_EQ(game->account_records.ranked->rating.display, 1480);
    EXPECT_FALSE(game->account_records.ranked->running.has_value());
    EXPECT_EQ(game->state, GameState::MainMenu) << "no match runs, so nothing is joined";
    // Every load went out once, the card by the signed-in name.
    for (const char* path : {"/api/game/me", "/api/game/progress", "/api/game/records", "/api/game/ratings",
                             "/api/game/settings", "/api/game/ranked/me"}) {
        EXPECT_EQ(site.records().count("GET", path), 1u) << path;
    }
    const auto card_asks = site.website().log();
    ASSERT_EQ(card_asks.size(), 1u);
    EXPECT_EQ(card_asks[0].target, "/api/card?user=Ann");
    EXPECT_EQ(card_asks[0].authorization, "Bearer tok");
}

// The name the website signs the player in under is kept as sent, for the
// settings and the rooms; the menu shows its cut, cleaned copy.
TEST_F(AccountEvents, ASignedInNameIsKeptAsSentAndShownCut) {
    auto game = make();
    std::string name = "Ann\x1b[2J\r\n\u2028";
    while (name.size() < (std::size_t{1} << 20)) name += "N\t";
    handle(*game, ev::SignedIn{name});
    EXPECT_EQ(game->settings.player_name, name);
    const auto* shown = std::get_if<client::menu::neighbours::SignedIn>(&game->menus.account_status);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->name.view().starts_with("Ann [2J   N N ")) << shown->name.text();
    EXPECT_EQ(shown->name.chars(), common::SHOWN_TEXT_CHARS);
}

TEST_F(AccountEvents, EverySignInStartsTheLoadsAfreshAndForgetsTheLastOnes) {
    auto game = make();
    sign_in(*game, "Ann");
    game->account_records.card =
        client::account::DriverCard{.place = 9, .ranked_total = 9, .score = 1, .records = 0};
    game->account_records.saved_bests_offered = true;
    game->account_records.ranked_rejoined = true;
    game->menus.progress_known = true;
    handle(*game, ev::SignedIn{"Ann"});
    EXPECT_EQ(game->settings.player_name, "Ann");
    EXPECT_FALSE(game->account_records.card.has_value());
    EXPECT_FALSE(game->account_records.saved_bests_offered);
    EXPECT_FALSE(game->menus.progress_known);
    EXPECT_TRUE(game->account_records.ranked_rejoined) << "a match is rejoined once per program run";
    const client::account::Account& a = game->account_records.account;
    EXPECT_TRUE(a.card_call && a.progress_call && a.records_call && a.ratings_call && a.settings_load_call &&
                a.ranked_call);
    // The settings load carries the token, on the records service.
    EXPECT_TRUE(pump_until(*game, [&] { return site.records().count("GET", "/api/game/settings") == 1; }));
    for (const auto& r : site.records().log()) {
        EXPECT_EQ(r.authorization, "Bearer tok") << r.target;
    }
    // The card answers last: it is the driver card whatever came before.
    handle(*game, ev::Card{{.place = 2, .ranked_total = 10, .score = 5, .records = 0}});
    handle(*game, ev::Card{{.place = 1, .ranked_total = 10, .score = 8, .records = 2}});
    EXPECT_EQ(game->account_records.card,
              (client::account::DriverCard{.place = 1, .ranked_total = 10, .score = 8, .records = 2}));
}

// ---- a ranked match under way ----

TEST_F(AccountEvents, ARunningRankedMatchIsRejoinedOnceAndOnlyFromAnIdleMenu) {
    enum class Where : std::uint8_t { Nothing, Backdrop, Race };
    struct Case {
        const char* name;
        GameState state;
        Where where;
        bool progress_known;
        bool running;
        bool rejoins;
    };
    const std::vector<Case> cases{
        {"menu, nothing open", GameState::MainMenu, Where::Nothing, true, true, true},
        {"menu over the backdrop", GameState::MainMenu, Where::Backdrop, true, true, true},
        {"no match under way", GameState::MainMenu, Where::Nothing, true, false, false},
        {"before the progress came in", GameState::MainMenu, Where::Nothing, false, true, false},
        {"during a race", GameState::MainMenu, Where::Race, true, true, false},
        {"while playing", GameState::Playing, Where::Race, true, true, false},
        {"while joining", GameState::Handshaking, Where::Nothing, true, true, false},
    };
    const client::account::RankedRating rating{
        .mu = 25.0, .sigma = 8.0, .display = 1500, .division = "Gold", .matches = 3};
    const client::account::RunningMatch match{.match_key = "m7", .drivers = {"Ann", "Bo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = make();
        sign_in(*game, "Ann");
        game->state = c.state;
        game->menus.progress_known = c.progress_known;
        game->menus.menu.screen = client::menu::Screen::Settings;
        if (c.where != Where::Nothing) {
            game->session.emplace();
            game->session->backdrop.on = c.where == Where::Backdrop;
        }
        handle(*game, ev::Ranked{rating, c.running ? std::optional(match) : std::nullopt});
        ASSERT_TRUE(game->account_records.ranked.has_value()) << "the standing is always stored";
        EXPECT_EQ(game->account_records.ranked->rating.display, 1500);
        EXPECT_EQ(game->account_records.ranked->running.has_value(), c.running);
        EXPECT_EQ(game->account_records.ranked_rejoined, c.rejoins);
        EXPECT_EQ(log.count("this account is in a ranked match: going straight back in"),
                  c.rejoins ? 1u : 0u);
        if (c.rejoins) {
            EXPECT_EQ(game->room_link.mode, game::race::modes::Mode::Ranked);
            EXPECT_EQ(game->state, GameState::Handshaking);
            EXPECT_EQ(game->menus.menu.screen, client::menu::Screen::Root);
            ASSERT_TRUE(game->session && game->session->room.net) << "connecting to the room server";
            EXPECT_FALSE(game->session->backdrop.on);
            // Never twice, even back in an idle menu.
            game->session.reset();
            game->state = GameState::MainMenu;
            handle(*game, ev::Ranked{rating, match});
            EXPECT_EQ(game->state, GameState::MainMenu);
            EXPECT_FALSE(game->session.has_value());
            EXPECT_EQ(log.count("this account is in a ranked match: going straight back in"), 1u);
        } else {
            EXPECT_EQ(game->room_link.mode, game::race::modes::Mode::TimeAttack);
            EXPECT_EQ(game->state, c.state);
            EXPECT_EQ(game->menus.menu.screen, client::menu::Screen::Settings);
        }
    }
}

TEST_F(AccountEvents, ALaterStandingRejoinsOnceTheProgressHasCome) {
    auto game = make();
    sign_in(*game, "Ann");
    const ev::Ranked ranked{{.mu = 25.0, .sigma = 8.0, .display = 1500, .division = "Gold", .matches = 3},
                            client::account::RunningMatch{.match_key = "m7", .drivers = {"Ann"}}};
    handle(*game, ranked);
    EXPECT_EQ(game->state, GameState::MainMenu);
    handle(*game, ev::Progress{{client::account::TrackBest{.track = "0001", .best = 654321, .finishes = 1}}});
    EXPECT_TRUE(game->menus.progress_known);
    handle(*game, ranked);
    EXPECT_EQ(game->state, GameState::Handshaking);
    EXPECT_TRUE(game->account_records.ranked_rejoined);
}

// ---- sign-in tickets ----

TEST_F(AccountEvents, ATicketAnswerCountsOnlyWhileTheJoinWaitsForIt) {
    struct Case {
        const char* name;
        GameState state;
        bool session;
        client::account::Event event;
        bool opens;
        std::optional<std::string> fails;  // the menu notice of a join given up
        GameState after;
    };
    const std::vector<Case> cases{
        {"ready while joining", GameState::Handshaking, false, ev::TicketReady{}, true, std::nullopt,
         GameState::Handshaking},
        {"ready in the menu", GameState::MainMenu, false, ev::TicketReady{}, false, std::nullopt,
         GameState::MainMenu},
        {"ready with a link open", GameState::Handshaking, true, ev::TicketReady{}, false, std::nullopt,
         GameState::Handshaking},
        {"failed while joining", GameState::Handshaking, false, ev::TicketFailed{"Sign in again to join"},
         false, "Sign in again to join", GameState::MainMenu},
        {"failed in the menu", GameState::MainMenu, false, ev::TicketFailed{"late"}, false, std::nullopt,
         GameState::MainMenu},
        {"failed with a link open", GameState::Handshaking, true, ev::TicketFailed{"late"}, false,
         std::nullopt, GameState::Handshaking},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = make();
        sign_in(*game, "Ann");
        game->state = c.state;
        game->account_records.account.ticket = "t1";
        if (c.session) game->session.emplace();
        handle(*game, c.event);
        EXPECT_EQ(game->state, c.after);
        const bool opened = game->session && game->session->room.net;
        EXPECT_EQ(opened, c.opens);
        if (c.opens) {
            const auto connect = client::testing::connect_of(*game);
            EXPECT_EQ(connect.ticket, "t1") << "the Connect carries this join's ticket";
        }
        if (c.fails) {
            EXPECT_EQ(game->menus.menu_notice, *c.fails);
            EXPECT_TRUE(log.has(Level::error, "no sign-in ticket: " + *c.fails));
            EXPECT_TRUE(game->account_records.account.ticket.empty());
            EXPECT_TRUE(game->room_link.net_ticket.empty());
        } else {
            EXPECT_TRUE(game->menus.menu_notice.empty()) << game->menus.menu_notice;
        }
    }
}

TEST_F(AccountEvents, TheConnectCarriesTheFlagTheAccountKnowsForTheDriver) {
    site.records().script("GET", "/api/game/me", {{.body = R"({"username":"Ann"})"}});
    site.records().script("GET", "/api/game/settings",
                          {{.body = R"({"settings":"{}","updated_at":0,"flag":"SE"})"}});
    client::testing::FakePeer room;
    config.server = room.address.to_string();
    auto game = make();
    EXPECT_EQ(client::testing::connect_of(*game).flag, "") << "no flag is claimed signed out";
    game->account_records.account.token = "tok";
    game->account_records.account.check();
    ASSERT_TRUE(pump_until(*game, [&] { return game->account_records.account.race_flag() == "SE"; }))
        << "the settings did not name the driver's flag";

    game->start_connect();
    std::optional<game::wire::messages::ClientMessage::Connect> sent;
    for (int i = 0; i < 2000 && !sent; ++i) {
        for (const auto& m : room.drain())
            if (const auto* c = std::get_if<game::wire::messages::ClientMessage::Connect>(&m.value))
                sent = *c;
        if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(sent.has_value()) << "no Connect reached the room";
    EXPECT_EQ(sent->name, "Ann");
    EXPECT_EQ(sent->flag, "SE");
}

TEST_F(AccountEvents, AJoinAsksTheWebsiteAndGoesOnWithItsTicket) {
    site.website().script("POST", "/api/ticket", {{.body = R"({"ticket":"t1"})"}});
    config.sign_in_ticket = true;  // a loopback server that wants a ticket
    auto game = make();
    sign_in(*game, "Ann");
    game->start_connect();
    EXPECT_EQ(game->state, GameState::Handshaking);
    EXPECT_FALSE(game->session.has_value()) << "no link before the ticket";
    ASSERT_TRUE(pump_until(*game, [&] { return game->session.has_value(); }));
    ASSERT_TRUE(game->session->room.net);
    EXPECT_EQ(game->room_link.net_ticket, "t1");
    const auto asked = site.website().log();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].body,
              "token=tok&server=" + std::string(peer.local_address()->to_string()).replace(9, 1, "%3A"));
}

// ---- settings sync ----

// The local settings' account copy with some keys changed or removed.
std::string account_copy(const GameSettings& local, const nlohmann::json& changes,
                         std::initializer_list<const char*> removed = {}) {
    nlohmann::json doc = nlohmann::json::parse(local.account_json());
    for (const auto& [key, value] : changes.items()) doc[key] = value;
    for (const char* key : removed) doc.erase(key);
    return doc.dump();
}

TEST_F(AccountEvents, TheLaterSettingsWinAndTheAccountsAreMergedKeyByKey) {
    constexpr std::int64_t LOCAL = 1'700'000'000;
    struct Case {
        const char* name;
        std::function<std::string(const GameSettings&)> document;
        std::int64_t account_at;
        std::string graphics_tier;
        std::function<void(GameSettings&)> expect;  // the local settings' change
        bool sent;                                  // the settings go to the account
        std::optional<std::string> refused;         // the start of the reason logged
    };
    const auto same = [](GameSettings&) {};
    const std::vector<Case> cases{
        {"the account holds none", [](const GameSettings&) { return std::string("{}"); }, 0, "", nullptr,
         true, std::nullopt},
        {"the account is a second older",
         [](const GameSettings& l) {
             return account_copy(l, {{"master_volume", 0.5}});
         },
         LOCAL - 1, "", same, true, std::nullopt},
        {"machine keys stay local",
         [](const GameSettings& l) {
             return account_copy(l, {{"resolution", {800, 600}}, {"vsync", "on"}, {"master_volume", 0.5}});
         },
         LOCAL, "", [](GameSettings& s) { s.master_volume = 0.5f; }, false, std::nullopt},
        {"a copy without automatic graphics chose them by hand",
         [](const GameSettings& l) {
             return account_copy(l, {{"pretty_mode", false}}, {"graphics_auto"});
         },
         LOCAL + 5, "",
         [](GameSettings& s) {
             s.pretty_mode = false;
             s.graphics_auto = false;
         },
         false, std::nullopt},
        {"automatic graphics follow this computer's tier",
         [](const GameSettings& l) {
             return account_copy(
                 l, {{"graphics_auto", true}, {"pretty_mode", true}, {"shadows", true}, {"fps_cap", 144}});
         },
         LOCAL, "low",
         [](GameSettings& s) {
             s.pretty_mode = false;
             s.shadows = false;
             s.resolution = {1280, 720};
             s.fps_cap = 60;
         },
         false, std::nullopt},
        {"without a car look the settings go back once",
         [](const GameSettings& l) {
             return account_copy(l, {{"master_volume", 0.25}}, {"car_style"});
         },
         LOCAL, "", [](GameSettings& s) { s.master_volume = 0.25f; }, true, std::nullopt},
        {"a list", [](const GameSettings&) { return std::string("[1,2]"); }, LOCAL, "", same, false,
         "the settings saved on the account do not apply: they are not a settings document"},
        {"not JSON", [](const GameSettings&) { return std::string("{\"master_volume\":"); }, LOCAL, "", same,
         false, "the settings saved on the account do not apply: they do not parse: "},
        {"an impossible record",
         [](const GameSettings& l) {
             return account_copy(l, {{"master_volume", "loud"}});
         },
         LOCAL, "", same, false,
         "the settings saved on the account do not apply: they do not make settings: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = make();
        sign_in(*game, "Ann");
        game->settings.updated_at = LOCAL;
        game->settings.graphics_auto = true;
        game->settings.graphics_tier = c.graphics_tier;
        game->settings.resolution = {1920, 1080};
        game->settings.vsync = "off";
        game->settings.fps_cap = 240;
        const GameSettings before = game->settings;
        handle(*game, ev::SettingsLoaded{c.document(before), c.account_at});
        EXPECT_EQ(game->account_records.account.settings_save_call.has_value(), c.sent);
        std::size_t refusals = 0;
        {
            std::lock_guard guard(log.lock);
            for (const Logged& l : log.lines) {
                if (l.level == Level::error) {
                    ++refusals;
                    EXPECT_TRUE(c.refused && l.text.starts_with(*c.refused)) << l.text;
                }
            }
        }
        EXPECT_EQ(refusals, c.refused ? 1u : 0u);
        if (!c.expect) {
            // Uploaded with a fresh stamp; nothing merged.
            EXPECT_GT(game->settings.updated_at, static_cast<std::uint64_t>(LOCAL));
            continue;
        }
        GameSettings wanted = before;
        c.expect(wanted);
        // A copy sent back is stamped anew; every other field is as wanted.
        if (c.sent && c.account_at >= LOCAL) {
            EXPECT_GT(game->settings.updated_at, static_cast<std::uint64_t>(LOCAL));
            wanted.updated_at = game->settings.updated_at;
            EXPECT_EQ(log.count("the account's settings carry no car look, or an old one: sending it"), 1u);
        }
        EXPECT_EQ(client::settings::to_json_value(game->settings), client::settings::to_json_value(wanted));
        EXPECT_EQ(log.count("settings from the account applied"),
                  c.account_at >= LOCAL && !c.refused ? 1u : 0u);
        EXPECT_EQ(log.count("this computer's settings are newer than the account's, sending them"),
                  c.account_at < LOCAL ? 1u : 0u);
    }
}

TEST_F(AccountEvents, AnOlderAccountGetsTheLocalSettingsWithTheirOwnStamp) {
    site.records().script("POST", "/api/game/settings", {{.body = "{}"}});
    auto game = make();
    sign_in(*game, "Ann");
    game->settings.updated_at = 1'700'000'000;
    for (const std::int64_t older : {std::int64_t{1'699'999'999}, std::int64_t{-5}}) {
        handle(*game, ev::SettingsLoaded{"{}", older});
        EXPECT_EQ(game->settings.updated_at, 1'700'000'000u);
        ASSERT_TRUE(pump_until(*game, [&] { return !game->account_records.account.settings_save_call; }));
    }
    const auto sent = site.records().log();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) {
        const nlohmann::json body = nlohmann::json::parse(r.body);
        EXPECT_EQ(body["updated_at"], 1'700'000'000);
        EXPECT_EQ(body["settings"], game->settings.account_json());
    }
    EXPECT_EQ(game->menus.status_line, "Saved to your account.");
}

TEST_F(AccountEvents, ASaveThatDidNotReachTheAccountOnlyChangesTheNotice) {
    LogLines log;
    auto game = make();
    const GameSettings before = game->settings;
    handle(*game, ev::SettingsNotSaved{"the server is busy"});
    EXPECT_EQ(
        game->menus.status_line,
        "Couldn't save to your account right now. Your settings are kept on this computer and saved with "
        "your next change.");
    EXPECT_TRUE(log.has(Level::warn, "the settings did not reach the account: the server is busy"));
    EXPECT_EQ(client::settings::to_json_value(game->settings), client::settings::to_json_value(before));
    handle(*game, ev::SettingsSaved{});
    EXPECT_EQ(game->menus.status_line, "Saved to your account.");
}

// ---- the look of the settings on the player's car ----

TEST_F(AccountEvents, EveryPumpEndsWithTheSettingsLookOnThePlayersCar) {
    constexpr std::int64_t LOCAL = 1'700'000'000;
    auto game = make();
    auto c = context();
    const std::uint32_t marker = 0xFF3939E5u;
    game->session_records.local_appearance =
        session::CarAppearance{marker, "Ann", {}, "", game->settings.car_style()};

    // No event at all: a look changed by hand still reaches the car. The
    // settings' flag is the leaderboards' one; signed out the car flies none.
    game->settings.flag = "fr";
    game->settings.body_color = game::wire::style::Rgb{10, 20, 30};
    game->pump_account(c);
    EXPECT_EQ(game->session_records.local_appearance->flag, "");
    EXPECT_EQ(game->session_records.local_appearance->car_style, game->settings.car_style());
    EXPECT_EQ(game->session_records.local_appearance->color, marker)
        << "the marker colour is the room's, not the settings'";

    // The account's newer copy, answered in this very pump with the driver's
    // flag, is worn at its end, under that flag.
    sign_in(*game, "Ann");
    game->settings.updated_at = LOCAL;
    nlohmann::json doc = nlohmann::json::parse(game->settings.account_json());
    doc["flag"] = "de";
    const std::string settings_doc = doc.dump();
    site.records().script(
        "GET", "/api/game/settings",
        {{.body =
              nlohmann::json{{"settings", settings_doc}, {"updated_at", LOCAL + 5}, {"flag", "se"}}.dump()}});
    client::account::Account& a = game->account_records.account;
    a.settings_load_call = client::https::send("GET", a.url("/api/game/settings"), a.token, "", {},
                                               client::account::CALL_TIMEOUT_SECS);
    ASSERT_TRUE(pump_until(*game, [&] { return !game->account_records.account.settings_load_call; }));
    EXPECT_EQ(game->settings.flag, "de");
    EXPECT_EQ(game->account_records.account.race_flag(), "SE");
    EXPECT_EQ(game->session_records.local_appearance->flag, "SE")
        << "the merged look shows in the step that merged it";
    EXPECT_EQ(game->session_records.local_appearance->car_style, game->settings.car_style());
}

// ---- saved bests ----

namespace fs = std::filesystem;
using game::race::Replay;

fs::path test_loop_folder() {
    return fs::path(common::testing::source_dir()) / "data/maps/test_loop";
}

std::vector<std::uint8_t> bytes_of_file(const fs::path& path) {
    const std::string text = client::content_tests::read_file(path);
    return {text.begin(), text.end()};
}

// The player's own runs on the test loop standing as campaign track 0001:
// its author, gold and silver recordings driven again by the race step with
// the stock car, so fastest first.
const std::vector<Replay>& runs_on_the_loop() {
    static const std::vector<Replay> runs = [] {
        auto track = game::track::Track::from_glb(bytes_of_file(test_loop_folder() / "map.glb"), "0001",
                                                  "the test loop");
        if (!track) throw std::runtime_error(track.error().message);
        const auto params = game::sim::car::CarParams::gt_v10();
        std::vector<Replay> out;
        for (const char* medal : {"author.replay", "gold.replay", "silver.replay"}) {
            const Replay recorded = Replay::load(test_loop_folder() / medal);
            const game::race::RunState run = recorded.simulate(params, *track);
            out.push_back(Replay::of_run(run, *track, "gt_v10", "Ann", "0123456789ab", recorded.inputs));
        }
        return out;
    }();
    return runs;
}

std::uint64_t finish_of(std::size_t run) {
    return runs_on_the_loop().at(run).finish->units;
}

game::track::DriveHash drive_hash_of(const std::vector<std::uint8_t>& map) {
    auto gathered = game::track::Track::gather(map, "0001", "the test");
    if (!gathered) throw std::runtime_error(gathered.error().message);
    return game::track::DriveHasher::of(*gathered);
}

// A copy of the test loop whose JSON chunk was changed by the map patcher:
// another file, the same drive.
std::vector<std::uint8_t> patched_loop(const fs::path& scratch) {
    const fs::path copy = scratch / "patched.glb";
    fs::copy_file(test_loop_folder() / "map.glb", copy, fs::copy_options::overwrite_existing);
    const std::string command = fmt::format(
        "timeout 30 python3 '{}/tools/maps/patch_json_chunk.py' '{}' "
        "'asset/extras/note=\"a copy standing as a campaign track\"' > '{}' 2>&1",
        common::testing::source_dir(), copy.string(), (scratch / "patch.txt").string());
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("the map patcher failed: " +
                                 client::content_tests::read_file(scratch / "patch.txt"));
    return bytes_of_file(copy);
}

class SavedBests : public AccountEvents {
protected:
    SavedBests() { fs::create_directories(work.path() / "scratch"); }

    // The map the game finds for campaign track 0001 in the working folder.
    void lay_map(std::optional<std::vector<std::uint8_t>> map) {
        const fs::path at = work.path() / "data/maps" /
                            client::content::campaign::maps()[campaign_index_of("0001")].folder / "map.glb";
        fs::remove(at);
        if (map) client::content_tests::write_file(at, std::string(map->begin(), map->end()));
    }
    // Keeps a replay in the player's records folder.
    void keep(const Game& game, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        client::content_tests::write_file(
            client::content::records::records_dir(game.account_records.account.settings_folder) / name,
            std::string(bytes.begin(), bytes.end()));
    }
    static ev::Progress account_best(std::optional<std::uint64_t> best) {
        ev::Progress progress;
        if (best) progress.tracks.push_back({"0001", *best, 3});
        progress.tracks.push_back({"not-a-campaign-track", 1, 1});
        return progress;
    }
    // Pumps until the saved-bests thread has answered and its list is queued.
    bool handed_over(Game& game) {
        return pump_until(game, [&] { return !game.account_records.saved_bests; });
    }

    client::content_tests::TempFolder work;
    client::content_tests::InFolder here{work.path()};
};

TEST_F(SavedBests, TheFastestRunOnTheBuildOnDiskThatBeatsTheAccountIsOfferedOnce) {
    const fs::path scratch = work.path() / "scratch";
    const std::vector<std::uint8_t> loop = bytes_of_file(test_loop_folder() / "map.glb");
    const std::vector<std::uint8_t> patched = patched_loop(scratch);
    // The fixture itself: the patched copy is another file with the same drive.
    ASSERT_NE(game::track::sha256(patched), game::track::sha256(loop));
    ASSERT_EQ(drive_hash_of(patched), drive_hash_of(loop));
    ASSERT_EQ(runs_on_the_loop()[0].track_hash, drive_hash_of(loop));
    ASSERT_TRUE(runs_on_the_loop()[0].finish && runs_on_the_loop()[1].finish && runs_on_the_loop()[2].finish);
    ASSERT_LT(finish_of(0), finish_of(1));
    ASSERT_LT(finish_of(1), finish_of(2));
    const std::vector<std::uint8_t> other_build = server::testing::campaign_map("0001");
    ASSERT_NE(drive_hash_of(other_build), drive_hash_of(loop));

    enum Map { PATCHED, OTHER_BUILD, NOT_A_TRACK, NONE };
    struct Kept {
        std::size_t run;  // of runs_on_the_loop
        std::string car;
        std::string track;
        bool refused;
    };
    const auto mine = [](std::size_t run) { return Kept{run, "gt_v10", "0001", false}; };
    struct Case {
        const char* name;
        Map map;
        std::vector<Kept> kept;
        std::optional<std::uint64_t> account;  // the account's best on 0001
        std::optional<std::size_t> offered;    // the run queued as a saved best
        bool scanned;                          // a group went to the thread
        std::optional<std::uint64_t> queued;   // a run of 0001 already being checked, its time
        std::vector<std::string> logged;       // log lines that start so
    };
    const std::vector<Case> cases{
        {"a patched copy keeps the drive: the fastest of those that beat the account",
         PATCHED,
         {mine(2), mine(1), mine(0)},
         finish_of(2),
         0,
         true,
         std::nullopt,
         {"1 campaign tracks have a personal best on this computer faster than the account's",
          "sending 1 personal bests from this computer to be checked"}},
        {"no time on the account", PATCHED, {mine(1)}, std::nullopt, 1, true, std::nullopt, {}},
        {"an equal time is no better",
         PATCHED,
         {mine(0)},
         finish_of(0),
         std::nullopt,
         false,
         std::nullopt,
         {}},
        {"another build on disk",
         OTHER_BUILD,
         {mine(0), mine(1)},
         finish_of(2),
         std::nullopt,
         true,
         std::nullopt,
         {"sending 0 personal bests from this computer to be checked"}},
        {"refused before: the track offers nothing",
         PATCHED,
         {{0, "gt_v10", "0001", true}, mine(1)},
         finish_of(2),
         std::nullopt,
         true,
         std::nullopt,
         {"sending 0 personal bests from this computer to be checked"}},
        {"driven with another car",
         PATCHED,
         {{0, "rally_r4", "0001", false}},
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt,
         {}},
        {"a track outside the campaign",
         PATCHED,
         {{0, "gt_v10", "test_loop", false}},
         std::nullopt,
         std::nullopt,
         false,
         std::nullopt,
         {}},
        {"a map that does not read as a track",
         NOT_A_TRACK,
         {mine(0)},
         std::nullopt,
         std::nullopt,
         true,
         std::nullopt,
         {"the saved bests of track 0001 are not offered: its map "}},
        {"no map on this computer",
         NONE,
         {mine(0)},
         std::nullopt,
         std::nullopt,
         true,
         std::nullopt,
         {"sending 0 personal bests from this computer to be checked"}},
        {"a faster run of the track is still being checked",
         PATCHED,
         {mine(1)},
         std::nullopt,
         std::nullopt,
         true,
         finish_of(0),
         {"not sending the saved best of track 0001: a faster run is still being checked"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = make();
        fs::remove_all(client::content::records::records_dir(game->account_records.account.settings_folder));
        lay_map(c.map == PATCHED       ? std::optional(patched)
                : c.map == OTHER_BUILD ? std::optional(other_build)
                : c.map == NOT_A_TRACK ? std::optional(std::vector<std::uint8_t>{'n', 'o', 'p', 'e'})
                                       : std::nullopt);
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            Replay run = runs_on_the_loop()[c.kept[i].run];
            run.car = c.kept[i].car;
            run.track = c.kept[i].track;
            const std::vector<std::uint8_t> bytes = run.to_bytes();
            keep(*game, fmt::format("run_{}.replay", i), bytes);
            if (c.kept[i].refused)
                client::content::records::note_refused(game->account_records.account.settings_folder, bytes);
        }
        if (c.queued) {
            client::account::Submission checking;
            checking.track = "0001";
            checking.time = c.queued;
            game->account_records.account.runs.push_back(std::move(checking));
        }
        const std::size_t queued_before = game->account_records.account.runs.size();

        handle(*game, account_best(c.account));
        EXPECT_TRUE(game->menus.progress_known);
        EXPECT_TRUE(game->account_records.saved_bests_offered);
        EXPECT_EQ(game->account_records.saved_bests.has_value(), c.scanned);
        ASSERT_TRUE(handed_over(*game)) << "the saved-bests thread never answered";

        ASSERT_EQ(game->account_records.account.runs.size(), queued_before + (c.offered ? 1u : 0u));
        if (c.offered) {
            const client::account::Submission& sent = game->account_records.account.runs.back();
            EXPECT_EQ(sent.track, "0001");
            EXPECT_TRUE(sent.saved);
            EXPECT_EQ(sent.time, finish_of(*c.offered));
            EXPECT_EQ(sent.replay, runs_on_the_loop()[*c.offered].to_bytes());
        }
        for (const std::string& line : c.logged) {
            std::lock_guard guard(log.lock);
            EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [&](const Logged& l) {
                return l.text.starts_with(line);
            })) << line;
        }
        EXPECT_EQ(log.count("campaign progress from the account: 1 tracks finished"), c.account ? 1u : 0u);
    }
}

TEST_F(SavedBests, AnUnreadableReplayIsPassedOverAndTheRestStillOffered) {
    LogLines log;
    auto game = make();
    lay_map(bytes_of_file(test_loop_folder() / "map.glb"));
    keep(*game, "broken.replay", {1, 2, 3});
    keep(*game, "run.replay", runs_on_the_loop()[1].to_bytes());
    keep(*game, ".replay", runs_on_the_loop()[0].to_bytes());  // a name without an extension
    handle(*game, account_best(std::nullopt));
    ASSERT_TRUE(handed_over(*game));
    ASSERT_EQ(game->account_records.account.runs.size(), 1u);
    EXPECT_EQ(game->account_records.account.runs[0].time, finish_of(1));
    std::lock_guard guard(log.lock);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const Logged& l) {
                                return l.text.starts_with("personal best ") &&
                                       l.text.find("broken.replay") != std::string::npos &&
                                       l.text.find(" is passed over: it ") != std::string::npos;
                            }),
              1);
}

TEST_F(SavedBests, ASecondProgressScansNothingUntilTheNextSignIn) {
    LogLines log;
    auto game = make();
    lay_map(bytes_of_file(test_loop_folder() / "map.glb"));
    keep(*game, "gold.replay", runs_on_the_loop()[1].to_bytes());
    handle(*game, account_best(finish_of(2)));
    ASSERT_TRUE(handed_over(*game));
    ASSERT_EQ(game->account_records.account.runs.size(), 1u);

    // A faster run kept since: the same session's next progress only replaces the progress.
    keep(*game, "author.replay", runs_on_the_loop()[0].to_bytes());
    handle(*game, account_best(finish_of(1)));
    EXPECT_FALSE(game->account_records.saved_bests.has_value());
    EXPECT_EQ(game->menus.progress.best("0001"), game::race::RaceTime{finish_of(1)});
    EXPECT_EQ(log.count("1 campaign tracks have a personal best on this computer faster than the account's"),
              1u);
    EXPECT_EQ(game->account_records.account.runs.size(), 1u);

    // A new sign-in offers again, and only what beats the account.
    handle(*game, ev::SignedIn{"Ann"});
    handle(*game, account_best(finish_of(1)));
    ASSERT_TRUE(handed_over(*game));
    ASSERT_EQ(game->account_records.account.runs.size(), 2u);
    EXPECT_EQ(game->account_records.account.runs[1].time, finish_of(0));
    EXPECT_EQ(log.count("1 campaign tracks have a personal best on this computer faster than the account's"),
              2u);
}

// ---- boards, records, ghosts and watched replays ----

game::wire::messages::BoardRow board_row(std::string driver, std::uint64_t time, bool replay) {
    game::wire::messages::BoardRow row;
    row.driver = std::move(driver);
    row.flag = "se";
    row.time = game::race::RaceTime{time};
    row.replay = replay;
    return row;
}

// The session takes the board too, so that the world record at the line is
// judged against the board it holds: only its own track's.
TEST_F(AccountEvents, ABoardFeedsTheMenusReplaysAndTheSessionsTopTimesAndBoard) {
    const std::vector<game::wire::messages::BoardRow> rows{
        board_row("Bo", 600000, true), board_row("Cy", 610000, false), board_row("Di", 620000, true)};
    struct Case {
        const char* name;
        std::optional<std::string> board_track;
        std::vector<game::wire::messages::BoardRow> rows;
        std::optional<std::string> session_track;                    // none: no session
        std::vector<std::pair<std::string, std::uint32_t>> replays;  // driver, place
        std::size_t top_times;
        bool taken;
    };
    const std::vector<Case> cases{
        {"the menu's track", "0001", rows, std::nullopt, {{"Bo", 1}, {"Di", 3}}, 0, false},
        {"no replays kept", "0001", {board_row("Cy", 610000, false)}, std::nullopt, {}, 0, false},
        {"another track than the menu's", "0002", rows, "0001", {{"Old", 1}}, 3, true},
        {"the session's track", std::nullopt, rows, "0001", {{"Old", 1}}, 3, true},
        {"the session's track, an empty board", std::nullopt, {}, "0001", {{"Old", 1}}, 0, true},
        {"another track than the session's", std::nullopt, rows, "0002", {{"Old", 1}}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = make();
        game->account_records.board_track = c.board_track;
        game->account_records.board_replays = {{"Old", 1, game::race::RaceTime{1}}};
        if (c.session_track) {
            game->session.emplace();
            game->session->identity.campaign_index = campaign_index_of(*c.session_track);
            game->session->identity.board_track = *c.session_track;
        }
        handle(*game, ev::Board{"0001", c.rows});
        std::vector<std::pair<std::string, std::uint32_t>> replays;
        for (const auto& e : game->account_records.board_replays) replays.emplace_back(e.name, e.place);
        EXPECT_EQ(replays, c.replays);
        EXPECT_EQ(game->hud_records.board.size(), c.top_times);
        if (c.top_times > 0) {
            EXPECT_EQ(game->hud_records.board[0].name, "Bo");
            EXPECT_EQ(game->hud_records.board[0].flag, "se");
        }
        if (!game->session) continue;
        EXPECT_EQ(game->session->board.taken, c.taken);
        std::vector<std::pair<std::string, game::race::RaceTime>> kept;
        if (c.taken)
            for (const auto& row : c.rows) kept.emplace_back(row.driver, row.time);
        EXPECT_EQ(game->session->board.rows, kept);
    }
}

TEST_F(AccountEvents, TheCupAndTrackScreensAskForTheSelectedTracksBoardOnceEach) {
    site.records().script(
        "GET", "/api/game/board",
        {{.body = R"({"rows":[{"driver":"Bo","time":654321,"flag":"se","replay":true}]})"}});
    auto game = make();
    sign_in(*game, "Ann");
    game->menus.progress_known = true;
    const auto step = [&] {
        auto c = context();
        ASSERT_TRUE(game->update(c).has_value());
    };
    const auto asked = [&] { return site.records().count("GET", "/api/game/board"); };
    step();
    EXPECT_EQ(asked(), 0u) << "the root screen shows no board";

    const std::size_t track = campaign_index_of("0002");
    game->menus.menu.open_track(static_cast<std::uint32_t>(track));
    step();
    ASSERT_TRUE(pump_until(*game, [&] { return !game->account_records.board_replays.empty(); }))
        << "the board did not come";
    EXPECT_EQ(game->account_records.board_track, "0002");
    const std::string shown = game->menus.menu.page(client::testing::menu_env(*game)).text;
    EXPECT_NE(shown.find("Bo"), std::string::npos) << shown;
    step();
    step();
    ASSERT_TRUE(pump_until(*game, [&] { return game->account_records.account.board_calls.empty(); }));
    EXPECT_EQ(asked(), 1u) << "the same track is not asked again";

    // Another track selected on the cup's page is asked for in its turn.
    game->menus.menu.screen = client::menu::Screen::Cup;
    game->menus.menu.cup_cursor = game->menus.menu.cup_cursor == 0 ? 1 : 0;
    const std::string other = client::content::campaign::maps()[game->menus.menu.selected_campaign()].id;
    ASSERT_NE(other, "0002");
    step();
    EXPECT_EQ(game->account_records.board_track, other);
    EXPECT_TRUE(game->account_records.board_replays.empty())
        << "the last track's replays are not shown for it";
    ASSERT_TRUE(pump_until(*game, [&] { return game->account_records.account.board_calls.empty(); }));
    EXPECT_EQ(asked(), 2u);
}

TEST_F(AccountEvents, TheBackdropAsksForItsRecordGhostOnceTheAccountIsSettled) {
    site.records().script("GET", "/api/game/ghost", {{.status = 404, .body = "{}"}});
    struct Case {
        const char* name;
        client::account::Status status;
        bool settled;
        std::size_t asks;
    };
    const std::vector<Case> cases{
        {"still checking", client::account::status::Checking{}, false, 0},
        {"signed out", client::account::status::SignedOut{}, true, 0},
        {"signed in", client::account::status::SignedIn{"Ann"}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = make();
        game->account_records.account.token = "tok";
        game->account_records.account.status = c.status;
        game->session.emplace();
        game->session->backdrop.on = true;
        game->session->identity.board_track = "0001";
        for (int i = 0; i < 3; ++i) {
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->session->backdrop.ghost_asked, c.settled);
        ASSERT_TRUE(pump_until(*game, [&] { return game->account_records.account.ghost_calls.empty(); }));
        EXPECT_EQ(site.records().count("GET", "/api/game/ghost"), c.asks);
    }
}

TEST_F(AccountEvents, TheRecordsTableIsReplacedAndTheLaterRowOfATrackWins) {
    LogLines log;
    auto game = make();
    game->account_records.records["0009"] = {"Gone", game::race::RaceTime{1}};
    std::vector<client::account::TrackRecord> records(3);
    records[0] = {"0001", "Bo", "se", 600000};
    records[1] = {"0002", "Cy", "", 700000};
    records[2] = {"0001", "Di", "no", 590000};
    handle(*game, ev::Records{records});
    ASSERT_EQ(game->account_records.records.size(), 2u);
    EXPECT_EQ(game->account_records.records.at("0001").holder, "Di");
    EXPECT_EQ(game->account_records.records.at("0001").time.units, 590000u);
    EXPECT_EQ(game->account_records.records.at("0002").holder, "Cy");
    EXPECT_TRUE(log.has(Level::info, "records for 2 tracks"));
}

TEST_F(AccountEvents, AWatchedReplayCountsOnlyForThePendingTrackAndOnce) {
    struct Case {
        const char* name;
        std::optional<std::size_t> pending;
        std::string track;
        bool logs_undecodable;
    };
    const std::vector<Case> cases{
        {"nothing pending", std::nullopt, "0001", false},
        {"another track than the pending one", campaign_index_of("0002"), "0001", false},
        {"the pending track, undecodable", campaign_index_of("0001"), "0001", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = make();
        game->account_records.pending_watch = c.pending;
        const std::string junk = "not a replay";
        handle(*game,
               ev::WatchedGhost{c.track, "Bo", client::https::Bytes(junk.begin(), junk.end()), 600000});
        EXPECT_FALSE(game->account_records.pending_watch.has_value()) << "the pending watch is taken";
        EXPECT_FALSE(game->session_records.watch_replay.has_value());
        EXPECT_FALSE(game->session.has_value());
        std::size_t undecodable = 0;
        {
            std::lock_guard guard(log.lock);
            for (const Logged& l : log.lines)
                if (l.level == Level::error && l.text.starts_with("the replay of track 0001 ")) ++undecodable;
        }
        EXPECT_EQ(undecodable, c.logs_undecodable ? 1u : 0u);
    }
}

TEST_F(AccountEvents, ARecordGhostJoinsOnlyTheSessionOfItsTrack) {
    const std::string bytes = "RPLY";
    const ev::Ghost ghost{"0001",       "Bo",  "se", client::https::Bytes(bytes.begin(), bytes.end()),
                          std::nullopt, 600000};
    struct Case {
        const char* name;
        std::optional<std::string> session_track;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{{"no session", std::nullopt, false},
                                           {"another track", "0002", false},
                                           {"its track, still loading", "0001", true}}) {
        SCOPED_TRACE(c.name);
        auto game = make();
        if (c.session_track) {
            game->session.emplace();
            game->session->identity.campaign_index = campaign_index_of(*c.session_track);
        }
        handle(*game, ghost);
        ASSERT_EQ(game->session_records.pending_ghost.has_value(), c.kept);
        if (c.kept) {
            // Waits for the track to load, then races as the record.
            EXPECT_EQ(game->session_records.pending_ghost->driver.name, "Bo");
            EXPECT_EQ(game->session_records.pending_ghost->driver.flag, "se");
            EXPECT_EQ(game->session_records.pending_ghost->time.units, 600000u);
            EXPECT_EQ(game->session_records.pending_ghost->bytes, ghost.replay);
        }
    }
}

TEST_F(AccountEvents, NoRecordGhostTellsOnlyARacerOfTheRecordOnThatTrack) {
    struct Case {
        const char* name;
        std::string track;
        std::string race_against;
        bool backdrop;
        bool notice;
        bool unrecorded;
    };
    const std::vector<Case> cases{
        {"racing the record", "0001", "record", false, true, false},
        {"racing a medal", "0001", "gold", false, false, false},
        {"another track", "0002", "record", false, false, false},
        {"the backdrop's track", "0001", "record", true, false, true},
        {"another track than the backdrop's", "0002", "record", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = make();
        game->now = 50.0;
        game->session.emplace();
        session::Session& s = *game->session;
        s.identity.campaign_index = campaign_index_of("0001");
        s.ghosts.race_against = c.race_against;
        s.backdrop.on = c.backdrop;
        // A backdrop whose track is not loaded yet drives nothing now.
        if (!c.backdrop) s.track = std::make_shared<const game::track::Track>();
        handle(*game, ev::NoGhost{c.track});
        EXPECT_TRUE(log.has(Level::info, fmt::format("no replay is kept on track {} yet", c.track)));
        EXPECT_EQ(s.notices.text,
                  c.notice ? "No ghost to race on this track yet. Nobody has set a time here." : "");
        if (c.notice) {
            EXPECT_DOUBLE_EQ(s.notices.until, 58.0);
        }
        EXPECT_EQ(s.backdrop.unrecorded, c.unrecorded);
    }
}

// ---- votes and difficulty ratings ----

TEST_F(AccountEvents, AVoteShowsAtOnceAndGoesToTheWebsiteOnlyWhenSignedIn) {
    site.records().script("POST", "/api/game/vote", {{.body = R"({"vote":null,"up":0,"down":0})"}});
    site.records().script("POST", "/api/game/tier_vote", {{.body = R"({"tier":null,"counts":[0,0,0,0,0]})"}});
    const std::size_t first = campaign_index_of("0001");
    for (const bool signed_in_now : {false, true}) {
        SCOPED_TRACE(signed_in_now ? "signed in" : "signed out");
        auto game = make();
        if (signed_in_now) sign_in(*game, "Ann");
        client::net::cast_vote(game->menus.votes, game->account_records.account, first,
                               client::account::Vote::Up);
        ASSERT_TRUE(game->menus.votes.my_thumbs.has_value()) << "the first vote makes the map";
        EXPECT_EQ(game->menus.votes.my_thumbs->at("0001"), client::account::Vote::Up);
        client::net::cast_vote(game->menus.votes, game->account_records.account, first, std::nullopt);
        EXPECT_FALSE(game->menus.votes.my_thumbs->contains("0001"));
        client::net::cast_tier_vote(game->menus.votes, game->account_records.account, first, 3);
        EXPECT_EQ(game->menus.votes.my_tier("0001"), 3u);
        client::net::cast_tier_vote(game->menus.votes, game->account_records.account, first, std::nullopt);
        EXPECT_FALSE(game->menus.votes.my_tier("0001").has_value());
        EXPECT_EQ(game->account_records.account.vote_calls.size(), signed_in_now ? 2u : 0u);
        EXPECT_EQ(game->account_records.account.tier_vote_calls.size(), signed_in_now ? 2u : 0u);
        if (!signed_in_now) continue;
        ASSERT_TRUE(pump_until(*game, [&] {
            return game->account_records.account.vote_calls.empty() &&
                   game->account_records.account.tier_vote_calls.empty();
        }));
        std::vector<std::string> votes, tiers;
        for (const auto& r : site.records().log()) {
            (r.target == "/api/game/vote" ? votes : tiers).push_back(r.body);
            EXPECT_EQ(r.content_type, "application/json");
        }
        std::sort(votes.begin(), votes.end());
        std::sort(tiers.begin(), tiers.end());
        EXPECT_EQ(votes, (std::vector<std::string>{R"({"track":"0001","vote":"none"})",
                                                   R"({"track":"0001","vote":"up"})"}));
        EXPECT_EQ(tiers, (std::vector<std::string>{R"({"tier":"expert","track":"0001"})",
                                                   R"({"tier":"none","track":"0001"})"}));
    }
}

TEST_F(AccountEvents, TheWebsitesAnswersToVotesAreKept) {
    LogLines log;
    auto game = make();
    sign_in(*game, "Ann");
    handle(*game, ev::Voted{"0001", 7, 2, client::account::Vote::Down});
    EXPECT_EQ(game->menus.votes.likes.at("0001").up, 7u);
    EXPECT_EQ(game->menus.votes.likes.at("0001").down, 2u);
    EXPECT_EQ(game->menus.votes.my_thumbs->at("0001"), client::account::Vote::Down);
    EXPECT_TRUE(log.has(Level::info, "the vote Some(Down) on track 0001 stands: 7 up, 2 down"));
    handle(*game, ev::Voted{"0001", 6, 2, std::nullopt});
    EXPECT_FALSE(game->menus.votes.my_thumbs->contains("0001"));
    EXPECT_TRUE(log.has(Level::info, "the vote None on track 0001 stands: 6 up, 2 down"));
    handle(*game, ev::TierVoted{"0001", 2, {1, 2, 3, 0, 0}});
    EXPECT_EQ(game->menus.votes.tier_votes.at("0001"), (std::array<std::uint32_t, 5>{1, 2, 3, 0, 0}));
    EXPECT_EQ(game->menus.votes.my_tier("0001"), 2u);
    EXPECT_TRUE(log.has(Level::info, "the difficulty vote Some(2) on track 0001 stands: [1, 2, 3, 0, 0]"));
    handle(*game, ev::TierVoted{"0001", std::nullopt, {1, 1, 3, 0, 0}});
    EXPECT_FALSE(game->menus.votes.my_tier("0001").has_value());
}

TEST_F(AccountEvents, AFailedVoteReloadsTheRatingsAndSaysSoWhereThePlayerIs) {
    const std::string text = "Your vote on First Light didn't go through. Try again in a moment.";
    for (const GameState state : {GameState::MainMenu, GameState::Playing}) {
        SCOPED_TRACE(std::string(name(state)));
        LogLines log;
        auto game = make();
        sign_in(*game, "Ann");
        game->state = state;
        game->now = 20.0;
        game->session.emplace();
        handle(*game, ev::VoteFailed{"0001", "not yours"});
        EXPECT_TRUE(game->account_records.account.ratings_call.has_value());
        EXPECT_TRUE(log.has(Level::warn, "the vote on track 0001 was refused: not yours"));
        const bool menu = state == GameState::MainMenu;
        EXPECT_EQ(game->menus.menu_notice, menu ? text : "");
        EXPECT_EQ(game->session->notices.text, menu ? "" : text);
        if (!menu) {
            EXPECT_DOUBLE_EQ(game->session->notices.until, 30.0);
        }
    }
}

TEST_F(AccountEvents, NewLikesRankTheCupsNowOrOnceTheDriverLeavesTheTrack) {
    // A cup of at least three tracks, the menu on its third row.
    const auto cups = client::content::campaign::cups_now();
    std::size_t cup = 0;
    while ((*cups)[cup].tracks.size() < 3) ++cup;
    const std::uint32_t third = (*cups)[cup].tracks[2];
    const std::string third_id = client::content::campaign::maps()[third].id;
    client::account::Ratings ratings;
    ratings.likes[third_id] = {50, 0};
    {
        SCOPED_TRACE("during a race the ranking waits for the driver to leave");
        auto game = make();
        game->state = GameState::Playing;
        game->session.emplace();
        game->session->track = std::make_shared<const game::track::Track>();
        game->menus.menu.campaign_cursor = cup;
        game->menus.menu.cup_cursor = 2;
        handle(*game, ev::Ratings{ratings});
        EXPECT_TRUE(game->account_records.cups_to_rank);
        EXPECT_EQ(*client::content::campaign::cups_now(), *cups) << "nothing moved yet";
        EXPECT_EQ(game->menus.votes.likes.at(third_id).up, 50u);
        auto c = context();
        game->leave(c.scenes);
        EXPECT_FALSE(game->account_records.cups_to_rank);
        EXPECT_EQ((*client::content::campaign::cups_now())[cup].tracks[0], third);
        EXPECT_EQ(game->menus.menu.cup_cursor, 0u);
        game->menus.votes.likes.clear();
        client::net::rank_cups(game->account_records, game->menus.votes, game->menus.menu);
        EXPECT_EQ(*client::content::campaign::cups_now(), *cups);
    }
    LogLines log;
    auto game = make();
    game->menus.menu.campaign_cursor = cup;
    game->menus.menu.cup_cursor = 2;
    handle(*game, ev::Ratings{ratings});
    EXPECT_FALSE(game->account_records.cups_to_rank);
    EXPECT_EQ((*client::content::campaign::cups_now())[cup].tracks[0], third)
        << "the liked track leads its cup";
    EXPECT_EQ(game->menus.menu.cup_cursor, 0u) << "the highlight moved with it";
    EXPECT_EQ(game->menus.menu.selected_campaign(), third);
    EXPECT_EQ(log.count("the cups are ranked by the drivers' likes again"), 1u);
    EXPECT_TRUE(log.has(Level::info, "ratings for 1 tracks, 0 of them voted on by the driver"));
    // The same likes again change nothing and say nothing.
    handle(*game, ev::Ratings{ratings});
    EXPECT_EQ(log.count("the cups are ranked by the drivers' likes again"), 1u);
    EXPECT_EQ(game->menus.menu.cup_cursor, 0u);
    // Put the cups back as every other test expects them.
    game->menus.votes.likes.clear();
    client::net::rank_cups(game->account_records, game->menus.votes, game->menus.menu);
    EXPECT_EQ(*client::content::campaign::cups_now(), *cups);
}

// ---- track builds ----

// A working directory for the scope: a source tree, or a plain folder.
std::filesystem::path working_folder(const std::filesystem::path& folder, bool source_tree) {
    std::filesystem::create_directories(folder);
    if (source_tree) {
        std::filesystem::create_directories(folder / "data/maps/_shared");
        std::filesystem::create_directories(folder / "game/src/sim");
    }
    return folder;
}

TEST_F(AccountEvents, AnotherBuildIsFetchedOnceThenThePlayerIsTold) {
    auto built = std::make_shared<game::track::Track>();
    built->file_hash[0] = 0xab;
    const std::string sha = client::content::sha_hex(built->file_hash);
    const std::string told =
        "Your copy of First Light doesn't match the official one, so times set on it won't count.";
    const std::shared_ptr<const game::track::Track> track = built;
    struct Case {
        const char* name;
        std::string sha;
        bool matches;
        bool noted;  // already fetched once this run
        bool source_tree;
        GameState state;
        bool fetches;
        std::string notice;  // the session's
        std::string menu_notice;
        bool noted_after;
    };
    const std::vector<Case> cases{
        {"the first mismatch", sha, false, false, false, GameState::Playing, true, "", "", true},
        {"the second mismatch", sha, false, true, false, GameState::Playing, false, told, "", true},
        {"the second mismatch, in the menu", sha, false, true, false, GameState::MainMenu, false, "", told,
         true},
        {"a source tree", sha, false, false, true, GameState::Playing, false, told, "", false},
        {"the builds match again", sha, true, true, false, GameState::Playing, false, "", "", false},
        {"another build than the one driven", std::string(64, '0'), false, false, false, GameState::Playing,
         false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        client::testing::FakeTrackFiles files;
        auto game = make();
        client::content_tests::InFolder folder(
            working_folder(home.root() / "cwd" / (c.source_tree ? "tree" : "plain"), c.source_tree));
        game->state = c.state;
        game->now = 10.0;
        game->session.emplace();
        game->session->identity.campaign_index = campaign_index_of("0001");
        game->session->track = track;
        if (c.noted) game->room_link.noted_tracks.insert("0001");
        handle(*game, ev::TrackChecked{"0001", c.sha, c.matches});
        ASSERT_TRUE(game->account_records.track_verdicts.contains("0001"));
        EXPECT_EQ(game->account_records.track_verdicts.at("0001"), std::pair(c.sha, c.matches));
        EXPECT_EQ(game->room_link.noted_tracks.contains("0001"), c.noted_after);
        EXPECT_EQ(game->menus.menu_notice, c.menu_notice);
        if (c.fetches) {
            ASSERT_EQ(files.fetched.size(), 1u);
            EXPECT_EQ(files.fetched[0].id, "0001");
            EXPECT_EQ(files.fetched[0].path,
                      "data/maps/" + client::content::campaign::maps()[campaign_index_of("0001")].folder +
                          "/map.glb");
            EXPECT_EQ(game->state, GameState::Loading);
            EXPECT_EQ(game->session_records.solo.solo_after_fetch, campaign_index_of("0001"));
            EXPECT_FALSE(game->session.has_value()) << "the track is left while its build comes";
            EXPECT_TRUE(log.has(
                Level::warn, "track 0001 here is not the build the server has: downloading the current one"));
            continue;
        }
        EXPECT_TRUE(files.fetched.empty());
        EXPECT_EQ(game->state, c.state);
        ASSERT_TRUE(game->session.has_value());
        EXPECT_EQ(game->session->notices.text, c.notice);
        if (!c.notice.empty()) {
            EXPECT_DOUBLE_EQ(game->session->notices.until, 40.0);
        }
    }
}

TEST_F(AccountEvents, AnOfficialRoomSeatsTheDriverItsTicketNames) {
    using namespace std::chrono_literals;
    // An official room server whose records service knows ticket t1 as Ana.
    server::testing::LogCapture log;
    server::testing::RecordsService records;
    records.identities["t1"] = {"Ana", "SE"};
    const std::filesystem::path secret = home.root() / "records-secret";
    std::ofstream(secret) << records.secret();
    std::filesystem::permissions(secret,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    server::ServerConfig official = server::testing::TestServer::default_config();
    official.records_url = records.url();
    official.secret_file = secret;
    official.public_addr = "127.0.0.1:27030";
    server::testing::TestServer room(official);
    // The website gives the signed-in driver ticket t1 for it.
    site.website().script("POST", "/api/ticket", {{.body = R"({"ticket":"t1"})"}});
    config.official = fmt::format("127.0.0.1:{}", room.port());
    config.sign_in_ticket = true;
    auto game = make();
    sign_in(*game, "Ann");
    game->start_connect();
    // The room seats the driver under the name the ticket gives.
    const auto listed = [&] {
        return log.has("#1 'Ana' connected from ") && game->room_link.room.own_id.has_value();
    };
    // Every wait goes on while the server logs or the game's link takes in datagrams.
    auto last_move = std::chrono::steady_clock::now();
    std::uint64_t seen = 0;
    while (!listed()) {
        auto c = context();
        ASSERT_TRUE(game->update(c).has_value());
        const std::uint64_t now_seen =
            (game->session && game->session->room.net ? game->session->room.net->bytes_received : 0) +
            log.size();
        if (now_seen != seen) {
            seen = now_seen;
            last_move = std::chrono::steady_clock::now();
        }
        ASSERT_LT(std::chrono::steady_clock::now() - last_move, 20s) << "the join stalled";
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(game->room_link.net_ticket, "t1");
    EXPECT_EQ(records.count("/api/game/ticket/redeem"), 1u);
    EXPECT_TRUE(game->room_link.room.own_id.has_value());
    room.stop();
}

// ---- run outcomes ----

TEST(RunOutcomeTexts, PlacesTakeTheirSuffixAndTheirCount) {
    const std::vector<std::pair<std::uint64_t, std::string>> cases{
        {1, "1st of 17 on this track"},     {2, "2nd of 17 on this track"},
        {3, "3rd of 17 on this track"},     {4, "4th of 17 on this track"},
        {11, "11th of 17 on this track"},   {12, "12th of 17 on this track"},
        {13, "13th of 17 on this track"},   {21, "21st of 17 on this track"},
        {102, "102nd of 17 on this track"}, {111, "111th of 17 on this track"},
        {6, "6th of 17 on this track"},
    };
    for (const auto& [place, text] : cases) {
        EXPECT_EQ(client::net::place_text(checked(1, place)), text) << place;
    }
    EXPECT_EQ(client::net::place_text(checked(1, std::nullopt)), "not your best");
    EXPECT_EQ(client::net::track_title("0001"), "First Light");
    EXPECT_EQ(client::net::track_title("my-own"), "my-own");
}

class RunOutcomes : public AccountEvents {
protected:
    static constexpr std::uint64_t TIME = 654321;  // 1:05.4321

    // Just driven: playing, the own run finished at TIME on First Light,
    // racing the record, its finish result waiting for the world place.
    std::unique_ptr<Game> driven(bool in_room = false) {
        auto game = make();
        sign_in(*game, "Ann");
        client::audio::voice::LineSamples samples;
        for (auto& s : samples) s.assign(LINE_LENGTH, 0.5f);
        game->sound.voice.own = client::audio::voice::VoiceMix::with_samples(48000.0f, std::move(samples));
        game->state = GameState::Playing;
        game->now = 100.0;
        game->session.emplace();
        session::Session& s = *game->session;
        s.identity.campaign_index = campaign_index_of("0001");
        s.ghosts.race_against = "record";
        s.run.emplace();
        s.run->phase = game::race::Phase::Finished;
        s.run->finish_time = game::race::RaceTime{TIME};
        if (in_room) s.room.net.emplace(*client::net::NetworkClient::connect(*peer.local_address()));
        game->hud_records.finish.emplace();
        game->hud_records.finish->medal = 2;  // silver
        game->hud_records.award_clock = 90.0;
        return game;
    }
    static std::vector<Line> said(Game& game) { return lines_started(game.sound.voice.own->second); }
};

TEST_F(RunOutcomes, ACheckedRunTellsThePlayerFillsThePlaceAndReloads) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> place;
        bool kept;
        std::string notice;
        std::optional<std::array<std::uint8_t, 4>> color;
        std::vector<Line> said;
        bool award_restarts;
        bool ghost;
    };
    const std::string third = "Time saved on First Light: 1:05.4321, 3rd of 17 on this track.";
    const std::vector<Case> cases{
        {"third", 3, false, third, std::nullopt, {Line::TopFive}, false, false},
        {"third, kept",
         3,
         true,
         "Time saved on First Light: 1:05.4321, 3rd of 17 on this track. Your replay is kept.",
         std::nullopt,
         {Line::TopFive},
         false,
         false},
        {"a world record",
         1,
         true,
         "World record verified and saved",
         std::array<std::uint8_t, 4>{255, 255, 255, 255},
         {Line::WorldRecord},
         true,
         true},
        {"a world record not kept",
         1,
         false,
         "World record verified and saved",
         std::array<std::uint8_t, 4>{255, 255, 255, 255},
         {Line::WorldRecord},
         true,
         false},
        {"sixth",
         6,
         false,
         "Time saved on First Light: 1:05.4321, 6th of 17 on this track.",
         std::nullopt,
         {},
         false,
         false},
        {"not a best",
         std::nullopt,
         false,
         "Time saved on First Light: 1:05.4321, not your best.",
         std::nullopt,
         {},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        auto game = driven();
        const RunOutcome outcome = checked(TIME, c.place, c.kept);
        handle(*game, ev::RunRecorded{"0001", outcome});
        const session::Session& s = *game->session;
        EXPECT_EQ(s.notices.text, c.notice);
        EXPECT_DOUBLE_EQ(s.notices.until, 106.0);
        EXPECT_EQ(s.notices.color, c.color);
        EXPECT_EQ(game->hud_records.finish->world_place, c.place);
        EXPECT_DOUBLE_EQ(*game->hud_records.award_clock, c.award_restarts ? 100.0 : 90.0);
        EXPECT_EQ(said(*game), c.said);
        EXPECT_TRUE(log.has(Level::info,
                            fmt::format("run on track 0001 checked and recorded: 1:05.4321 ({}){}",
                                        client::net::place_text(outcome), c.kept ? ", replay kept" : "")));
        // The card, the website's board and the records load again; the
        // record ghost only for a kept world record raced as the record.
        const client::account::Account& a = game->account_records.account;
        EXPECT_TRUE(a.card_call.has_value());
        EXPECT_TRUE(a.records_call.has_value());
        ASSERT_EQ(a.board_calls.size(), 1u);
        EXPECT_EQ(a.board_calls[0].first, "0001");
        EXPECT_EQ(a.ghost_calls.size(), c.ghost ? 1u : 0u);
        // The same answer again is no news: nothing spoken, the banner not restarted.
        game->now = 101.0;
        handle(*game, ev::RunRecorded{"0001", outcome});
        EXPECT_TRUE(said(*game).empty());
        EXPECT_DOUBLE_EQ(*game->hud_records.award_clock, c.award_restarts ? 100.0 : 90.0);
    }
}

// The lines the own mix starts as it plays, kept across the blocks it is given.
struct Heard {
    std::vector<Line> started;
    std::optional<Line> before;
    // One block: the orders sent so far taken, then `frames` frames played.
    void play(client::audio::voice::VoiceMix& mix, std::uint64_t frames) {
        mix.begin_block(1.0f, 48000.0f, 16.0f);
        for (std::uint64_t i = 0; i < frames; ++i) {
            (void)mix.frame();
            if (mix.current() && mix.current() != before) started.push_back(*mix.current());
            before = mix.current();
        }
    }
};

// The player starts the track again, as a run's start reaches the voice:
// a fresh run at the line and the start's own hook; with `counting`, the
// solo countdown shows and the update step counts its first number.
void start_again(Game& game, bool counting) {
    session::Session& s = *game.session;
    s.run.emplace();
    flow_hooks(game.sound, game.scenario, game.now).run_started();
    if (!counting) return;
    s.this_run.countdown.until = game.now + 1.8;
    s.this_run.countdown.running = true;
    put_countdown(&s.this_run.countdown, game.sound.announce(sound_steps::sound_facts_of(game), 0));
}

// The records service's place comes while the finish lines are being said,
// or once the player has started again or left the track: it waits for the
// finish lines, and is never heard in the next run's countdown nor after
// the session is gone.
TEST_F(RunOutcomes, APlaceLineWaitsForTheFinishLinesAndNeverReachesTheNextRun) {
    struct Case {
        const char* name;
        std::function<void(Game&)> before_reply;
        std::function<void(Game&)> after_reply;
        std::vector<Line> heard;
    };
    const auto nothing = [](Game&) {};
    const auto leave = [this](Game& g) {
        auto c = context();
        g.leave(c.scenes);
    };
    const std::vector<Case> cases{
        {"the reply comes during the finish lines",
         nothing,
         nothing,
         {Line::Finish, Line::AuthorMedal, Line::TopFive}},
        {"started again and counting down before the place is said",
         nothing,
         [](Game& g) { start_again(g, true); },
         {Line::Finish, Line::Three}},
        {"started again, the countdown not yet counting, before the place is said",
         nothing,
         [](Game& g) { start_again(g, false); },
         {Line::Finish}},
        {"the reply comes in the next run's countdown",
         [](Game& g) { start_again(g, true); },
         nothing,
         {Line::Finish, Line::Three}},
        {"the reply comes before the next run counts",
         [](Game& g) { start_again(g, false); },
         nothing,
         {Line::Finish}},
        {"the reply comes after the session was left", leave, nothing, {Line::Finish, Line::AuthorMedal}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = driven();
        client::audio::voice::VoiceMix& mix = game->sound.voice.own->second;
        Heard heard;
        game->sound.voice_link()->say({Line::Finish, Line::AuthorMedal});
        heard.play(mix, LINE_LENGTH / 4);
        ASSERT_EQ(mix.current(), Line::Finish);
        c.before_reply(*game);
        handle(*game, ev::RunRecorded{"0001", checked(TIME, 3, false)});
        c.after_reply(*game);
        for (int block = 0; block < 8; ++block) heard.play(mix, LINE_LENGTH + mix.gap());
        EXPECT_EQ(heard.started, c.heard);
    }
}

TEST_F(RunOutcomes, WhereThePlayerIsDecidesWhatIsShownAndSpoken) {
    struct Case {
        const char* name;
        std::function<void(Game&)> set;
        bool notice;
        bool speaks;
        bool place_stored;
    };
    const std::vector<Case> cases{
        {"just driven", [](Game&) {}, true, true, true},
        {"back in the menu", [](Game& g) { g.state = GameState::MainMenu; }, true, false, true},
        {"no session", [](Game& g) { g.session.reset(); }, false, false, false},
        {"another run time", [](Game& g) { g.session->run->finish_time = game::race::RaceTime{TIME + 50}; },
         true, false, false},
        {"another track", [](Game& g) { g.session->identity.campaign_index = campaign_index_of("0002"); },
         true, false, false},
        {"run still going",
         [](Game& g) {
             g.session->run->phase = game::race::Phase::Racing;
             g.session->run->finish_time.reset();
         },
         false, false, false},
        {"watching a replay",
         [](Game& g) {
             g.session->identity.watch_label = std::pair{std::string("Bo"), game::race::RaceTime{TIME}};
         },
         true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = driven();
        c.set(*game);
        handle(*game, ev::RunRecorded{"0001", checked(TIME, 1, true)});
        if (game->session) {
            EXPECT_EQ(game->session->notices.text.empty(), !c.notice);
        }
        EXPECT_EQ(said(*game).size(), c.speaks ? 1u : 0u);
        EXPECT_EQ(game->hud_records.finish->world_place == 1u, c.place_stored);
        // The menu is told nothing, yet the card, board and records reload.
        EXPECT_TRUE(game->menus.menu_notice.empty());
        EXPECT_TRUE(game->account_records.account.card_call && game->account_records.account.records_call);
        EXPECT_EQ(game->account_records.account.board_calls.size(), 1u);
    }
}

TEST_F(RunOutcomes, InARoomThePlaceGoesToTheRoomInsteadOfTheWebsiteBoard) {
    for (const std::optional<std::uint64_t> place :
         {std::optional<std::uint64_t>(2), std::optional<std::uint64_t>(6), std::optional<std::uint64_t>()}) {
        SCOPED_TRACE(place.value_or(0));
        auto game = driven(true);
        const std::size_t pending = game->session->room.net->pending_count();
        handle(*game, ev::RunRecorded{"0001", checked(TIME, place)});
        const bool sends = place && *place < 6;
        EXPECT_EQ(game->session->room.net->pending_count(), pending + (sends ? 1 : 0));
        EXPECT_TRUE(game->account_records.account.board_calls.empty());
        EXPECT_TRUE(game->account_records.account.records_call.has_value());
    }
}

TEST_F(RunOutcomes, AQueuedAForgottenAndARefusedRun) {
    const std::string refused =
        "Your time on First Light couldn't be verified, so it wasn't saved. This usually means the game "
        "needs an "
        "update. Update and try again.";
    {
        SCOPED_TRACE("queued");
        LogLines log;
        auto game = driven();
        handle(*game, ev::RunInLine{"0001", 4});
        EXPECT_TRUE(log.has(Level::info, "run on track 0001 is in the records service's line, 4 ahead"));
        EXPECT_EQ(
            game->session->notices.text,
            "Your time on First Light is waiting to be verified. It will show on the board in a moment.");
        EXPECT_DOUBLE_EQ(game->session->notices.until, 106.0);
        EXPECT_FALSE(game->account_records.account.progress_call.has_value());
    }
    {
        SCOPED_TRACE("forgotten");
        LogLines log;
        auto game = driven();
        handle(*game, ev::RunForgotten{"0001"});
        EXPECT_TRUE(
            log.has(Level::info, "the run on track 0001 was answered long ago: progress loaded again"));
        EXPECT_TRUE(game->account_records.account.progress_call.has_value());
        EXPECT_TRUE(game->session->notices.text.empty());
    }
    for (const bool same_track : {true, false}) {
        SCOPED_TRACE(same_track ? "refused on the session's track" : "refused on another track");
        LogLines log;
        auto game = driven();
        const std::string track = same_track ? "0001" : "zz-custom";
        handle(*game, ev::RunNotRecorded{track, "the replay does not finish"});
        EXPECT_TRUE(
            log.has(Level::error, fmt::format("the records service did not record the run on track {}: "
                                              "the replay does not finish",
                                              track)));
        const std::string text =
            same_track
                ? refused
                : "Your time on zz-custom couldn't be verified, so it wasn't saved. This usually means the "
                  "game needs an update. Update and try again.";
        EXPECT_EQ(game->session->notices.text, text);
        EXPECT_DOUBLE_EQ(game->session->notices.until, 115.0);
        EXPECT_FALSE(game->session->notices.color.has_value());
        EXPECT_EQ(game->menus.menu_notice, text);
        EXPECT_EQ(game->hud_records.finish.has_value(), !same_track) << "no award for a refused run";
        EXPECT_TRUE(game->account_records.account.progress_call.has_value());
    }
}

}  // namespace
}  // namespace client::app
