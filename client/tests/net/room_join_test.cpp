// Joining a room: host mode's server on the loopback answers the client's
// handshake, and the room's messages land in the client's records.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <regex>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/start/host_mode.hpp"
#include "client/app/upkeep.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/update.hpp"
#include "client/hud/utf8.hpp"
#include "client/menu/text.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/spectate/watching.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "client/tests/support/fake_peer.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "game/race/circuit.hpp"
#include "game/race/clock.hpp"
#include "game/race/race_time.hpp"
#include "game/track/track.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/tests/support/campaign_maps.hpp"
#include "server/tests/support/progress.hpp"
#include "server/tests/support/server_process.hpp"
#include "server/tests/support/test_driver.hpp"
#include "server/tests/support/test_server.hpp"

namespace client::app {
namespace {

using SM = game::wire::messages::ServerMessage;
using CM = game::wire::messages::ClientMessage;
using game::wire::PlayerId;

struct JoinLog {
    std::mutex lock;
    std::vector<std::string> lines;
    JoinLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                auto* self = static_cast<JoinLog*>(user);
                std::lock_guard guard(self->lock);
                self->lines.emplace_back(message);
            },
            this);
    }
    ~JoinLog() { common::log::set_test_sink(nullptr, nullptr); }
    std::optional<std::string> starting(std::string_view start) {
        std::lock_guard guard(lock);
        for (const auto& line : lines)
            if (line.starts_with(start)) return line;
        return std::nullopt;
    }
};

struct Exited {
    int status;
};

std::filesystem::path test_map() {
    const char* root = std::getenv("VELARKIN_SOURCE_DIR");
    return std::filesystem::path(root ? root : VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb";
}

class RoomJoin : public ::testing::Test {
protected:
    RoomJoin() { config.no_update = true; }

    std::unique_ptr<Game> make(std::optional<std::uint16_t> port) {
        GameHooks hooks;
        hooks.exit_process = [](int status) { throw Exited{status}; };
        auto game = Game::create(config, port, std::move(hooks));
        game->frame_records.graphics_ready = true;
        return game;
    }
    kelvane_impl::engine::PluginContext context(float dt = 1.0f / 120.0f) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }
    void step(Game& game) {
        auto c = context();
        ASSERT_TRUE(game.update(c).has_value());
    }

    // A room server as host mode starts it, on the loopback and a free port
    // (or the one given).
    client::app::host::HostedServer host(std::uint16_t port = 0) {
        ClientConfig hosting = config;
        hosting.host_port = port;
        server::ServerConfig s = client::app::host::host_config(hosting, test_map());
        s.bind = "127.0.0.1";
        auto hosted = client::app::host::start(std::move(s));
        client::app::host::bound_port(hosted, std::chrono::seconds(20));
        return hosted;
    }
    static void stop(const client::app::host::HostedServer& hosted) {
        hosted.control->stop = true;
        for (int i = 0; i < 20'000 && !hosted.finished->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(hosted.finished->load()) << "the server did not stop within 20 s";
    }

    client::testing::ScopedHome home;
    ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

TEST_F(RoomJoin, HostedServerAnswersTheHandshakeAndLoadingBegins) {
    JoinLog log;
    // The client hosts this map itself, so the room's track is one it may load.
    config.host_map = test_map();
    const client::app::host::HostedServer hosted = host();
    const std::uint16_t port = hosted.control->port;
    auto game = make(port);
    ASSERT_EQ(game->state, GameState::Handshaking);
    game->start_connect();
    ASSERT_TRUE(game->session && game->session->room.net);
    EXPECT_EQ(log.starting("connecting to "), fmt::format("connecting to 127.0.0.1:{} as 'Driver'", port));
    // A sign-in that lands during the handshake renames the driver for later
    // joins; this one's repeats keep the name the room was first sent.
    game->settings.player_name = "Renamed";
    game->session->room.connect_resend_in = 0.0f;

    // The answer comes within a few steps; every wait is bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (game->state == GameState::Handshaking && std::chrono::steady_clock::now() < until) {
        step(*game);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(game->state, GameState::Loading);
    ASSERT_TRUE(game->room_link.room.own_id.has_value());
    EXPECT_EQ(game->session->room.own_id, std::optional<std::uint64_t>(game->room_link.room.own_id->value));
    EXPECT_EQ(game->room_link.room.server_name, "Local host");
    const auto connected = log.starting("connected as ");
    ASSERT_TRUE(connected.has_value());
    // The server names its track by the map path it was given.
    EXPECT_TRUE(connected->starts_with(fmt::format("connected as {} on 'Local host', track {} (",
                                                   *game->room_link.room.own_id, test_map().string())))
        << *connected;
    EXPECT_TRUE(connected->ends_with(" bytes)")) << *connected;
    ASSERT_TRUE(game->session->room.connect_sent.has_value());
    EXPECT_EQ(game->session->room.connect_sent->name, "Driver");
    const auto joined = log.starting(fmt::format("{} '", *game->room_link.room.own_id));
    ASSERT_TRUE(joined.has_value());
    EXPECT_TRUE(joined->starts_with(fmt::format("{} 'Driver' connected from ", *game->room_link.room.own_id)))
        << *joined;
    stop(hosted);
}

// A driver the room server drops is told why and is back on the menu
// saying so: a server that stops says so itself; one that went without a
// word (its notice lost on the way) and started again on the same port
// answers the driver's next round-trip report, sent while the track still
// loads as at any other moment, that it does not know the driver.
TEST_F(RoomJoin, ADroppedDriverIsBackOnTheMenuSayingWhy) {
    using namespace std::chrono_literals;
    config.host_map = test_map();
    for (const bool word_lost : {false, true}) {
        SCOPED_TRACE(word_lost ? "started again" : "stopped");
        const client::app::host::HostedServer first = host();
        const std::uint16_t port = first.control->port;
        auto game = make(port);
        game->start_connect();
        const auto joining = std::chrono::steady_clock::now();
        while (!game->room_link.room.own_id && std::chrono::steady_clock::now() - joining < 20s) {
            step(*game);
            std::this_thread::sleep_for(2ms);
        }
        ASSERT_TRUE(game->room_link.room.own_id.has_value());
        // The track stays loading, as a slow one does: this game has no
        // scene to build it in.
        game->session->identity.pending_model.reset();
        stop(first);
        std::optional<client::app::host::HostedServer> again;
        if (word_lost) {
            // What the stopped server said is filed by the link's reader
            // at once; it is thrown away here, as if lost.
            std::this_thread::sleep_for(300ms);
            (void)game->session->room.net->receive_all();
            again.emplace(host(port));
        }
        const auto dropped = std::chrono::steady_clock::now();
        while (game->session && std::chrono::steady_clock::now() - dropped < 15s) {
            step(*game);
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_FALSE(game->session.has_value()) << "still in the room 15 s on";
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_EQ(game->menus.menu_notice,
                  word_lost ? "Lost the connection to the room: this server does not know you: join again"
                            : "Lost the connection to the room: server shutting down");
        if (again) stop(*again);
    }
}

TEST_F(RoomJoin, VersionTextIsTheBuildsWithTheProtocol) {
    auto game = make(27030);
    const auto connect = client::testing::connect_of(*game);
    EXPECT_TRUE(std::regex_match(connect.version, std::regex("^[0-9a-f]{12} protocol 10$")))
        << connect.version;
    EXPECT_EQ(connect.name, "Driver");
    EXPECT_EQ(connect.car, "gt_v10");
    EXPECT_TRUE(connect.ticket.empty());
    config.claim_name = "Claimed";
    EXPECT_EQ(client::testing::connect_of(*make(27030)).name, "Claimed");
}

TEST_F(RoomJoin, AnOlderVersionIsRefusedWithTheNewVersionText) {
    const client::app::host::HostedServer hosted = host();
    auto game = make(hosted.control->port);
    game->start_connect();
    CM old{client::testing::connect_of(*game)};
    std::get<CM::Connect>(old.value).version = "000000000000 protocol 9";
    // The server's answer to the old version comes before the game's own
    // Connect is repeated: the link is read here, not by the update.
    game->session->room.net.emplace(*client::net::NetworkClient::connect(game->session->room.net->server()));
    game->session->room.net->send(old);
    std::optional<SM> answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < until) {
        for (auto& m : game->session->room.net->receive_all())
            if (std::holds_alternative<SM::ConnectRejected>(m.value)) answer = std::move(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(std::get<SM::ConnectRejected>(answer->value).reason.starts_with("version mismatch"));
    auto c = context();
    game->handle_message(std::move(*answer), c);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session.has_value());
    EXPECT_EQ(game->menus.menu_notice,
              "The online rooms run a newer version of the game. Download the latest version.");
    stop(hosted);
}

TEST_F(RoomJoin, HostMapMustBeAGlbThatExists) {
    common::PanicCatcher catcher;
    for (const auto& [map, said] : std::vector<std::pair<std::string, std::string>>{
             {"x/map.GLB", "--host-map wants a .blend or .glb, got x/map.GLB"},
             {"x/.glb", "--host-map wants a .blend or .glb, got x/.glb"},
             {"x.glb", "track file x.glb does not exist"},
         }) {
        try {
            (void)client::app::host::host_map_path(map);
            ADD_FAILURE() << map << " was taken";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), said);
        }
    }
    // An absolute map below the working folder is served by its relative path.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(test_map().parent_path().parent_path());
    EXPECT_EQ(client::app::host::host_map_path(test_map()), std::filesystem::path("test_loop/map.glb"));
    std::filesystem::current_path(cwd);
    ClientConfig c;
    c.net_sim = "lan";
    const auto s = client::app::host::host_config(c, "m.glb");
    EXPECT_EQ(s.port, 27030);
    EXPECT_EQ(s.name, "Local host");
    EXPECT_EQ(s.bind, "0.0.0.0");
    EXPECT_FALSE(s.rotation);
    EXPECT_EQ(s.net_sim, "lan");
    EXPECT_EQ(s.net_sim_seed, 1u);
    EXPECT_FALSE(s.records_url.has_value());
}

// A joined session on a link to nowhere in particular: the dispatch table.
class RoomMessages : public RoomJoin {
protected:
    void SetUp() override {
        game = make(std::nullopt);
        game->session.emplace();
        game->session->room.net.emplace(
            *client::net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9)));
        game->state = GameState::Handshaking;
    }
    void handle(SM message) {
        auto c = context();
        game->handle_message(std::move(message), c);
    }
    static game::wire::messages::PlayerInfo info(std::uint32_t id, std::string name, std::string flag = "") {
        game::wire::messages::PlayerInfo p;
        p.id = PlayerId{id};
        p.name = std::move(name);
        p.flag = std::move(flag);
        return p;
    }
    std::vector<std::string> chat() const {
        std::vector<std::string> out;
        for (const auto& line : game->room_link.room.chat) out.push_back(line.text.text());
        return out;
    }
    std::unique_ptr<Game> game;
};

