// Joining a room: host mode's server on the loopback answers the client's
// handshake, and the room's messages land in the client's records.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/start/host_mode.hpp"
#include "client/session/spectate/watching.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/track/track.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace velarkin_client {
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
        game->graphics_ready = true;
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

    // A room server as host mode starts it, on the loopback and a free port.
    host::HostedServer host() {
        ClientConfig hosting = config;
        hosting.host_port = 0;
        server::ServerConfig s = host::host_config(hosting, test_map());
        s.bind = "127.0.0.1";
        auto hosted = host::start(std::move(s));
        host::bound_port(hosted, std::chrono::seconds(20));
        return hosted;
    }
    static void stop(const host::HostedServer& hosted) {
        hosted.control->stop = true;
        for (int i = 0; i < 20'000 && !hosted.finished->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(hosted.finished->load()) << "the server did not stop within 20 s";
    }

    testing::ScopedHome home;
    ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

TEST_F(RoomJoin, HostedServerAnswersTheHandshakeAndLoadingBegins) {
    JoinLog log;
    // The client hosts this map itself, so the room's track is one it may load.
    config.host_map = test_map();
    const host::HostedServer hosted = host();
    const std::uint16_t port = hosted.control->port;
    auto game = make(port);
    ASSERT_EQ(game->state, GameState::Handshaking);
    game->start_connect();
    ASSERT_TRUE(game->session && game->session->net);
    EXPECT_EQ(log.starting("connecting to "), fmt::format("connecting to 127.0.0.1:{} as 'Driver'", port));

    // The answer comes within a few steps; every wait is bounded.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (game->state == GameState::Handshaking && std::chrono::steady_clock::now() < until) {
        step(*game);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(game->state, GameState::Loading);
    ASSERT_TRUE(game->net_room.own_id.has_value());
    EXPECT_EQ(game->net_room.server_name, "Local host");
    const auto connected = log.starting("connected as ");
    ASSERT_TRUE(connected.has_value());
    // The server names its track by the map path it was given.
    EXPECT_TRUE(connected->starts_with(fmt::format("connected as {} on 'Local host', track {} (",
                                                   *game->net_room.own_id, test_map().string())))
        << *connected;
    EXPECT_TRUE(connected->ends_with(" bytes)")) << *connected;
    stop(hosted);
}

TEST_F(RoomJoin, VersionTextIsTheBuildsWithTheProtocol) {
    auto game = make(27030);
    const auto connect = std::get<CM::Connect>(game->connect_message().value);
    EXPECT_TRUE(std::regex_match(connect.version, std::regex("^[0-9a-f]{12} protocol 10$")))
        << connect.version;
    EXPECT_EQ(connect.name, "Driver");
    EXPECT_EQ(connect.car, "gt_v10");
    EXPECT_TRUE(connect.ticket.empty());
    config.claim_name = "Claimed";
    EXPECT_EQ(std::get<CM::Connect>(make(27030)->connect_message().value).name, "Claimed");
}

TEST_F(RoomJoin, AnOlderVersionIsRefusedWithTheNewVersionText) {
    const host::HostedServer hosted = host();
    auto game = make(hosted.control->port);
    game->start_connect();
    auto old = game->connect_message();
    std::get<CM::Connect>(old.value).version = "000000000000 protocol 9";
    // The server's answer to the old version comes before the game's own
    // Connect is repeated: the link is read here, not by the update.
    game->session->net.emplace(*net::NetworkClient::connect(game->session->net->server()));
    game->session->net->send(old);
    std::optional<SM> answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer && std::chrono::steady_clock::now() < until) {
        for (auto& m : game->session->net->receive_all())
            if (std::holds_alternative<SM::ConnectRejected>(m.value)) answer = std::move(m);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(std::get<SM::ConnectRejected>(answer->value).reason.starts_with("version mismatch"));
    auto c = context();
    game->handle_message(std::move(*answer), c);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session.has_value());
    EXPECT_EQ(game->menu_notice,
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
            (void)host::host_map_path(map);
            ADD_FAILURE() << map << " was taken";
        } catch (const common::PanicCaught& caught) {
            EXPECT_EQ(std::string(caught.what()), said);
        }
    }
    // An absolute map below the working folder is served by its relative path.
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(test_map().parent_path().parent_path());
    EXPECT_EQ(host::host_map_path(test_map()), std::filesystem::path("test_loop/map.glb"));
    std::filesystem::current_path(cwd);
    ClientConfig c;
    c.net_sim = "lan";
    const auto s = host::host_config(c, "m.glb");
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
        game->session->net.emplace(
            *net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9)));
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
        for (const auto& line : game->net_room.chat) out.push_back(line.text);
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
    EXPECT_EQ(game->net_room.own_id, PlayerId{1}) << "a second answer changes nothing";
    EXPECT_EQ(game->net_room.server_name, "Room A");

    game::wire::style::CarStyle red = game->settings.car_style();
    red.paint_angle_degrees = 45;
    handle(SM{SM::CarStyleChanged{PlayerId{7}, red}});  // before the player is listed: waits
    handle(SM{SM::PlayerJoined{info(7, "Ada", "zz")}});
    EXPECT_EQ(game->net_room.player(PlayerId{7})->style.paint_angle_degrees, 45u)
        << "the waiting look is applied on joining";
    EXPECT_TRUE(game->net_room.car_styles.empty());
    handle(SM{SM::PlayerJoined{info(8, "Bo", "DE")}});
    handle(SM{SM::PlayerJoined{info(7, "Ada", "zz")}});  // listed again: replaced, still a line
    ASSERT_EQ(game->net_room.players.size(), 2u);
    handle(SM{SM::CarStyleChanged{PlayerId{7}, red}});
    EXPECT_EQ(game->net_room.player(PlayerId{7})->style.paint_angle_degrees, 45u)
        << "a listed player is repainted";

    game->settings.muted = {"Bo"};
    handle(SM{SM::Chat{PlayerId{8}, "muted"}});
    handle(SM{SM::Chat{PlayerId{7}, "hi"}});
    handle(SM{SM::Chat{PlayerId{42}, "who"}});
    handle(SM{SM::Chat{PlayerId{::client::net::SERVER_SENDER}, "server restarts soon"}});
    EXPECT_EQ(game->net_room.notice, "server restarts soon");
    EXPECT_EQ(game->net_room.notice_until, game->now + 6.0);
    handle(SM{SM::PlayerLeft{PlayerId{8}}});
    handle(SM{SM::PlayerLeft{PlayerId{99}}});
    const std::string de = "\U0001F1E9\U0001F1EA Bo";
    EXPECT_EQ(chat(), (std::vector<std::string>{"Ada joined", de + " joined", "Ada joined", "Ada: hi",
                                                "#42: who", "server restarts soon", de + " left"}));
    ASSERT_EQ(game->net_room.players.size(), 1u);
}

