// The race session on the windowless executor: solo practice on test_loop
// from its start to leaving, the ghost choices of a solo start, a track not
// on disk, the countdown by clock rate, the car look and marker colours, and
// maps from strangers refused without stopping the game.

#include <stdexcept>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/tests/support/game_data.hpp"
#include "client/app/game.hpp"
#include "client/session/session.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/hostile_maps.hpp"
#include "game/track/sha256.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace velarkin_client {
namespace {

namespace fs = std::filesystem;
using testing::ScopedHome;

class SessionLog {
public:
    SessionLog() { common::log::set_test_sink(&SessionLog::keep, this); }
    ~SessionLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> lines;

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<SessionLog*>(user)->lines.emplace_back(message);
    }
};

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A game with its scene, run from a working folder of the test's own that
// holds test_loop under data/maps/, on the stand-in scene build.
class SessionFlow : public ::testing::Test {
protected:
    SessionFlow() : before_(fs::current_path()), maps_before_(session::campaign_maps()) {
        work_ = home_.root() / "work";
        write_file(work_ / "data/maps/test_loop/map.glb",
                   read_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb"));
        client::testing::link_game_data(work_);
        fs::current_path(work_);
        session::campaign_maps() = {{"0001", "test_loop", "Test Loop"}, {"0002", "elsewhere", "Elsewhere"}};
        session::account_calls() = {};
        config.no_update = true;
        config.no_sound = true;
    }
    ~SessionFlow() override {
        fs::current_path(before_);
        session::campaign_maps() = maps_before_;
        session::account_calls() = {};
    }

    std::unique_ptr<Game> make() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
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

    // Steps until play begins or leaves the loading state, at most 50 steps.
    void load(Game& game) {
        for (int i = 0; i < 50 && game.state == GameState::Loading; ++i) {
            game.loading_frames = 2;
            step(game);
        }
    }

    kelvane_impl::scene::Scene& scene(Game& game) { return executor.engine().scenes[*game.scene]; }

    ScopedHome home_;
    fs::path work_;
    ClientConfig config;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;

private:
    fs::path before_;
    std::vector<session::CampaignMap> maps_before_;
};

TEST(SessionRecord, MadeEmpty) {
    const session::Session s;
    EXPECT_FALSE(s.net.has_value());
    EXPECT_EQ(s.ghost_source, 3);
    EXPECT_EQ(s.race_against_medal, 5);
    EXPECT_EQ(s.split_sign, 2);
    EXPECT_EQ(s.track_hash, (std::array<std::uint8_t, 32>{}));
    EXPECT_FLOAT_EQ(s.connect_resend_in, 0.25f);
    EXPECT_FALSE(s.track);
}

TEST(SessionRecord, WaitingOnFinishOnlyForThatStatus) {
    session::Session s;
    EXPECT_FALSE(s.waiting_on_finish());
    for (const auto& [text, waiting] :
         std::vector<std::pair<std::string, bool>>{{"Waiting for the others to finish", true},
                                                   {"Waiting for the others to finish!", false},
                                                   {"Waiting for the others", false},
                                                   {"", false}}) {
        s.status = text;
        EXPECT_EQ(s.waiting_on_finish(), waiting) << text;
    }
}

TEST(SessionRecord, MarkerColourByRoomId) {
    for (const auto& [id, color] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0, 0xFFE56B39u}, {1, 0xFF39E59Du}, {4294967295u, 0xFF3939E5u}})
        EXPECT_EQ(session::marker_color(id), color) << id;
}