TEST_F(RoomMessages, MembersTheirLooksAndChat) {
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {"note"}}});
    EXPECT_EQ(game->state, GameState::Loading);
    ASSERT_TRUE(game->session.has_value()) << "the room's track is one this client may load";
    handle(SM{SM::ConnectAccepted{PlayerId{2}, "other", {}, 5, "Room B", std::nullopt, {}}});
    EXPECT_EQ(game->room_link.room.own_id, PlayerId{1}) << "a second answer changes nothing";
    EXPECT_EQ(game->room_link.room.server_name, "Room A");

    game::wire::style::CarStyle red = game->settings.car_style();
    red.paint_angle_degrees = 45;
    handle(SM{SM::CarStyleChanged{PlayerId{7}, red}});  // before the player is listed: waits
    handle(SM{SM::PlayerJoined{info(7, "Ada", "zz")}});
    EXPECT_EQ(game->room_link.room.player(PlayerId{7})->style.paint_angle_degrees, 45u)
        << "the waiting look is applied on joining";
    EXPECT_TRUE(game->room_link.room.car_styles.empty());
    handle(SM{SM::PlayerJoined{info(8, "Bo", "DE")}});
    handle(SM{SM::PlayerJoined{info(7, "Ada", "zz")}});  // listed again: replaced, still a line
    ASSERT_EQ(game->room_link.room.players.size(), 2u);
    handle(SM{SM::CarStyleChanged{PlayerId{7}, red}});
    EXPECT_EQ(game->room_link.room.player(PlayerId{7})->style.paint_angle_degrees, 45u)
        << "a listed player is repainted";

    game->settings.muted = {"Bo"};
    handle(SM{SM::Chat{PlayerId{8}, "muted"}});
    handle(SM{SM::Chat{PlayerId{7}, "hi"}});
    handle(SM{SM::Chat{PlayerId{42}, "who"}});
    handle(SM{SM::Chat{PlayerId{::client::net::SERVER_SENDER}, "server restarts soon"}});
    EXPECT_EQ(game->room_link.room.notice, "server restarts soon");
    EXPECT_EQ(game->room_link.room.notice_until, game->now + 6.0);
    handle(SM{SM::PlayerLeft{PlayerId{8}}});
    handle(SM{SM::PlayerLeft{PlayerId{99}}});
    const std::string de = "\U0001F1E9\U0001F1EA Bo";
    EXPECT_EQ(chat(), (std::vector<std::string>{"Ada joined", de + " joined", "Ada joined", "Ada: hi",
                                                "#42: who", "server restarts soon", de + " left"}));
    ASSERT_EQ(game->room_link.room.players.size(), 1u);
}