TEST_F(RoomMessages, RoomNumbersOnlyRise) {
    handle(SM{SM::RoomChanged{3}});
    EXPECT_EQ(game->net_room.room_number, 3u);
    handle(SM{SM::RosterEntry{2, info(5, "Old")}});
    EXPECT_TRUE(game->net_room.players.empty()) << "a member of an older room is stale";
    handle(SM{SM::RosterEntry{4, info(5, "New")}});
    EXPECT_EQ(game->net_room.room_number, 4u);
    EXPECT_EQ(game->net_room.player_rooms.at(PlayerId{5}), 4u);
    handle(SM{SM::RoomChanged{1}});
    EXPECT_EQ(game->net_room.room_number, 4u);
    EXPECT_TRUE(chat().empty()) << "members are listed without a line";
}

TEST_F(RoomMessages, RejectionsSayWhy) {
    struct Case {
        std::string reason;
        bool bundled;
        std::string notice;
    };
    const std::filesystem::path cwd = std::filesystem::current_path();
    const std::filesystem::path folder = home.root() / "work";
    std::filesystem::create_directories(folder);
    client::testing::link_game_data(folder);
    std::filesystem::current_path(folder);
    for (const Case& c : std::vector<Case>{
             {"version mismatch: 1 vs 2", false,
              "The online rooms run a newer version of the game. Download the latest version."},
             {"version mismatch: 1 vs 2", true, "A new version is out. Restart Steam to update."},
             {"room full; version mismatch", false, "Couldn't join the room: room full; version mismatch"},
         }) {
        if (c.bundled) std::filesystem::create_directory("bundled");
        SetUp();
        handle(SM{SM::ConnectRejected{c.reason}});
        EXPECT_EQ(game->menu_notice, c.notice);
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_FALSE(game->session.has_value());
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

    game->session.reset();
    handle(SM{SM::ConnectAccepted{PlayerId{1}, "t", {}, 1, "R", std::nullopt, {}}});
    EXPECT_FALSE(game->net_room.own_id.has_value()) << "without a session every message is dropped";
}

}  // namespace
}  // namespace velarkin_client