TEST_F(SessionFlow, SoloOnTestLoopFromLoadToLeave) {
    SessionLog log;
    auto game = make();
    const std::uint32_t nodes_before = scene(*game).graph.node_count();
    auto c = context();
    game->start_solo(c, 0);
    ASSERT_EQ(game->state, GameState::Loading);
    ASSERT_TRUE(game->session);
    EXPECT_EQ(game->session->server_name, "Solo");
    EXPECT_EQ(game->session->track_path, "data/maps/test_loop/map.glb");
    EXPECT_EQ(game->session->track_title, "Test Loop");
    EXPECT_EQ(game->session->board_track, "0001");
    EXPECT_TRUE(game->session->pending_model);
    EXPECT_EQ(game->session->track_hash, (std::array<std::uint8_t, 32>{})) << "no hash before the load";
    EXPECT_TRUE(log.has("solo practice on 0001 Test Loop"));

    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    const session::Session& s = *game->session;
    EXPECT_FALSE(s.pending_model);
    ASSERT_TRUE(s.track);
    EXPECT_EQ(s.track->name, "test_loop");
    EXPECT_EQ(s.track_hash, s.track->drive_hash);
    EXPECT_EQ(s.track->file_hash, game::track::sha256(read_file("data/maps/test_loop/map.glb")));
    EXPECT_EQ(stand_in.built, std::vector<std::string>{"data/maps/test_loop/map.glb"});
    ASSERT_TRUE(s.run);
    EXPECT_EQ(s.run_number, 1u);
    EXPECT_TRUE(s.counting_down);
    EXPECT_NEAR(s.countdown_until - game->now, 1.8, 1e-9);
    EXPECT_FALSE(s.ghost) << "nothing to race yet";
    EXPECT_TRUE(log.has("playing on 'test_loop'"));
    EXPECT_TRUE(log.has("run 1 from the start"));
    ASSERT_TRUE(s.car_nodes);
    EXPECT_EQ(scene(*game).graph[s.car_nodes->root].base().name().text(), "local_car");
    EXPECT_TRUE(scene(*game).graph[s.car_nodes->root].base().visibility());
    EXPECT_EQ(s.car_nodes->appearance.color, 0xFFE56B39u) << "no room id: the colour of id 0";
    ASSERT_TRUE(s.car_look);
    EXPECT_EQ(s.car_look->probes, s.map_nodes->probes);
    EXPECT_FALSE(game->left_track);

    game->leave(executor.engine().scenes);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session);
    EXPECT_TRUE(game->left_track);
    const auto& options = scene(*game).rendering_options.get();
    EXPECT_EQ(scene(*game).graph.node_count(), nodes_before);
    EXPECT_EQ(options.fog_density, 0.0f);
    EXPECT_EQ(options.dof_strength, 0.0f);
    EXPECT_EQ(options.clear_color, kelvane_core::color::Color::opaque(0, 0, 0));
}

TEST_F(SessionFlow, GhostChoiceOfASoloStart) {
    struct Case {
        std::string race_against;
        std::optional<std::uint64_t> place;
        std::uint8_t medal;
        bool signed_in;
        std::uint8_t want_medal;
        bool want_always;
        std::size_t record_asks;
        std::vector<std::string> gets;
    };
    const std::vector<Case> cases = {
        {"Gold", std::nullopt, 5, false, 5, false, 1, {}},
        {"gold", std::nullopt, 5, false, 3, false, 0, {}},
        {"author", std::nullopt, 5, false, 4, false, 0, {}},
        {"own", std::nullopt, 5, false, 5, false, 1, {}},
        {"gold", 7, 5, false, 5, true, 0, {}},
        {"gold", 7, 5, true, 5, true, 0, {"/api/game/ghost?track=0001&place=7"}},
        {"own", std::nullopt, 2, false, 2, true, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.race_against + (k.place ? " place" : "") + " medal " + std::to_string(k.medal));
        session::account_calls() = {};
        auto game = make();
        game->settings.race_against = k.race_against;
        if (k.signed_in) game->account.token = "token";
        game->solo_ghost_place = k.place;
        game->solo_ghost_medal = k.medal;
        auto c = context();
        game->start_solo(c, 0);
        ASSERT_TRUE(game->session);
        EXPECT_EQ(game->session->race_against_medal, k.want_medal);
        EXPECT_EQ(game->session->ghost_always, k.want_always);
        EXPECT_EQ(game->session->race_against, k.race_against);
        EXPECT_EQ(session::account_calls().record_ghosts.size(), k.record_asks);
        EXPECT_EQ(session::account_calls().gets, k.gets);
        EXPECT_FALSE(game->solo_ghost_place) << "taken";
        EXPECT_EQ(game->solo_ghost_medal, 5) << "taken";
    }
}

TEST_F(SessionFlow, MissingTrackIsDownloadedFirst) {
    SessionLog log;
    files.missing = {"data/maps/elsewhere/map.glb"};
    auto game = make();
    game->solo_ghost_place = 3;
    game->solo_ghost_medal = 4;
    auto c = context();
    game->start_solo(c, 1);
    EXPECT_EQ(game->state, GameState::Loading);
    EXPECT_FALSE(game->session) << "no session until the track lands";
    ASSERT_EQ(files.fetched.size(), 1u);
    EXPECT_EQ(files.fetched[0].id, "0002");
    EXPECT_EQ(files.fetched[0].path, "data/maps/elsewhere/map.glb");
    EXPECT_EQ(game->solo_after_fetch, 1u);
    EXPECT_EQ(game->solo_ghost_place, 3u);
    EXPECT_EQ(game->solo_ghost_medal, 4);
    EXPECT_TRUE(log.has("track 0002 is not here yet: downloading it"));
}