TEST_F(RoomMessages, TheCarsLookIsToldOncePerChangeAndOnlyToARoomThatListsTheDriver) {
    // A stand-in server reads what the link sends; nothing ever acks, so
    // every reliable message sent stays pending.
    ::client::testing::FakePeer peer;
    game->session->room.net.emplace(*client::net::NetworkClient::connect(peer.address));
    const auto pending = [&] { return game->session->room.net->pending_count(); };

    game->settings.paint_angle = 30.0f;
    client::net::save_settings(client::testing::settings_records(*game), game->now);
    EXPECT_EQ(pending(), 0u) << "no own id yet: the look goes with the connect message";
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    ASSERT_TRUE(game->session && game->session->room.net);
    EXPECT_EQ(pending(), 0u) << "the room does not list the driver yet";
    handle(SM{SM::PlayerJoined{info(1, "Driver")}});

    struct Step {
        const char* what;
        float paint_angle;
        float hud_scale;
        std::size_t sent;
    };
    for (const Step& k : std::vector<Step>{
             {"the room lists another look", 30.0f, 1.0f, 1},
             {"the same look saved again", 30.0f, 1.0f, 1},
             {"a save that does not touch the look", 30.0f, 1.5f, 1},
             {"a second change", 60.0f, 1.5f, 2},
         }) {
        game->settings.paint_angle = k.paint_angle;
        game->settings.hud_scale = k.hud_scale;
        client::net::save_settings(client::testing::settings_records(*game), game->now);
        EXPECT_EQ(pending(), k.sent) << k.what;
        EXPECT_EQ(game->room_link.room.player(PlayerId{1})->style, game->settings.car_style()) << k.what;
    }
    // The two looks, in the order they were told.
    std::vector<std::uint32_t> angles;
    for (int i = 0; i < 2000 && angles.size() < 2; ++i) {
        for (const CM& m : ::client::testing::FakePeer::reliable_of(peer.drain()))
            if (const auto* told = std::get_if<CM::SetCarStyle>(&m.value))
                angles.push_back(told->style.paint_angle_degrees);
        if (angles.size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(angles, (std::vector<std::uint32_t>{30, 60}));

    // Solo, no link: nothing is told and the listed look stays.
    game->session->room.net.reset();
    game->settings.paint_angle = 90.0f;
    client::net::save_settings(client::testing::settings_records(*game), game->now);
    EXPECT_EQ(game->room_link.room.player(PlayerId{1})->style.paint_angle_degrees, 60u);
}

TEST_F(RoomMessages, RoomNumbersOnlyRise) {
    handle(SM{SM::RoomChanged{3}});
    EXPECT_EQ(game->room_link.room.room_number, 3u);
    handle(SM{SM::RosterEntry{2, info(5, "Old")}});
    EXPECT_TRUE(game->room_link.room.players.empty()) << "a member of an older room is stale";
    handle(SM{SM::RosterEntry{4, info(5, "New")}});
    EXPECT_EQ(game->room_link.room.room_number, 4u);
    EXPECT_EQ(game->room_link.room.player_rooms.at(PlayerId{5}), 4u);
    handle(SM{SM::RoomChanged{1}});
    EXPECT_EQ(game->room_link.room.room_number, 4u);
    EXPECT_TRUE(chat().empty()) << "members are listed without a line";
}

// A move to a newer room leaves nothing of the old one behind: its drivers
// (but those listed in the new room), their cars and runs, the room's state,
// race, progress, standings and shown cars. A driver of the old room who
// leaves later leaves no line in the new one.
TEST_F(RoomMessages, AMoveToANewerRoomLeavesNothingOfTheOldOne) {
    handle(SM{SM::RosterEntry{1, info(5, "Old")}});
    handle(SM{SM::RosterEntry{1, info(6, "Along")}});
    session::Session& s = *game->session;
    const auto old_room = [&] {
        s.room.remotes[5].name = "Old";
        s.room.room_state.emplace(game::wire::messages::RoomState{}, game::race::GameMs{0});
        s.room.my_race = 2;
        s.this_run.race_closed_at = game::race::RaceTime{100};
        s.room.car_progress[5] = {};
        s.room.shown_sent = std::vector<std::uint32_t>{5};
        game->hud_records.standings.emplace();
    };
    const auto names = [&] {
        std::vector<std::string> out;
        for (const auto& p : game->room_link.room.players) out.push_back(p.name);
        return out;
    };
    old_room();
    handle(SM{SM::RosterEntry{2, info(6, "Along")}});  // the server lists the new room's members
    EXPECT_EQ(game->room_link.room.room_number, 2u);
    EXPECT_EQ(s.room.room_number, 2u);
    EXPECT_EQ(names(), std::vector<std::string>{"Along"});
    EXPECT_FALSE(game->room_link.room.player_rooms.contains(PlayerId{5}));
    EXPECT_TRUE(s.room.remotes.empty());
    EXPECT_FALSE(s.room.room_state);
    EXPECT_FALSE(s.room.my_race);
    EXPECT_FALSE(s.this_run.race_closed_at);
    EXPECT_TRUE(s.room.car_progress.empty());
    EXPECT_FALSE(s.room.shown_sent);
    EXPECT_FALSE(game->hud_records.standings);
    handle(SM{SM::PlayerLeft{PlayerId{5}}});
    EXPECT_TRUE(chat().empty()) << "the old room's driver left no one the new room had";

    // The move message alone does the same; one for a room not newer does nothing.
    old_room();
    handle(SM{SM::RoomChanged{2}});
    EXPECT_TRUE(s.room.remotes.contains(5));
    EXPECT_TRUE(s.room.my_race);
    handle(SM{SM::RoomChanged{3}});
    EXPECT_EQ(s.room.room_number, 3u);
    EXPECT_TRUE(names().empty()) << "Along was last listed in room 2";
    EXPECT_TRUE(s.room.remotes.empty());
    EXPECT_FALSE(s.room.room_state);
    EXPECT_FALSE(s.room.my_race);
}

// A relay from a driver the room never listed builds no car and keeps
// nothing: it is logged and skipped, and the same inputs are taken once the
// room lists the driver.
TEST_F(RoomMessages, RelaysFromADriverTheRoomNeverListedAreLoggedAndSkipped) {
    JoinLog log;
    session::Session& s = *game->session;
    auto loaded = game::track::Track::load(test_map().string());
    ASSERT_TRUE(loaded) << loaded.error().message;
    s.track = std::make_shared<const game::track::Track>(std::move(*loaded));
    s.room.own_id = 1;
    const std::vector<game::wire::WireInput> ten(10);
    handle(SM{SM::Relay{{{PlayerId{9}, 1, 0, ten}}, std::nullopt}});
    EXPECT_FALSE(s.room.remotes.contains(9));
    EXPECT_TRUE(log.starting("#9 is relaying before the room said who they are, waiting for them"));
    handle(SM{SM::PlayerJoined{info(9, "Nine")}});
    handle(SM{SM::Relay{{{PlayerId{9}, 1, 0, ten}}, std::nullopt}});
    ASSERT_TRUE(s.room.remotes.contains(9));
    ASSERT_TRUE(s.room.remotes.at(9).run);
    EXPECT_EQ(s.room.remotes.at(9).run->received_inputs.size(), 10u);
}

// A server that floods the link with messages about drivers it never listed
// writes a bounded number of lines per window, says how many it left out
// when the window ends, and keeps a bounded number of waiting looks.
TEST_F(RoomMessages, AFloodOfMessagesWritesABoundedNumberOfLines) {
    JoinLog log;
    const game::wire::style::CarStyle look = game->settings.car_style();
    for (std::uint32_t i = 0; i < 50'000; ++i) handle(SM{SM::CarStyleChanged{PlayerId{1000 + i}, look}});
    for (int i = 0; i < 1'000; ++i) handle(SM{SM::RoomChanged{0}});
    const auto count = [&](std::string_view part) {
        std::lock_guard guard(log.lock);
        return std::ranges::count_if(log.lines, [&](const std::string& l) { return l.find(part) != l.npos; });
    };
    EXPECT_EQ(count("changed how their car looks"), 20);
    EXPECT_EQ(count("moved to another room"), 20);
    EXPECT_LE(game->room_link.room.car_styles.size(), ::client::net::MOST_WAITING_LOOKS);
    // The summaries are due ten seconds after each kind's first line; the
    // flood itself takes seconds under the sanitizers, so the time is taken
    // after it.
    game->room_link.room.lines.report(std::chrono::steady_clock::now() + std::chrono::seconds(11));
    EXPECT_TRUE(log.starting("49980 more lines like '{} changed how their car looks' were left out"));
    EXPECT_TRUE(
        log.starting("980 more lines like 'moved to another room, the connection's room {}' were left out"));
}

// The lines a flood left out are told when their window ends, and at the
// latest when the room's records go: a new connection starts them afresh
// without another room line ever being let through.
TEST_F(RoomMessages, LinesLeftOutAreToldWithoutAnotherLine) {
    JoinLog log;
    for (std::uint32_t i = 0; i < 30; ++i) handle(SM{SM::RoomChanged{0}});
    auto c = context();
    // A silent room, the windows still open.
    client::app::room_link_upkeep(game->room_link,
                                  client::app::session_link(client::session::room_of(game->session)), c.dt,
                                  [&](client::net::ServerMessage m) {
                                      game->handle_message(std::move(m), c);
                                      return game->session.has_value();
                                  });
    EXPECT_FALSE(log.starting("10 more lines like"));
    game->room_link.room = client::net::RoomRecords{};  // as connecting again does
    EXPECT_TRUE(
        log.starting("10 more lines like 'moved to another room, the connection's room {}' were left out"));
}

// Whatever a server sends, what a menu, the HUD or a log line shows of it
// stays short and on its line: every text field of every message the client
// shows is fed a mebibyte with control characters, line separators and an
// escape, and its shown copy comes out cut to 200 characters with an
// ellipsis and cleaned; a chat line of any length is broken into rows the
// chat can hold, and a log line writes at most a cut, escaped piece. What
// the game uses of the same messages keeps its bytes: the names the muted
// names and the flag table match.
TEST_F(RoomMessages, OutsideTextIsCutForTheMenuTheHudAndTheLogAndUsedValuesKeepTheirBytes) {
    JoinLog log;
    const auto hostile = [](std::string_view tag) {
        std::string text = std::string(tag) + "\x1b[2J\r\n\u2028\u2029\xc2\x9b\tgo ";
        while (text.size() < (std::size_t{1} << 20)) text += "N\x07\xe2\x80\xa8";
        return text;
    };
    const std::string name = hostile("Name");
    const std::string short_name = "Ann\x1b[31m\r\nBob\t\xc2\x9b";
    const std::string map = "data/maps/test_loop/map.glb";
    handle(
        SM{SM::ConnectAccepted{PlayerId{1}, map, {}, 100, hostile("Room"), std::nullopt, {hostile("Note")}}});
    const client::net::RoomRecords& room = game->room_link.room;
    const common::ShownText accepted_note = room.notes.empty() ? common::ShownText() : room.notes[0];
    handle(SM{SM::PlayerJoined{info(7, name, "DE")}});
    handle(SM{SM::RosterEntry{0, info(8, short_name, "FR")}});
    handle(SM{SM::Chat{PlayerId{::client::net::SERVER_SENDER}, hostile("Notice")}});
    handle(SM{SM::Chat{PlayerId{8}, hostile("Chat")}});
    game::wire::messages::Standings standings;
    standings.rows.push_back({});
    standings.rows[0].name = hostile("Standing");
    handle(SM{SM::Standings{standings}});
    game::wire::messages::RoomState state;
    state.note = hostile("State");
    handle(SM{SM::RoomState{state}});
    game::wire::messages::server::Board board;
    board.track = hostile("Board");
    board.rows.push_back({});
    board.rows[0].driver = short_name;
    board.rows[0].flag = "se";
    board.rows.push_back({});
    board.rows[1].driver = name;
    board.rows[1].flag = "at";
    handle(SM{SM::Board{board}});

    const auto& standing = game->hud_records.standings;
    const auto chat_line = [&room](std::string_view start) {
        for (const auto& line : room.chat)
            if (line.text.view().starts_with(start)) return line.text;
        return common::ShownText();
    };
    const struct {
        std::string what;
        common::ShownText shown;
        std::string start;
        bool cut = true;  // false: short enough to show whole, `start` is all of it
    } shown[] = {
        {"the server's name", room.server_name, "Room [2J      go N  N  N  "},
        {"a note of the circuit", accepted_note, "Note [2J      go N  N  "},
        {"a driver's name", room.shown_name(PlayerId{7}), "\U0001F1E9\U0001F1EA Name [2J      go N  "},
        {"a listed driver's name", room.shown_name(PlayerId{8}), "\U0001F1EB\U0001F1F7 Ann [31m  Bob  ",
         false},
        {"the server's notice", room.notice, "Notice [2J      go N  N  "},
        {"the server's notice in the chat", chat_line("Notice"), "Notice [2J      go "},
        {"a chat line", chat_line("\U0001F1EB"), "\U0001F1EB\U0001F1F7 Ann [31m  Bob  : Chat [2J      go "},
        {"a name in the standings",
         common::ShownText::cut(standing && !standing->rows.empty() ? standing->rows[0].name : ""),
         "Standing [2J      go N  "},
        {"the room state's note", game->session ? game->session->room.room_note : common::ShownText(),
         "State [2J      go N  N  "},
    };
    for (const auto& c : shown) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.shown.view().starts_with(c.start)) << c.shown.text();
        if (c.cut) {
            EXPECT_EQ(c.shown.chars(), common::SHOWN_TEXT_CHARS) << "cut to 200 characters";
            EXPECT_TRUE(c.shown.view().ends_with("\u2026"));
        } else {
            EXPECT_EQ(c.shown, c.start);
        }
        for (const char ch : c.shown.text())
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f);
        EXPECT_EQ(c.shown.text().find("\u2028"), std::string::npos);
        EXPECT_EQ(c.shown.text().find("\xc2\x9b"), std::string::npos);
    }
    EXPECT_EQ(game->session->room.room_state->first.note, "")
        << "the session keeps no more of the note than its cut";
    const std::string rows = client::hud::chat_text(room.chat, game->now, std::nullopt);
    for (std::size_t at = 0, end = 0; at < rows.size(); at = end + 1) {
        end = std::min(rows.find('\n', at), rows.size());
        EXPECT_LE(client::hud::count_characters(rows.substr(at, end - at)), client::hud::CHAT_ROW_LETTERS);
    }

    // Used values keep their bytes: the listed names and the standings rows
    // match the muted names, and the listed names the flag table, as the
    // server sent them.
    ASSERT_NE(room.player(PlayerId{7}), nullptr);
    EXPECT_EQ(room.player(PlayerId{7})->name, name);
    ASSERT_NE(room.player(PlayerId{8}), nullptr);
    EXPECT_EQ(room.player(PlayerId{8})->name, short_name);
    ASSERT_TRUE(standing && !standing->rows.empty());
    EXPECT_EQ(standing->rows[0].name, hostile("Standing")) << "a standings row keeps its name as sent";
    EXPECT_EQ(game->account_records.account.flags.of(short_name), "SE");
    EXPECT_EQ(game->account_records.account.flags.of(name), "") << "no service names a driver that long";
    game->settings.muted = {short_name};
    const std::size_t lines = room.chat.size();
    handle(SM{SM::Chat{PlayerId{8}, "muted by the name as sent"}});
    EXPECT_EQ(room.chat.size(), lines);

    handle(SM{SM::TrackChange{map, {}, 200, 90, {hostile("Next")}}});
    ASSERT_EQ(game->room_link.room.notes.size(), 1u);
    EXPECT_TRUE(game->room_link.room.notes[0].view().starts_with("Next [2J      go "));
    EXPECT_EQ(game->room_link.room.notes[0].chars(), common::SHOWN_TEXT_CHARS) << "the next circuit, cut";
    handle(SM{SM::TrackChange{map, {}, 200, 90, std::vector<std::string>(100'000, "0001")}});
    EXPECT_EQ(game->room_link.room.notes.size(), client::net::MOST_CIRCUIT_NOTES)
        << "no more tracks than the heading could show";

    handle(SM{SM::ConnectRejected{hostile("Reason")}});
    const std::string& notice = game->menus.menu_notice;
    EXPECT_TRUE(notice.starts_with("Lost the connection to the room: Reason [2J      go ")) << notice;
    EXPECT_TRUE(notice.ends_with("\u2026"));
    for (const std::string& line : client::menu::wrap(notice, 86))
        EXPECT_LE(client::menu::char_count(line), 86u) << "the notice's card keeps its width";

    const struct {
        std::string start;
        std::size_t most;
    } logged[] = {{"connected as ", 600},
                  {"#7 '", 400},
                  {"the room is ", 1000},
                  {"the room's board of track ", 1000},
                  {"connection rejected: ", 1700}};
    for (const auto& l : logged) {
        const auto line = log.starting(l.start);
        ASSERT_TRUE(line.has_value()) << l.start;
        EXPECT_LE(line->size(), l.most) << *line;
        EXPECT_EQ(line->find_first_of("\n\r\x1b"), std::string::npos) << *line;
        EXPECT_EQ(line->find("\u2028"), std::string::npos) << *line;
    }
}

// A server that lists more drivers than a room holds grows no table without
// end: the oldest listings go, never the driver's own.
TEST_F(RoomMessages, ListingsPastWhatARoomHoldsLetGoOfTheOldestButNotTheOwnDriver) {
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    handle(SM{SM::PlayerJoined{info(1, "Me")}});
    for (std::uint32_t id = 2; id < 10'000; ++id)
        handle(SM{SM::PlayerJoined{info(id, fmt::format("d{}", id))}});
    const client::net::RoomRecords& room = game->room_link.room;
    EXPECT_EQ(room.players.size(), client::net::MOST_LISTED_PLAYERS);
    EXPECT_EQ(room.player_rooms.size(), client::net::MOST_LISTED_PLAYERS);
    ASSERT_NE(room.player(PlayerId{1}), nullptr) << "the driver's own listing stays";
    EXPECT_EQ(room.player(PlayerId{2}), nullptr) << "the oldest went";
    EXPECT_NE(room.player(PlayerId{9'999}), nullptr);
    EXPECT_LE(room.chat.size(), client::net::CHAT_LINES_KEPT);
}

TEST_F(RoomMessages, RejectionsSayWhy) {
    struct Case {
        std::string reason;
        bool bundled;
        std::string notice;  // empty: the join goes on
        bool admitted = false;
    };
    const std::filesystem::path cwd = std::filesystem::current_path();
    const std::filesystem::path folder = home.root() / "work";
    std::filesystem::create_directories(folder);
    client::testing::link_game_data(folder);
    std::filesystem::current_path(folder);
    const std::string unknown(game::wire::messages::server::UNKNOWN_DRIVER);
    for (const Case& c : std::vector<Case>{
             {"version mismatch: 1 vs 2", false,
              "The online rooms run a newer version of the game. Download the latest version."},
             {"version mismatch: 1 vs 2", true, "A new version is out. Restart Steam to update."},
             {"room full; version mismatch", false, "Couldn't join the room: room full; version mismatch"},
             {"timed out", false, "Couldn't join the room: timed out"},
             {"timed out", false, "Lost the connection to the room: timed out", true},
             {unknown, false, "Lost the connection to the room: " + unknown, true},
             // A join that waits for its answer goes on waiting.
             {unknown, false, ""},
         }) {
        SCOPED_TRACE(c.reason + (c.admitted ? ", admitted" : ""));
        if (c.bundled) std::filesystem::create_directory("bundled");
        SetUp();
        if (c.admitted) {
            handle(SM{SM::ConnectAccepted{PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A",
                                          std::nullopt, {}}});
            ASSERT_TRUE(game->session.has_value());
        }
        handle(SM{SM::ConnectRejected{c.reason}});
        EXPECT_EQ(game->menus.menu_notice, c.notice);
        const bool left = !c.notice.empty();
        EXPECT_EQ(game->state, left ? GameState::MainMenu : GameState::Handshaking);
        EXPECT_EQ(game->session.has_value(), !left);
        std::filesystem::remove_all("bundled");
    }
    std::filesystem::current_path(cwd);

    // A scripted run reports the refusal and ends with status 3.
    SetUp();
    game->scenario.emplace(*scenario::get_scenario("lap"));
    ::testing::internal::CaptureStdout();
    try {
        handle(SM{SM::ConnectRejected{"version mismatch: server a client b"}});
        ADD_FAILURE() << "the scripted run went on";
    } catch (const Exited& exited) {
        EXPECT_EQ(exited.status, 3);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[TEST] lap CONNECTION ERROR: version mismatch: server a client b\n");
    // And so does a driver the room drops.
    SetUp();
    game->scenario.emplace(*scenario::get_scenario("lap"));
    handle(SM{SM::ConnectAccepted{PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    ::testing::internal::CaptureStdout();
    try {
        handle(SM{SM::ConnectRejected{unknown}});
        ADD_FAILURE() << "the scripted run went on";
    } catch (const Exited& exited) {
        EXPECT_EQ(exited.status, 3);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[TEST] lap CONNECTION ERROR: " + unknown + "\n");

    SetUp();
    game->session.reset();
    handle(SM{SM::ConnectAccepted{PlayerId{1}, "t", {}, 1, "R", std::nullopt, {}}});
    EXPECT_FALSE(game->room_link.room.own_id.has_value()) << "without a session every message is dropped";
}

}  // namespace
}  // namespace client::app

namespace client::app {
namespace {

TEST_F(RoomJoin, WhichServerTheTicketAndTheTunedCar) {
    struct Case {
        std::optional<std::string> server;
        std::optional<std::uint16_t> hosted;
        bool sign_in_ticket;
        std::string text;  // server_text()
        bool asks_ticket;
        bool keeps_tuning;
    };
    for (const Case& c : std::vector<Case>{
             {"192.0.2.1", std::nullopt, false, "192.0.2.1:27030", true, false},
             {"127.0.0.1", std::nullopt, false, "127.0.0.1:27030", false, true},
             {"127.0.0.1:40000", std::nullopt, true, "127.0.0.1:40000", true, true},
             {std::nullopt, 40001, true, "127.0.0.1:40001", false, true},
         }) {
        JoinLog log;
        // The ticket is asked of a website on the loopback, never of the real one.
        client::testing::SiteStandIn site;
        config.site = site.website().base();
        config.server = c.server;
        config.sign_in_ticket = c.sign_in_ticket;
        auto game = make(c.hosted);
        game->account_records.account.token = "tok-7f3a";
        game->tuning.car_params.brakes = game::sim::car::CarParams{}.brakes;  // anything but stock
        ASSERT_FALSE(game->tuning.car_params == game->tuning.stock_params);
        EXPECT_EQ(game->room_link.server_text(game->config.server, game->config.official), c.text);
        game->start_connect();
        EXPECT_EQ(log.starting("asking the website for a sign-in ticket").has_value(), c.asks_ticket)
            << c.text;
        EXPECT_EQ(!(game->tuning.car_params == game->tuning.stock_params), c.keeps_tuning) << c.text;
        EXPECT_EQ(
            log.starting("joining a remote server: the tuned car is set aside for the stock one").has_value(),
            !c.keeps_tuning)
            << c.text;
        EXPECT_EQ(game->state, GameState::Handshaking) << c.text;
        // A join that needs a ticket waits for it with no link open yet.
        EXPECT_EQ(game->account_records.account.ticket_call.has_value(), c.asks_ticket) << c.text;
        if (c.asks_ticket) {
            EXPECT_FALSE(game->session.has_value()) << c.text;
            // The website hears the sign-in in the form, never in a header.
            std::vector<client::testing::Received> asked;
            for (int i = 0; i < 10'000 && asked.empty(); ++i) {
                asked = site.website().log();
                if (asked.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(asked.size(), 1u) << c.text;
            EXPECT_EQ(asked[0].method, "POST");
            EXPECT_EQ(asked[0].target, "/api/ticket");
            EXPECT_EQ(asked[0].body,
                      "token=tok-7f3a&server=" + std::string(c.text).replace(c.text.find(':'), 1, "%3A"));
            EXPECT_FALSE(asked[0].authorization) << c.text;
            continue;
        }
        ASSERT_TRUE(game->session && game->session->room.net) << c.text;
        EXPECT_EQ(game->session->room.net->server().to_string(), c.text);
    }
}

TEST_F(RoomJoin, AnUnresolvableServerGoesBackToTheMenu) {
    config.server = "::1";  // colons: taken as it stands, and no port
    auto game = make(std::nullopt);
    EXPECT_EQ(game->room_link.server_text(game->config.server, game->config.official), "::1");
    game->start_connect();
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session.has_value());
    EXPECT_TRUE(game->menus.menu_notice.starts_with("Cannot look up ::1: ")) << game->menus.menu_notice;
}

}  // namespace
}  // namespace client::app

namespace client::app {
namespace {

TEST_F(RoomJoin, EveryUpdateTicksTheLinkThenHandsOnWhatCameInOrder) {
    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = make(std::nullopt);
    game->session.emplace();
    game->session->room.net.emplace(*client::net::NetworkClient::connect(*peer.local_address()));
    game->state = GameState::Loading;

    step(*game);  // the first tick pings at once
    std::optional<game::wire::Datagram> ping;
    for (int i = 0; i < 5000 && !ping; ++i) {
        if (auto got = peer.recv_bytes(); got && *got) ping = std::move(**got);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ping.has_value());
    const auto sent = game::wire::messages::decode_client_message(*game::wire::unframe_message(ping->bytes));
    ASSERT_TRUE(sent && std::holds_alternative<CM::Ping>(sent->value));

    for (const char* name : {"First", "Second", "Third"}) {
        game::wire::messages::PlayerInfo p;
        p.id = PlayerId{static_cast<std::uint32_t>(name[0])};
        p.name = name;
        ASSERT_TRUE(peer.send_to(SM{SM::PlayerJoined{p}}, ping->from).has_value());
    }
    for (int i = 0; i < 5000 && game->room_link.room.chat.size() < 3; ++i) {
        step(*game);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(game->room_link.room.chat.size(), 3u);
    EXPECT_EQ(game->room_link.room.chat[0].text, "First joined");
    EXPECT_EQ(game->room_link.room.chat[1].text, "Second joined");
    EXPECT_EQ(game->room_link.room.chat[2].text, "Third joined");
}

// The process's resident memory now, from the kernel's own count of its
// pages; 0 where it cannot be read.
std::size_t resident_bytes() {
    std::size_t pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long size = 0;
        unsigned long resident = 0;
        if (std::fscanf(statm, "%lu %lu", &size, &resident) == 2) pages = resident;
        std::fclose(statm);
    }
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// A hostile server's chat costs what the screen can show, however long its
// lines: one line of a mebibyte, then a thousand of a thousand letters,
// through the link and the HUD's update of a driver racing in the room.
// Each line is cut to what a row of the chat can show and the oldest go once
// they scroll out, so the game never holds more than 64 MiB for them, its
// resident memory grows by no more, and every frame lays out a chat of
// bounded size.
TEST_F(RoomJoin, AHostileServersChatCostsNoMoreThanTheScreenHolds) {
    constexpr glm::vec2 window{1920, 1080};
    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = make(std::nullopt);
    kelvane_ui::UserInterface ui{window};
    game->inputs.window.screen_size = window;
    game->hud_records.hud.emplace(client::hud::Hud::with_fonts(
        ui, client::hud::load_fonts(VELARKIN_SOURCE_DIR),
        client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), client::hud::hud_scale(window, 1.0f)));
    if (game->hud_records.hud->painting_ahead.done.valid()) game->hud_records.hud->painting_ahead.done.wait();
    game->session.emplace();
    session::Session& s = *game->session;
    s.room.net.emplace(*client::net::NetworkClient::connect(*peer.local_address()));
    auto loaded = game::track::Track::load(test_map().string());
    ASSERT_TRUE(loaded) << loaded.error().message;
    s.track = std::make_shared<const game::track::Track>(std::move(*loaded));
    s.run = game::race::RunState::at_start(game->tuning.car_params, *s.track);
    s.this_run.chat_shown = true;
    game->state = GameState::Playing;
    // One frame's work: the update step takes the link's messages (as it
    // does in every state; here without the race's own duties, which need
    // a scene), then the HUD of the race lays out what they left.
    const auto frame = [&] {
        game->state = GameState::Loading;
        step(*game);
        game->state = GameState::Playing;
        client::app::hud_steps::update_hud(*game, ui);
        ui.update(window, 1.0f / 60.0f);
    };

    frame();  // the first tick pings at once
    std::optional<game::wire::SocketAddress> link;
    for (int i = 0; i < 5000 && !link; ++i) {
        if (auto got = peer.recv_bytes(); got && *got) link = (*got)->from;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(link.has_value());

    const common::testing::MemoryWatch watch(std::size_t{64} << 20);
    const std::size_t resident_before = resident_bytes();
    std::size_t resident_most = resident_before;
    ASSERT_TRUE(peer.send_to(SM{SM::Chat{PlayerId{7}, std::string(1'048'560, 'W')}}, *link).has_value());
    const std::size_t letters = ::client::net::CHAT_LINE_LETTERS;
    const std::string last = "#7: " + std::string(letters - 5, static_cast<char>('a' + 999 % 26)) + "\u2026";
    const std::size_t most_drawn = ::client::net::CHAT_LINES_KEPT * (letters + 1);
    std::size_t widest = 0;
    std::size_t line = 0;
    const auto send_line = [&](std::size_t n) {
        return peer
            .send_to(SM{SM::Chat{PlayerId{7}, std::string(1000, static_cast<char>('a' + n % 26))}}, *link)
            .has_value();
    };
    // Twenty lines a frame until all went, then frames until the last is
    // shown or nothing has come for 2,000 of them. A busy machine drops
    // datagrams of such a flood, so the last line goes again every 100
    // quiet frames until it is shown.
    for (int quiet = 0; quiet < 2000; quiet = line < 1000 ? 0 : quiet + 1) {
        for (int burst = 0; burst < 20 && line < 1000; ++burst, ++line) {
            ASSERT_TRUE(send_line(line));
        }
        if (line == 1000 && quiet % 100 == 99) {
            ASSERT_TRUE(send_line(999));
        }
        game->now += 1.0 / 60.0;
        frame();
        ASSERT_LE(game->room_link.room.chat.size(), ::client::net::CHAT_LINES_KEPT);
        widest = std::max(widest, game->hud_records.hud->drawn(ui, "chat").size());
        resident_most = std::max(resident_most, resident_bytes());
        if (!game->room_link.room.chat.empty() && game->room_link.room.chat.back().text == last) break;
        if (line == 1000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(watch.refused());
    EXPECT_LE(watch.peak(), std::size_t{64} << 20);
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer freed memory waits in its quarantine and the
    // shadow of every byte counts as resident, so there the figure measures
    // the sanitizer; the heap's own peak above holds in every build.
    EXPECT_LE(resident_most - resident_before, std::size_t{64} << 20)
        << "resident " << resident_before << " bytes before the flood, " << resident_most << " at most in it";
#endif
    ASSERT_FALSE(game->room_link.room.chat.empty());
    EXPECT_EQ(game->room_link.room.chat.back().text, last) << "the last line, cut to a row";
    for (const auto& kept : game->room_link.room.chat)
        EXPECT_LE(kept.text.chars(), letters) << "a chat line longer than a row shows";
    EXPECT_GT(widest, 0u) << "the chat was on show";
    EXPECT_LE(widest, most_drawn);
    RecordProperty("chat_peak_bytes", std::to_string(watch.peak()));
    RecordProperty("chat_resident_growth_bytes", std::to_string(resident_most - resident_before));
}

TEST_F(RoomJoin, RelayedInputsKeepTheOtherDriversRunsAndAGapIsAskedForAgain) {
    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = make(std::nullopt);
    game->session.emplace();
    session::Session& s = *game->session;
    s.room.net.emplace(*client::net::NetworkClient::connect(*peer.local_address()));
    auto loaded = game::track::Track::load(test_map().string());
    ASSERT_TRUE(loaded) << loaded.error().message;
    s.track = std::make_shared<const game::track::Track>(std::move(*loaded));
    s.room.own_id = 1;
    game::wire::messages::PlayerInfo seven;
    seven.id = PlayerId{7};
    seven.name = "Seven";
    game->room_link.room.players.push_back(seven);

    // Ten inputs, then a chunk thirty ticks past them.
    const std::vector<game::wire::WireInput> ten(10);
    auto c = context();
    game->handle_message(SM{SM::Relay{{{PlayerId{7}, 1, 0, ten}, {PlayerId{7}, 1, 40, ten}}, std::nullopt}},
                         c);
    ASSERT_TRUE(s.room.remotes.contains(7));
    const session::RemotePlayer& remote = s.room.remotes.at(7);
    EXPECT_EQ(remote.name, "Seven");
    ASSERT_TRUE(remote.run);
    EXPECT_EQ(remote.run->id, 1u);
    EXPECT_EQ(remote.run->received_inputs.size(), 10u);

    std::optional<CM::ResendInputs> asked;
    for (int quiet = 0; quiet < 5000 && !asked;) {
        auto got = peer.recv_bytes();
        if (!got || !*got) {
            ++quiet;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        const auto plain = game::wire::unframe_message((*got)->bytes);
        if (!plain) continue;
        const auto sent = game::wire::messages::decode_client_message(*plain);
        if (sent)
            if (const auto* resend = std::get_if<CM::ResendInputs>(&sent->value)) asked = *resend;
    }
    ASSERT_TRUE(asked) << "nothing asked for the missing inputs within 5 s";
    EXPECT_EQ(*asked, (CM::ResendInputs{PlayerId{7}, 1, 10}));
}

TEST_F(RoomMessages, TheRoomStateIsLoggedWithRacesFromOneAndStoredBeforeAnyWelcome) {
    JoinLog log;
    game::wire::messages::RoomState state;
    state.phase = game::wire::messages::RoomPhase::Race;
    state.race = 0;
    state.races = 3;
    state.phase_left_ms = 1500;
    state.note = "last lap";
    handle(SM{SM::RoomState{state}});
    EXPECT_TRUE(log.starting("the room is Race, race 1 of 3, 1500 ms to go: last lap"))
        << "races count from 1";
    ASSERT_TRUE(game->session->room.room_state.has_value());
    game::wire::messages::RoomState kept = state;
    kept.note.clear();
    EXPECT_EQ(game->session->room.room_state->first, kept) << "the note is kept only as it is shown";
    EXPECT_EQ(game->session->room.room_note, "last lap");
    EXPECT_TRUE(game->sound.voice.held.empty()) << "no announcer lines before the welcome names the player";

    game::wire::messages::Standings standings;
    game::wire::messages::StandingRow ada;
    ada.player = PlayerId{7};
    ada.name = "Ada";
    standings.rows.push_back(ada);
    handle(SM{SM::Standings{standings}});
    ASSERT_TRUE(game->hud_records.standings.has_value());
    EXPECT_EQ(*game->hud_records.standings, standings);

    state.phase = game::wire::messages::RoomPhase::WaterBreak;
    state.race = 2;
    state.note.clear();
    handle(SM{SM::RoomState{state}});
    EXPECT_TRUE(log.starting("the room is WaterBreak, race 3 of 3, 1500 ms to go: "));
    EXPECT_EQ(game->session->room.room_state->first.phase, game::wire::messages::RoomPhase::WaterBreak);
}

TEST_F(RoomMessages, FinishesGoToTheChatExceptTheOwnWhichKeepsTheBestVerifiedTime) {
    JoinLog log;
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    handle(SM{SM::PlayerJoined{info(7, "Ada")}});
    using game::race::RaceTime;
    const RaceTime t30 = RaceTime::from_ticks(6000), t29 = RaceTime::from_ticks(5800),
                   t28 = RaceTime::from_ticks(5600);
    struct Case {
        std::uint32_t player;
        RaceTime time;
        bool verified;
        std::optional<RaceTime> best_after;
    };
    // In order: an unverified own time sets nothing, a verified one does, a
    // slower verified one keeps the best, an unverified faster one too, and
    // someone else's finish touches none of it.
    const std::vector<Case> cases{{1, t30, false, std::nullopt}, {1, t29, true, t29}, {1, t30, true, t29},
                                  {1, t28, false, t29},          {7, t28, true, t29}, {7, t30, false, t29}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        handle(SM{SM::Finished{PlayerId{c.player}, 2, c.time, {}, 0, c.verified}});
        EXPECT_EQ(game->session->room.own_best_confirmed, c.best_after) << "case " << i;
    }
    ASSERT_TRUE(game->session->room.own_finish.has_value());
    EXPECT_EQ(game->session->room.own_finish->time, t28) << "the last own finish is kept, verified or not";
    EXPECT_EQ(chat(), (std::vector<std::string>{"Ada joined", "Ada finished in 0:28.0000",
                                                "Ada finished in 0:30.0000 (unverified)"}));
    EXPECT_TRUE(log.starting("Ada finished in 0:28.0000")) << "every finish is logged";
}

TEST_F(RoomMessages, ProgressKeepsOtherCarsUntilAResetAndNeverTheOwn) {
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    using game::wire::messages::ProgressEntry;
    handle(SM{SM::Progress{{ProgressEntry{PlayerId{7}, {1, 10}}, ProgressEntry{PlayerId{1}, {1, 99}},
                            ProgressEntry{PlayerId{8}, {1, 20}}},
                           true}});
    handle(SM{SM::Progress{{ProgressEntry{PlayerId{7}, {2, 5}}}, false}});
    const auto& kept = game->session->room.car_progress;
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(7), (game::wire::messages::CarProgress{2, 5}));
    EXPECT_EQ(kept.at(8), (game::wire::messages::CarProgress{1, 20}))
        << "a car not in the list keeps its entry";
    handle(SM{SM::Progress{{ProgressEntry{PlayerId{9}, {1, 1}}}, true}});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(kept.contains(9));
}

TEST_F(RoomMessages, ARefusedRunIsFlaggedAndToldForEightSeconds) {
    JoinLog log;
    game->now = 4.0;
    handle(SM{SM::RunRejected{3, 812}});
    EXPECT_TRUE(game->session->room.verification_failed);
    EXPECT_EQ(game->session->notices.text, "The server could not check this run, so it won't count.");
    EXPECT_DOUBLE_EQ(game->session->notices.until, 12.0);
    EXPECT_TRUE(log.starting(
        "VERIFICATION FAILED for run 3 at tick 812: the server's re-simulation of this run does not match"));
}

TEST_F(RoomMessages, TheRoomsBoardIsKeptForTheSessionsTrackOnly) {
    JoinLog log;
    using game::race::RaceTime;
    game->session->identity.board_track = "0001";
    const std::vector<game::wire::messages::BoardRow> rows{{"Ada", " de ", RaceTime::from_ticks(6000), true},
                                                           {"Bo", "", RaceTime::from_ticks(6200), false}};
    handle(SM{SM::Board{"0002", rows}});
    EXPECT_FALSE(game->session->board.taken) << "another track's board is dropped";
    EXPECT_EQ(game->account_records.account.flags.of("Ada"), "DE") << "its drivers' flags are still learned";
    handle(SM{SM::Board{"0001", rows}});
    EXPECT_TRUE(game->session->board.taken);
    EXPECT_EQ(game->session->board.rows,
              (std::vector<std::pair<std::string, RaceTime>>{{"Ada", RaceTime::from_ticks(6000)},
                                                             {"Bo", RaceTime::from_ticks(6200)}}));
    EXPECT_TRUE(log.starting("the room's board of track 0001: Ada 0:30.0000, Bo 0:31.0000"));
    handle(SM{SM::Board{"0001", {}}});
    EXPECT_TRUE(game->session->board.rows.empty()) << "an empty board still replaces the last";
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "the room's board of track 0001: "),
              log.lines.end())
        << "an empty board is logged with an empty list";
}

TEST_F(RoomMessages, ATrackChangeKeepsTheLinkAndTheRoomAndLoadsTheNextTrack) {
    JoinLog log;
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    handle(SM{SM::PlayerJoined{info(7, "Ada")}});
    game::wire::messages::RoomState state;
    state.phase = game::wire::messages::RoomPhase::Results;
    handle(SM{SM::RoomState{state}});
    game->sound.voice.held.clear();

    handle(SM{SM::TrackChange{"data/maps/test_loop/map.glb", {}, 200, 90, {"next up"}}});
    EXPECT_TRUE(log.starting("the room moves on to track data/maps/test_loop/map.glb (200 bytes)"));
    ASSERT_TRUE(game->session.has_value());
    ASSERT_TRUE(game->session->room.net.has_value()) << "the connection stays";
    EXPECT_EQ(game->session->room.net->server(), game::wire::SocketAddress::v4({127, 0, 0, 1}, 9));
    EXPECT_EQ(game->state, GameState::Loading);
    ASSERT_TRUE(game->session->room.room_state.has_value());
    EXPECT_EQ(game->session->room.room_state->first.phase, game::wire::messages::RoomPhase::Results);
    EXPECT_EQ(game->room_link.room.own_id, PlayerId{1});
    EXPECT_EQ(chat(), std::vector<std::string>{"Ada joined"});
    EXPECT_EQ(game->room_link.room.notes, client::net::shown_notes({"next up"}));
    ASSERT_EQ(game->sound.voice.held.size(), 1u) << "the next track is announced once it shows";
}

TEST_F(RoomMessages, AKnockedOutDriverWatchesTheOthersAndStepsThroughThemWithTheGearKeys) {
    JoinLog log;
    handle(SM{SM::ConnectAccepted{
        PlayerId{1}, "data/maps/test_loop/map.glb", {}, 100, "Room A", std::nullopt, {}}});
    game::wire::messages::RoomState results;
    results.phase = game::wire::messages::RoomPhase::Results;
    handle(SM{SM::RoomState{results}});
    using Kind = game::wire::messages::DriverStatus::Kind;
    const auto standing = [](Kind own) {
        game::wire::messages::Standings s;
        for (const auto& [id, name, kind] : {std::tuple{7u, "Ada", Kind::Driving}, std::tuple{1u, "Me", own},
                                             std::tuple{8u, "Bo", Kind::In}}) {
            game::wire::messages::StandingRow row;
            row.player = PlayerId{id};
            row.name = name;
            row.status = {kind, 2};
            s.rows.push_back(row);
        }
        return s;
    };
    handle(SM{SM::Standings{standing(Kind::KnockedOut)}});
    client::app::watch_room(client::app::game_records(*game), client::app::Now{game->now});
    EXPECT_EQ(game->session->room.status, std::optional<std::string>("Knocked out in round 2"));
    EXPECT_EQ(game->session->room.watched, std::optional<std::uint64_t>(7));
    EXPECT_TRUE(log.starting("watching the room: Knocked out in round 2"));
    for (const std::uint64_t next : {8, 7}) {
        game->inputs.input.press_action(client::settings::Action::ShiftUp);
        client::app::watch_room(client::app::game_records(*game), client::app::Now{game->now});
        EXPECT_EQ(game->session->room.watched, std::optional<std::uint64_t>(next));
    }
    EXPECT_TRUE(log.starting("watching Bo"));

    // Back in: the status goes; with the room in its results nothing starts.
    handle(SM{SM::Standings{standing(Kind::Driving)}});
    client::app::watch_room(client::app::game_records(*game), client::app::Now{game->now});
    EXPECT_FALSE(game->session->room.status.has_value());
    EXPECT_FALSE(game->session->room.watched.has_value());
    EXPECT_TRUE(log.starting("back in the race: no longer watching"));
    EXPECT_FALSE(game->session->run.has_value());
}

}  // namespace
}  // namespace client::app

namespace client::app {
namespace {

namespace chat_keys = ::kelvane_impl::engine::os_event;

// A folder of the test's own that holds test_loop under data/maps and the
// game's data, the working folder while it lives: a room names its track as
// a path under data/maps, as a real room does.
struct TrackFolder {
    explicit TrackFolder(const std::filesystem::path& work) {
        std::filesystem::create_directories(work / "data/maps/test_loop");
        std::filesystem::copy_file(test_map(), work / "data/maps/test_loop/map.glb");
        client::testing::link_game_data(work);
        std::filesystem::current_path(work);
    }
    ~TrackFolder() { std::filesystem::current_path(before); }
    TrackFolder(const TrackFolder&) = delete;
    TrackFolder& operator=(const TrackFolder&) = delete;

    std::filesystem::path before = std::filesystem::current_path();
};

TEST_F(RoomJoin, AChatLineTypedInARoomReachesTheOtherDriver) {
    using namespace std::chrono_literals;
    // The room names its track as a path under data/maps, as a real room
    // does: the test runs in a folder of its own that holds the track.
    const TrackFolder kept(home.root() / "work");
    // The engine's resources are found from the folder it starts in.
    kelvane_impl::engine::Executor engine = kelvane_impl::engine::Executor::from_params({});
    const auto context = [&] {
        return engine.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                              1.0f / 120.0f);
    };
    client::testing::WindowlessScene windowless;  // the track's scene without a GPU
    client::testing::SiteStandIn site;  // whatever the games ask of the website stays on the loopback
    config.site = site.website().base();
    server::ServerConfig served = server::testing::TestServer::default_config();
    served.map_path = "data/maps/test_loop/map.glb";
    server::testing::TestServer room(served);
    config.server = fmt::format("127.0.0.1:{}", room.port());
    config.no_sound = true;
    auto ada = make(std::nullopt);
    auto bo = make(std::nullopt);
    ada->settings.player_name = "Ada";
    bo->settings.player_name = "Bo";
    // Starting up joins the room given on the command line.
    for (Game* g : {ada.get(), bo.get()}) {
        auto c = context();
        ASSERT_TRUE(g->init(std::nullopt, c).has_value());
        g->frame_records.graphics_ready = true;
    }
    ASSERT_TRUE(ada->session && ada->session->room.net && bo->session && bo->session->room.net);

    // Both games step until `done`; what the test waits on (the app states,
    // the own ids and the chat) must move at least every 20 s.
    const auto step_until = [&](auto done) {
        const auto watched = [&] {
            std::string seen;
            for (const Game* g : {ada.get(), bo.get()})
                seen += fmt::format("{} {} {}|", static_cast<int>(g->state),
                                    g->room_link.room.own_id.has_value(), g->room_link.room.chat.size());
            return seen;
        };
        auto last_move = std::chrono::steady_clock::now();
        std::string seen = watched();
        while (!done()) {
            for (Game* g : {ada.get(), bo.get()}) {
                auto c = context();
                ASSERT_TRUE(g->update(c).has_value());
            }
            if (const std::string now_seen = watched(); now_seen != seen) {
                seen = now_seen;
                last_move = std::chrono::steady_clock::now();
            }
            ASSERT_LT(std::chrono::steady_clock::now() - last_move, 20s) << "the room stalled at " << seen;
            std::this_thread::sleep_for(2ms);
        }
    };
    step_until([&] { return ada->state == GameState::Playing && bo->state == GameState::Playing; });
    ASSERT_TRUE(ada->session && ada->session->room.net) << "the room's track is one the client may load";

    // Ada types the line with the keys, as a player would, and sends it with Enter.
    const auto tap = [&](std::string name, std::string text) {
        for (const bool down : {true, false}) {
            auto c = context();
            const chat_keys::KeyboardInput key{
                .key = chat_keys::KeyCode{name},
                .state = down ? chat_keys::ElementState::Pressed : chat_keys::ElementState::Released,
                .text = down ? text : std::string(),
                .repeat = false};
            const auto handled = ada->on_os_event({chat_keys::Window{key}}, c);
            ASSERT_TRUE(handled.has_value());
        }
    };
    ada->inputs.window.chat_draft = "";
    for (const char ch : std::string("hello")) tap(std::string("Key") + char(std::toupper(ch)), {ch});
    tap("Enter", "\r");
    EXPECT_FALSE(ada->inputs.window.chat_draft.has_value());

    const auto heard = [&] {
        return std::any_of(bo->room_link.room.chat.begin(), bo->room_link.room.chat.end(),
                           [](const auto& line) { return line.text == "Ada: hello"; });
    };
    step_until(heard);
    EXPECT_TRUE(heard()) << "the line reaches Bo under the name the room lists for Ada";
    room.stop();
}

// A scripted run waits for its racing line before it plays. Learning can
// take longer than a room gives a silent driver, so the wait must keep the
// link talking: with the line's loader held 12 s, the room still lists the
// driver when the line comes, and the run starts on it.
TEST_F(RoomJoin, AScenarioWaitingTwelveSecondsForItsLineKeepsItsPlaceInTheRoom) {
    using namespace std::chrono_literals;
    const TrackFolder kept(home.root() / "work");
    kelvane_impl::engine::Executor engine = kelvane_impl::engine::Executor::from_params({});
    const auto context = [&] {
        return engine.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                              1.0f / 120.0f);
    };
    client::testing::WindowlessScene windowless;
    client::testing::SiteStandIn site;
    config.site = site.website().base();
    server::testing::LogCapture server_log;
    // The game hosts the room itself, as `--host-map` does.
    config.host_map = "data/maps/test_loop/map.glb";
    config.no_sound = true;
    ClientConfig hosting = config;
    hosting.host_port = 0;
    server::ServerConfig served = client::app::host::host_config(hosting, *config.host_map);
    served.bind = "127.0.0.1";
    const client::app::host::HostedServer hosted = client::app::host::start(std::move(served));
    client::app::host::bound_port(hosted, std::chrono::seconds(20));
    auto game = make(hosted.control->port);

    std::optional<client::scenario::Scenario> idle = client::scenario::get_scenario("idle");
    ASSERT_TRUE(idle.has_value());
    idle->ticks = 1'000'000'000;  // no verdict while the test steps
    game->scenario.emplace(*idle);
    // The loader waits for the test's word, at most a minute.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> asked{false};
    game->scenario->line_loader = [released, &asked](const std::filesystem::path&, const game::track::Track&,
                                                     const game::sim::car::CarParams&,
                                                     bool) -> std::optional<client::scenario::RacingLine> {
        asked = true;
        released.wait_for(std::chrono::minutes(1));
        return std::nullopt;
    };
    struct Release {
        std::promise<void>& promise;
        bool done = false;
        void now() {
            if (!done) promise.set_value();
            done = true;
        }
        ~Release() { now(); }
    } release_guard{release};

    {
        auto c = context();
        ASSERT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
    }
    const auto step = [&] {
        auto c = context();
        ASSERT_TRUE(game->update(c).has_value());
        std::this_thread::sleep_for(2ms);
    };
    const auto connected_until = std::chrono::steady_clock::now() + 60s;
    while (!asked && std::chrono::steady_clock::now() < connected_until) step();
    ASSERT_TRUE(asked) << "the track never loaded as far as its racing line";
    ASSERT_TRUE(game->room_link.room.own_id.has_value());

    const auto held_until = std::chrono::steady_clock::now() + 12s;
    while (std::chrono::steady_clock::now() < held_until) {
        step();
        ASSERT_NE(game->state, GameState::Playing) << "the run started before its line came";
    }
    release_guard.now();
    const auto playing_until = std::chrono::steady_clock::now() + 60s;
    while (game->state != GameState::Playing && std::chrono::steady_clock::now() < playing_until) step();
    EXPECT_EQ(game->state, GameState::Playing);
    // A few more steps, so that a leave the room had sent would have come.
    for (int i = 0; i < 50; ++i) step();
    EXPECT_FALSE(server_log.has("timed out")) << "the room gave the waiting driver up";
    EXPECT_FALSE(server_log.has("' left ")) << "the room gave the waiting driver up";
    ASSERT_TRUE(game->session && game->session->room.net) << "the link was dropped";
    EXPECT_TRUE(game->room_link.room.own_id.has_value());
    stop(hosted);
}

}  // namespace
}  // namespace client::app

namespace client::app {
namespace {

using server::testing::TestDriver;
using namespace std::chrono_literals;

// A rounds room takes back a driver it still holds past its forty seats
// (one who entered a race there and left), so on velarkin-server --rotation
// a room can hold more drivers than any room seats: the game lists every
// one the room names, shows each driver's chat under that driver's name and
// keeps a muted driver muted.
TEST_F(RoomJoin, ARoundsRoomThatTakesItsDriversBackPastItsSeatsIsListedWhole) {
    JoinLog log;
    // The game clock stands on the grid of the slot's first race for the
    // whole test: every driver seated meanwhile enters that race, and the
    // room holds them after they leave.
    constexpr std::uint64_t DAY = 20000;
    constexpr std::uint64_t SLOT = 60;
    const server::rooms::Circuits circuits{
        {DAY, game::race::circuit::neutral(DAY, game::race::circuit::tiers())}};
    const auto slot = server::rooms::SlotInfo::make(DAY, SLOT, circuits);
    ASSERT_TRUE(slot.has_value() && !slot->plan.empty());
    const std::uint64_t on_grid_s = slot->start_s() + slot->plan.front().grid / 1000 + 1;
    const std::uint64_t anchor_ms = game::race::clock::real_ms() + 3'600'000;
    server::testing::CampaignRoot root;
    server::testing::ServerProcess server(
        {"--rotation", "--port", "0", "--bind", "127.0.0.1", "--clock-start", std::to_string(on_grid_s),
         "--clock-rate", "1", "--clock-anchor", std::to_string(anchor_ms), "--exit-after", "600"},
        root.path() / "server.log", root.path());
    ASSERT_TRUE(server.started());
    const auto port = server.port();
    ASSERT_TRUE(port.has_value()) << server.log();

    // The room's track is asked of a records service on the loopback that
    // keeps the game waiting for it (up to the 30 s the game gives a track's
    // description): the room's messages are what this test reads.
    client::testing::SiteStandIn site;
    site.records().script("GET", "/api/game/track", {{.hang = true}});
    config.site = site.website().base();
    config.records = site.records().base();
    config.server = fmt::format("127.0.0.1:{}", *port);
    config.room = game::race::modes::Mode::Rounds;
    auto game = make(std::nullopt);
    game->settings.muted = {"A7"};
    game->start_connect();
    const client::net::RoomRecords& room = game->room_link.room;

    std::vector<std::unique_ptr<TestDriver>> drivers;  // every connection made, in the order made
    std::map<std::string, TestDriver*> seated;         // each driver's current connection, by name
    // Every connection reads and acknowledges, and so does the game.
    const auto keep_up = [&] {
        for (const auto& d : drivers) d->pump();
        step(*game);
    };
    // Waits for what the test asks of the game while the game's records of
    // the room move; gives up once they have stood still for the stall.
    const auto until = [&](const std::function<bool()>& done) {
        return server::testing::wait_on_progress(
            done,
            [&] {
                return std::pair{room.players.size(), room.chat.empty() ? 0.0 : room.chat.back().at};
            },
            server::testing::NO_PROGRESS, keep_up);
    };
    const auto join = [&](const std::string& name) {
        auto driver = std::make_unique<TestDriver>();
        server::testing::ConnectOptions rounds;
        rounds.mode = game::wire::messages::Mode::Rounds;
        const auto answer = driver->connect(*port, name, rounds);
        ASSERT_TRUE(answer && std::holds_alternative<SM::ConnectAccepted>(answer->value)) << name;
        seated[name] = driver.get();
        drivers.push_back(std::move(driver));
        keep_up();
    };
    ASSERT_TRUE(until([&] { return room.own_id.has_value(); }))
        << "the game joins the rounds room" << server.log();

    // The game and 39 drivers fill the room's forty seats; the 39 leave and
    // 39 others take their seats; then the first 39 come back.
    constexpr int SEATS_LEFT = 39;
    for (int i = 1; i <= SEATS_LEFT; ++i) join(fmt::format("A{}", i));
    ASSERT_TRUE(until([&] { return room.players.size() == 1 + SEATS_LEFT; }))
        << "the room is full" << server.log();
    for (int i = 1; i <= SEATS_LEFT; ++i) {
        TestDriver* leaving = seated.at(fmt::format("A{}", i));
        leaving->send(CM{CM::Leave{}});
        seated.erase(fmt::format("A{}", i));
    }
    ASSERT_TRUE(until([&] { return room.players.size() == 1; }))
        << "the room is left to the game" << server.log();
    for (int i = 1; i <= SEATS_LEFT; ++i) join(fmt::format("B{}", i));
    for (int i = 1; i <= SEATS_LEFT; ++i) join(fmt::format("A{}", i));
    const std::size_t members = 1 + 2 * SEATS_LEFT;
    ASSERT_TRUE(until([&] { return room.players.size() == members; }))
        << "every member is listed" << server.log();
    ASSERT_GT(members, std::size_t{64});

    // Every member is named by the name it gave, never "#id".
    for (const auto& [name, driver] : seated) {
        ASSERT_TRUE(driver->id.has_value()) << name;
        const auto* listed = room.player(*driver->id);
        ASSERT_NE(listed, nullptr) << name << " is not listed";
        EXPECT_EQ(listed->name, name);
        EXPECT_EQ(room.shown_name(*driver->id), name);
    }

    // The muted driver speaks first; the last words come once it was heard.
    for (const char* name : {"A7", "A1", "B39", "A39"})
        seated.at(name)->send_reliable(CM{CM::Chat{fmt::format("I am {}", name)}});
    const auto said = [&](const std::string& line) {
        for (const auto& l : room.chat)
            if (l.text.text() == line) return true;
        return false;
    };
    ASSERT_TRUE(until([&] { return said("A39: I am A39"); })) << "the last words come" << server.log();
    for (const char* name : {"A1", "B39"}) EXPECT_TRUE(said(fmt::format("{0}: I am {0}", name))) << name;
    for (const auto& line : room.chat) {
        EXPECT_EQ(line.text.text().find("I am A7"), std::string::npos) << "the muted driver was heard";
        EXPECT_FALSE(line.text.text().starts_with("#")) << line.text.text();
    }
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait(), 0) << server.log();
}

}  // namespace
}  // namespace client::app