namespace velarkin_client {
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
        game->car_params.brakes = game::sim::car::CarParams{}.brakes;  // anything but stock
        ASSERT_FALSE(game->car_params == game->stock_params);
        EXPECT_EQ(game->server_text(), c.text);
        game->start_connect();
        EXPECT_EQ(log.starting("asking the website for a sign-in ticket").has_value(), c.asks_ticket)
            << c.text;
        EXPECT_EQ(!(game->car_params == game->stock_params), c.keeps_tuning) << c.text;
        EXPECT_EQ(
            log.starting("joining a remote server: the tuned car is set aside for the stock one").has_value(),
            !c.keeps_tuning)
            << c.text;
        EXPECT_EQ(game->state, GameState::Handshaking) << c.text;
        // A join that needs a ticket waits for it with no link open yet.
        EXPECT_EQ(game->account.ticket_call.has_value(), c.asks_ticket) << c.text;
        if (c.asks_ticket) {
            EXPECT_FALSE(game->session.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(game->session && game->session->net) << c.text;
        EXPECT_EQ(game->session->net->server().to_string(), c.text);
    }
}

TEST_F(RoomJoin, AnUnresolvableServerGoesBackToTheMenu) {
    config.server = "::1";  // colons: taken as it stands, and no port
    auto game = make(std::nullopt);
    EXPECT_EQ(game->server_text(), "::1");
    game->start_connect();
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session.has_value());
    EXPECT_TRUE(game->menu_notice.starts_with("Cannot look up ::1: ")) << game->menu_notice;
}

}  // namespace
}  // namespace velarkin_client