TEST_F(SessionFlow, SoloCountdownFollowsTheClockRate) {
    auto game = make();
    // The process keeps the clock it was started with; the rate is read from
    // the options it was made from.
    game->config.clock_rate = 2;
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_NEAR(game->session->countdown_until - game->now, 0.9, 1e-9);
}

TEST_F(SessionFlow, CarLookFromTheTracksSun) {
    stand_in.sun_color = kelvane_core::color::Color::opaque(255, 255, 255);
    stand_in.sun_intensity = 2.0f;
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    ASSERT_TRUE(game->session && game->session->car_look);
    const session::CarLook& look = *game->session->car_look;
    for (float channel : look.sun_color) EXPECT_FLOAT_EQ(channel, 2.0f);
    EXPECT_FLOAT_EQ(look.sun_direction[1], 1.0f) << "an unturned sun points up";
    game->leave(executor.engine().scenes);

    stand_in.sun_color = kelvane_core::color::Color::opaque(0, 0, 0);
    game->start_solo(c, 0);
    load(*game);
    for (float channel : game->session->car_look->sun_color) EXPECT_FLOAT_EQ(channel, 0.0f);
}

TEST_F(SessionFlow, SunThatIsNoLightStops) {
    stand_in.sun_is_light = false;
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    common::PanicCatcher catcher;
    try {
        load(*game);
        ADD_FAILURE() << "a sun without a light was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_EQ(std::string(caught.what()), "the track's sun 'Sun' is not a directional light");
    }
}

TEST_F(SessionFlow, MapsFromStrangersLeaveWithANotice) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> maps;
    auto loop = read_file("data/maps/test_loop/map.glb");
    maps.emplace_back("truncated", std::vector<std::uint8_t>(loop.begin(), loop.begin() + loop.size() / 2));
    maps.emplace_back("empty", std::vector<std::uint8_t>{});
    for (auto& hostile : game::tests::hostile_maps()) maps.emplace_back(hostile.what, hostile.bytes);
    for (const auto& [what, bytes] : maps) {
        SCOPED_TRACE(what);
        write_file("data/maps/elsewhere/map.glb", bytes);
        auto game = make();
        const std::uint32_t nodes_before = scene(*game).graph.node_count();
        auto c = context();
        game->start_solo(c, 1);
        load(*game);
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_FALSE(game->session);
        EXPECT_EQ(game->menu_notice, "Couldn't load the track data/maps/elsewhere/map.glb.");
        EXPECT_EQ(scene(*game).graph.node_count(), nodes_before);
    }
}

TEST_F(SessionFlow, ModelThatFailedToLoadLeavesWithANotice) {
    stand_in.model_fails = true;
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(game->menu_notice, "Couldn't load the track data/maps/test_loop/map.glb.");
}

}  // namespace
}  // namespace velarkin_client

namespace velarkin_client {
namespace {

game::track::DriveHash drive_hash_of(const fs::path& path) {
    const auto bytes = read_file(path);
    auto gathered = game::track::Track::gather(bytes, path.parent_path().filename().string(), path.string());
    EXPECT_TRUE(gathered.has_value());
    return gathered ? game::track::DriveHasher::of(*gathered) : game::track::DriveHash{};
}

class RoomTrack : public SessionFlow {
protected:
    RoomTrack() {
        write_file("data/maps/campaign/0001/map.glb", read_file("data/maps/test_loop/map.glb"));
        session::campaign_maps() = {{"0001", "campaign/0001", "Test Loop"}};
    }

    // A game in a room's fresh session, as the room link leaves it.
    std::unique_ptr<Game> in_room() {
        auto game = make();
        // A link to the loopback's discard port: nothing answers, nothing is needed.
        auto link = net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9));
        if (!link) throw std::runtime_error(link.error().message);
        link->last_datagram_at = std::chrono::steady_clock::now();
        game->session = session::Session(std::move(*link));
        game->state = GameState::Handshaking;
        return game;
    }

    void enter(Game& game, const std::string& path, const game::track::DriveHash& hash) {
        game.enter_room_track(executor.engine().resource_manager, path, hash, false);
    }
};

TEST_F(RoomTrack, TestLoopLoadsAndPlays) {
    SessionLog log;
    auto game = in_room();
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    EXPECT_EQ(game->state, GameState::Loading);
    EXPECT_EQ(game->session->track_title, "test_loop");
    EXPECT_FALSE(game->session->board_track);
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_TRUE(log.has("playing on 'test_loop'"));
    EXPECT_TRUE(log.has("run 1 from the start"));
    EXPECT_FALSE(game->session->ghost) << "a room's run races no ghost";
    EXPECT_FALSE(game->session->counting_down) << "no room state: no countdown";
}

TEST_F(RoomTrack, FreeDriveRoomCountsDownLonger) {
    auto game = in_room();
    game::wire::messages::RoomState state;
    state.phase = game::wire::messages::RoomPhase::FreeDrive;
    game->session->room_state = {state, 0};
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_TRUE(game->session->room_countdown);
    EXPECT_NEAR(game->session->countdown_until - game->now, 2.8, 1e-9);

    auto racing = in_room();
    state.phase = game::wire::messages::RoomPhase::Race;
    racing->session->room_state = {state, 0};
    enter(*racing, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*racing);
    ASSERT_EQ(racing->state, GameState::Playing);
    EXPECT_FALSE(racing->session->counting_down);
}

TEST_F(RoomTrack, CarBuiltHiddenWhileWatching) {
    auto game = in_room();
    game->session->status = "Race in progress";
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_TRUE(game->session && game->session->car_nodes);
    EXPECT_FALSE(scene(*game).graph[game->session->car_nodes->root].base().visibility());
}

TEST_F(RoomTrack, PathsOutsideTheMapsAreRefused) {
    for (const std::string path :
         {"/etc/passwd", "../x/map.glb", "data/maps/../../x.glb", "data/mapsx/a/map.glb",
          "data/maps//map.glb", "data/maps/./a/map.glb", "data/maps/a/"}) {
        SCOPED_TRACE(path);
        SessionLog log;
        auto game = in_room();
        enter(*game, path, {});
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_FALSE(game->session);
        EXPECT_EQ(game->menu_notice, "The room asked for a track this game will not open.");
        EXPECT_TRUE(log.has(
            fmt::format("the room's track path {} is refused: a room track lies under data/maps", path)));
    }
}

TEST_F(RoomTrack, AnotherBuildOfTestLoopLeaves) {
    auto game = in_room();
    game::track::DriveHash other = drive_hash_of("data/maps/test_loop/map.glb");
    other[0] ^= 1;
    enter(*game, "data/maps/test_loop/map.glb", other);
    load(*game);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session);
    EXPECT_EQ(game->menu_notice, "Couldn't load the track data/maps/test_loop/map.glb.");
}

TEST_F(RoomTrack, CampaignBuildFetchedOnceThenGivenUp) {
    game::track::DriveHash other = drive_hash_of("data/maps/campaign/0001/map.glb");
    other[5] ^= 0x40;
    auto game = in_room();
    enter(*game, "data/maps/campaign/0001/map.glb", other);
    EXPECT_EQ(game->session->track_title, "Test Loop");
    EXPECT_EQ(game->session->board_track, "0001");
    load(*game);
    ASSERT_TRUE(game->session);
    EXPECT_TRUE(game->session->awaiting_download);
    EXPECT_FALSE(game->session->track);
    ASSERT_EQ(files.fetched.size(), 1u);
    EXPECT_EQ(files.fetched[0].id, "0001");

    // The download landed with the same build: the room keeps driving another.
    game->session->awaiting_download = false;
    game->session->pending_model =
        session::scene_build().begin(executor.engine().resource_manager, game->session->track_path);
    load(*game);
    EXPECT_EQ(files.fetched.size(), 1u) << "asked once";
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session);
    EXPECT_EQ(game->menu_notice, "Couldn't get the room's version of Test Loop. Try again later.");
}

TEST_F(RoomTrack, MissingCampaignTrackWaitsForItsDownload) {
    files.missing = {"data/maps/campaign/0001/map.glb"};
    auto game = in_room();
    enter(*game, "data/maps/campaign/0001/map.glb", {});
    EXPECT_EQ(game->state, GameState::Loading);
    EXPECT_TRUE(game->session->awaiting_download);
    EXPECT_FALSE(game->session->pending_model);
    EXPECT_EQ(files.fetched.size(), 1u);
}

TEST_F(RoomTrack, HostileMapsLeaveWithANotice) {
    for (const auto& hostile : game::tests::hostile_maps()) {
        SCOPED_TRACE(hostile.what);
        write_file("data/maps/hostile/map.glb", hostile.bytes);
        auto game = in_room();
        enter(*game, "data/maps/hostile/map.glb", {});
        load(*game);
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_EQ(game->menu_notice, "Couldn't load the track data/maps/hostile/map.glb.");
    }
}

}  // namespace
}  // namespace velarkin_client