namespace velarkin_client {
namespace {

TEST_F(RoomJoin, EveryUpdateTicksTheLinkThenHandsOnWhatCameInOrder) {
    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = make(std::nullopt);
    game->session.emplace();
    game->session->net.emplace(*net::NetworkClient::connect(*peer.local_address()));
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
    for (int i = 0; i < 5000 && game->net_room.chat.size() < 3; ++i) {
        step(*game);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(game->net_room.chat.size(), 3u);
    EXPECT_EQ(game->net_room.chat[0].text, "First joined");
    EXPECT_EQ(game->net_room.chat[1].text, "Second joined");
    EXPECT_EQ(game->net_room.chat[2].text, "Third joined");
}

TEST_F(RoomJoin, RelayedInputsKeepTheOtherDriversRunsAndAGapIsAskedForAgain) {
    game::wire::NetworkSocket peer = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = make(std::nullopt);
    game->session.emplace();
    session::Session& s = *game->session;
    s.net.emplace(*net::NetworkClient::connect(*peer.local_address()));
    auto loaded = game::track::Track::load(test_map().string());
    ASSERT_TRUE(loaded) << loaded.error().message;
    s.track = std::make_shared<const game::track::Track>(std::move(*loaded));
    s.own_id = 1;
    game::wire::messages::PlayerInfo seven;
    seven.id = PlayerId{7};
    seven.name = "Seven";
    game->net_room.players.push_back(seven);

    // Ten inputs, then a chunk thirty ticks past them.
    const std::vector<game::wire::WireInput> ten(10);
    auto c = context();
    game->handle_message(SM{SM::Relay{{{PlayerId{7}, 1, 0, ten}, {PlayerId{7}, 1, 40, ten}}, std::nullopt}},
                         c);
    ASSERT_TRUE(s.remotes.contains(7));
    const session::RemotePlayer& remote = s.remotes.at(7);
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
    ASSERT_TRUE(game->session->room_state.has_value());
    EXPECT_EQ(game->session->room_state->first, state);
    EXPECT_TRUE(game->voice.held.empty()) << "no announcer lines before the welcome names the player";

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
    EXPECT_EQ(game->session->room_state->first.phase, game::wire::messages::RoomPhase::WaterBreak);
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
        EXPECT_EQ(game->session->own_best_confirmed, c.best_after) << "case " << i;
    }
    ASSERT_TRUE(game->session->own_finish.has_value());
    EXPECT_EQ(game->session->own_finish->time, t28) << "the last own finish is kept, verified or not";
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
    const auto& kept = game->session->car_progress;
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
    EXPECT_TRUE(game->session->verification_failed);
    EXPECT_EQ(game->session->notice, "The server could not check this run, so it won't count.");
    EXPECT_DOUBLE_EQ(game->session->notice_until, 12.0);
    EXPECT_TRUE(log.starting(
        "VERIFICATION FAILED for run 3 at tick 812: the server's re-simulation of this run does not match"));
}

TEST_F(RoomMessages, TheRoomsBoardIsKeptForTheSessionsTrackOnly) {
    JoinLog log;
    using game::race::RaceTime;
    game->session->board_track = "0001";
    const std::vector<game::wire::messages::BoardRow> rows{{"Ada", " de ", RaceTime::from_ticks(6000), true},
                                                           {"Bo", "", RaceTime::from_ticks(6200), false}};
    handle(SM{SM::Board{"0002", rows}});
    EXPECT_FALSE(game->session->board_taken) << "another track's board is dropped";
    EXPECT_EQ(game->account.flags.of("Ada"), "DE") << "its drivers' flags are still learned";
    handle(SM{SM::Board{"0001", rows}});
    EXPECT_TRUE(game->session->board_taken);
    EXPECT_EQ(game->session->board_rows,
              (std::vector<std::pair<std::string, RaceTime>>{{"Ada", RaceTime::from_ticks(6000)},
                                                             {"Bo", RaceTime::from_ticks(6200)}}));
    EXPECT_TRUE(log.starting("the room's board of track 0001: Ada 0:30.0000, Bo 0:31.0000"));
    handle(SM{SM::Board{"0001", {}}});
    EXPECT_TRUE(game->session->board_rows.empty()) << "an empty board still replaces the last";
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
    game->voice.held.clear();

    handle(SM{SM::TrackChange{"data/maps/test_loop/map.glb", {}, 200, 90, {"next up"}}});
    EXPECT_TRUE(log.starting("the room moves on to track data/maps/test_loop/map.glb (200 bytes)"));
    ASSERT_TRUE(game->session.has_value());
    ASSERT_TRUE(game->session->net.has_value()) << "the connection stays";
    EXPECT_EQ(game->session->net->server(), game::wire::SocketAddress::v4({127, 0, 0, 1}, 9));
    EXPECT_EQ(game->state, GameState::Loading);
    ASSERT_TRUE(game->session->room_state.has_value());
    EXPECT_EQ(game->session->room_state->first.phase, game::wire::messages::RoomPhase::Results);
    EXPECT_EQ(game->net_room.own_id, PlayerId{1});
    EXPECT_EQ(chat(), std::vector<std::string>{"Ada joined"});
    EXPECT_EQ(game->net_room.notes, std::vector<std::string>{"next up"});
    ASSERT_EQ(game->voice.held.size(), 1u) << "the next track is announced once it shows";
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
    client::session::spectate::watch_room(*game);
    EXPECT_EQ(game->session->status, std::optional<std::string>("Knocked out in round 2"));
    EXPECT_EQ(game->session->watched, std::optional<std::uint64_t>(7));
    EXPECT_TRUE(log.starting("watching the room: Knocked out in round 2"));
    for (const std::uint64_t next : {8, 7}) {
        game->input.press_action(client::settings::Action::ShiftUp);
        client::session::spectate::watch_room(*game);
        EXPECT_EQ(game->session->watched, std::optional<std::uint64_t>(next));
    }
    EXPECT_TRUE(log.starting("watching Bo"));

    // Back in: the status goes; with the room in its results nothing starts.
    handle(SM{SM::Standings{standing(Kind::Driving)}});
    client::session::spectate::watch_room(*game);
    EXPECT_FALSE(game->session->status.has_value());
    EXPECT_FALSE(game->session->watched.has_value());
    EXPECT_TRUE(log.starting("back in the race: no longer watching"));
    EXPECT_FALSE(game->session->run.has_value());
}

}  // namespace
}  // namespace velarkin_client
