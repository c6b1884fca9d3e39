// The race session on the windowless executor: solo practice on test_loop
// from its start to leaving, the ghost choices of a solo start, a track not
// on disk, the countdown by clock rate, the car look and marker colours, and
// maps from strangers refused without stopping the game.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <algorithm>
#include <stdexcept>
#include <thread>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include "client/app/frame.hpp"
#include "client/app/game.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/start/player_paths.hpp"
#include "client/app/track_arrival.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/cups.hpp"
#include "client/content/progress.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/ghost.hpp"
#include "client/session/session.hpp"
#include "client/session/session_flow.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/frame_placing.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/clock.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "game/tests/support/hostile_maps.hpp"
#include "game/track/sha256.hpp"
#include "game/wire/car_state_hash.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/network_socket.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;
using client::testing::ScopedHome;

// The ghosts driven over the game's records, as the account's events and a
// solo start drive them.
void drive_record_ghost(Game& game) {
    session::drive_record_ghost(*game.session, game.session_records,
                                {game.tuning.car_params, game.settings.show_ghost},
                                {game.settings.player_name, game.account_records.account.token.has_value()},
                                game.now, flow_hooks(game.sound, game.scenario, game.now));
}
void drive_shipped_ghost(Game& game) {
    session::drive_shipped_ghost(*game.session, game.session_records,
                                 {game.tuning.car_params, game.settings.show_ghost},
                                 flow_options(game.config), game.now);
}

// The menu's backdrop opened as the game's update step opens it.
void open_backdrop(Game& game, const kelvane_resource::ResourceManager& manager) {
    start_backdrop(game.session, game.session_records, game.arrival, game.account_records.account,
                   game.menus.menu, game.frame_records, manager, game.scenario.has_value(),
                   game.hooks.monotonic());
}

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
    SessionFlow() : before_(fs::current_path()) {
        work_ = home_.root() / "work";
        write_file(work_ / "data/maps/test_loop/map.glb",
                   read_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb"));
        client::testing::link_game_data(work_);
        fs::current_path(work_);
        campaign_ = {{"0001", "test_loop", "Test Loop"}, {"0002", "elsewhere", "Elsewhere"}};
        config.no_update = true;
        config.no_sound = true;
    }
    ~SessionFlow() override { fs::current_path(before_); }

    std::unique_ptr<Game> make() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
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

    // Steps until play begins or leaves the loading state, at most 50 steps.
    void load(Game& game) {
        for (int i = 0; i < 50 && game.state == GameState::Loading; ++i) {
            game.frame_records.loading_frames = 2;
            step(game);
        }
    }

    kelvane_impl::scene::Scene& scene(Game& game) { return executor.engine().scenes[*game.scene]; }

    // Draws the frames that settle after play began, as the game draws them
    // between its steps: the loading text covers them.
    void settle(Game& game) {
        auto c = context();
        for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(game.before_rendering(c).has_value());
        ASSERT_EQ(game.frame_records.settle_frames, 0);
    }

    ScopedHome home_;
    fs::path work_;
    ClientConfig config;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;

    std::vector<session::CampaignMap> campaign_ = session::campaign_maps();  // the game's campaign list

private:
    fs::path before_;
};

TEST(SessionRecord, MadeEmpty) {
    const session::Session s;
    EXPECT_FALSE(s.room.net.has_value());
    EXPECT_EQ(s.ghosts.source, 3);
    EXPECT_EQ(s.ghosts.race_against_medal, 5);
    EXPECT_EQ(s.notices.split_sign, 2);
    EXPECT_EQ(s.identity.track_hash, (std::array<std::uint8_t, 32>{}));
    EXPECT_FLOAT_EQ(s.room.connect_resend_in, 0.25f);
    EXPECT_FALSE(s.track);
}

TEST(SessionRecord, WaitingOnFinishOnlyForThatStatus) {
    session::Session s;
    EXPECT_FALSE(s.room.waiting_on_finish());
    for (const auto& [text, waiting] :
         std::vector<std::pair<std::string, bool>>{{"Waiting for the others to finish", true},
                                                   {"Waiting for the others to finish!", false},
                                                   {"Waiting for the others", false},
                                                   {"", false}}) {
        s.room.status = text;
        EXPECT_EQ(s.room.waiting_on_finish(), waiting) << text;
    }
}

TEST(SessionRecord, ANoticeShowsForItsSecondsAndOneKeptForPlayShowsOnceWhenPlayBegins) {
    using Color = std::array<std::uint8_t, 4>;
    session::Notices n;
    n.show("Signed in", 10.0, 4.0, Color{1, 2, 3, 4});
    EXPECT_EQ(n.text, "Signed in");
    EXPECT_DOUBLE_EQ(n.until, 14.0);
    EXPECT_EQ(n.color, (Color{1, 2, 3, 4}));

    n.play_began(11.0);
    EXPECT_EQ(n.text, "Signed in") << "nothing kept for play leaves the notice shown as it is";
    EXPECT_DOUBLE_EQ(n.until, 14.0);

    n.show_at_play("Tuning set aside", 4.0);
    EXPECT_EQ(n.text, "Signed in") << "a notice kept for play waits for it";
    n.play_began(20.0);
    EXPECT_EQ(n.text, "Tuning set aside");
    EXPECT_DOUBLE_EQ(n.until, 24.0);
    EXPECT_FALSE(n.color) << "a notice kept for play shows in the HUD's own colour";
    EXPECT_FALSE(n.before_play);

    n.show("Saved", 30.0, 3.0);
    n.play_began(31.0);
    EXPECT_EQ(n.text, "Saved") << "the kept notice showed once, not at every start";
}

TEST(SessionRecord, ABoardIsKeptOnlyForTheSessionsTrackNamedByteForByte) {
    using Rows = std::vector<std::pair<std::string, game::race::RaceTime>>;
    const auto rows = [] {
        return std::vector<game::wire::messages::BoardRow>{
            {.driver = "Ada", .flag = "se", .time = game::race::RaceTime{41000}},
            {.driver = "Bo", .flag = "", .time = game::race::RaceTime{42500}}};
    };
    const struct {
        const char* what;
        std::optional<std::string> board_track;
        std::string_view track;
        bool kept;
    } cases[] = {
        {"the session's track", "campaign/01", "campaign/01", true},
        {"another track", "campaign/01", "campaign/02", false},
        {"a name that differs in case", "campaign/01", "Campaign/01", false},
        {"a name with one more byte", "campaign/01", "campaign/01 ", false},
        {"a session without a board track", std::nullopt, "campaign/01", false},
    };
    for (const auto& c : cases) {
        session::Board board;
        board.rows = {{"Old", game::race::RaceTime{50000}}};
        board.take(c.board_track, c.track, rows());
        EXPECT_EQ(board.taken, c.kept) << c.what;
        EXPECT_EQ(board.rows,
                  c.kept ? (Rows{{"Ada", game::race::RaceTime{41000}}, {"Bo", game::race::RaceTime{42500}}})
                         : (Rows{{"Old", game::race::RaceTime{50000}}}))
            << c.what;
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
    EXPECT_EQ(game->session->identity.server_name, "Solo");
    EXPECT_EQ(game->session->identity.track_path, "data/maps/test_loop/map.glb");
    EXPECT_EQ(game->session->identity.track_title, "Test Loop");
    EXPECT_EQ(game->session->identity.board_track, "0001");
    EXPECT_TRUE(game->session->identity.pending_model);
    EXPECT_EQ(game->session->identity.track_hash, (std::array<std::uint8_t, 32>{}))
        << "no hash before the load";
    EXPECT_TRUE(log.has("solo practice on 0001 Test Loop"));

    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    const session::Session& s = *game->session;
    EXPECT_FALSE(s.identity.pending_model);
    ASSERT_TRUE(s.track);
    EXPECT_EQ(s.track->name, "test_loop");
    EXPECT_EQ(s.identity.track_hash, s.track->drive_hash);
    EXPECT_EQ(s.track->file_hash, game::track::sha256(read_file("data/maps/test_loop/map.glb")));
    EXPECT_EQ(stand_in.built, std::vector<std::string>{"data/maps/test_loop/map.glb"});
    ASSERT_TRUE(s.run);
    EXPECT_EQ(s.own.number, 1u);
    EXPECT_TRUE(s.this_run.countdown.running);
    EXPECT_NEAR(s.this_run.countdown.until - game->now, 1.8, 1e-9);
    EXPECT_FALSE(s.ghosts.run) << "nothing to race yet";
    EXPECT_TRUE(log.has("playing on 'test_loop'"));
    EXPECT_TRUE(log.has("run 1 from the start"));
    ASSERT_TRUE(s.own.car);
    EXPECT_EQ(scene(*game).graph[s.own.car->root].base().name().text(), "local_car");
    EXPECT_TRUE(scene(*game).graph[s.own.car->root].base().visibility());
    EXPECT_EQ(s.own.car->appearance.color, 0xFFE56B39u) << "no room id: the colour of id 0";
    ASSERT_TRUE(s.drawing.car_look);
    EXPECT_EQ(s.drawing.car_look->probes, s.drawing.map_nodes->probes);
    EXPECT_FALSE(game->frame_records.left_track);

    game->leave(executor.engine().scenes);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session);
    EXPECT_TRUE(game->frame_records.left_track);
    const auto& options = scene(*game).rendering_options.get();
    EXPECT_EQ(scene(*game).graph.node_count(), nodes_before);
    EXPECT_EQ(options.fog_density, 0.0f);
    EXPECT_EQ(options.dof_strength, 0.0f);
    EXPECT_EQ(options.clear_color, kelvane_core::color::Color::opaque(0, 0, 0));
}

// Play begins under the loading text: the loading cover is the frame
// driver's own count of frames to settle, set as play begins and counted
// off by the drawn frames, and the menu takes no key under it.
TEST_F(SessionFlow, PlayBeginsUnderTheLoadingTextUntilItsFramesSettle) {
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_EQ(game->frame_records.settle_frames, 2);
    EXPECT_TRUE(game->hud_records.covered(false, game->frame_records.settle_frames));
    settle(*game);
    EXPECT_FALSE(game->hud_records.covered(false, game->frame_records.settle_frames));
}

TEST_F(SessionFlow, GhostChoiceOfASoloStart) {
    // What the start asks the records service for is read off the wire.
    struct Case {
        std::string race_against;
        std::optional<std::uint64_t> place;
        std::uint8_t medal;
        bool signed_in;
        std::uint8_t want_medal;
        bool want_always;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {"Gold", std::nullopt, 5, false, 5, false, {"/api/game/ghost?track=0001"}},
        {"gold", std::nullopt, 5, false, 3, false, {}},
        {"author", std::nullopt, 5, false, 4, false, {}},
        {"own", std::nullopt, 5, true, 5, false, {"/api/game/ghost?track=0001"}},
        {"gold", 7, 5, false, 5, true, {}},
        {"gold", 7, 5, true, 5, true, {"/api/game/ghost?track=0001&place=7"}},
        {"own", std::nullopt, 2, false, 2, true, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.race_against + (k.place ? " place" : "") + " medal " + std::to_string(k.medal));
        client::testing::SiteStandIn site;
        auto game = make();
        game->account_records.account.records_base = site.records().base();
        game->settings.race_against = k.race_against;
        if (k.signed_in) {
            game->account_records.account.token = "token";
            game->account_records.account.status = client::account::status::SignedIn{"Ann"};
        }
        game->session_records.solo.solo_ghost_place = k.place;
        game->session_records.solo.solo_ghost_medal = k.medal;
        auto c = context();
        game->start_solo(c, 0);
        ASSERT_TRUE(game->session);
        EXPECT_EQ(game->session->ghosts.race_against_medal, k.want_medal);
        EXPECT_EQ(game->session->ghosts.always, k.want_always);
        EXPECT_EQ(game->session->ghosts.race_against, k.race_against);
        ASSERT_EQ(game->account_records.account.ghost_calls.size(), k.asked.size());
        for (auto& [track, call] : game->account_records.account.ghost_calls) {
            EXPECT_EQ(track, "0001");
            for (int i = 0; i < 500 && !call.arrived(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(call.arrived()) << "the stand-in answers every call";
        }
        std::vector<std::string> asked;
        for (const client::testing::Received& r : site.records().log()) asked.push_back(r.target);
        EXPECT_EQ(asked, k.asked);
        if (k.signed_in && !asked.empty()) {
            EXPECT_EQ(site.records().log().front().authorization, "Bearer token");
        }
        EXPECT_FALSE(game->session_records.solo.solo_ghost_place) << "taken";
        EXPECT_EQ(game->session_records.solo.solo_ghost_medal, 5) << "taken";
        game->account_records.account.ghost_calls.clear();
    }
}

TEST_F(SessionFlow, ACampaignTrackAsksAfterItsCopyAndTakesItsBestFromTheProgress) {
    const auto bytes = read_file("data/maps/test_loop/map.glb");
    const std::string sha = client::content::sha_hex(game::track::sha256(bytes));
    struct Case {
        bool signed_in;
        std::optional<game::race::RaceTime> progress_best;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases = {
        {true,
         game::race::RaceTime{163'000},
         {"/api/game/board?track=0001", "/api/game/track?track=0001&sha=" + sha}},
        {true, std::nullopt, {"/api/game/board?track=0001", "/api/game/track?track=0001&sha=" + sha}},
        {false, std::nullopt, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.signed_in ? "signed in" : "signed out");
        client::testing::SiteStandIn site;
        auto game = make();
        game->account_records.account.records_base = site.records().base();
        game->settings.race_against = "gold";  // no record ghost to ask for
        if (k.signed_in) {
            game->account_records.account.token = "token";
            game->account_records.account.status = client::account::status::SignedIn{"Ann"};
        }
        if (k.progress_best) {
            const std::vector<client::content::ProgressRow> rows{{"0001", *k.progress_best, 2}};
            game->menus.progress = client::content::Progress::from_rows(rows);
        }
        auto c = context();
        game->start_solo(c, 0);
        load(*game);
        ASSERT_EQ(game->state, GameState::Playing);
        EXPECT_EQ(game->session->identity.personal_best, k.progress_best);
        for (int i = 0; i < 500 && site.records().log().size() < k.asked.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::vector<std::string> asked;
        for (const client::testing::Received& r : site.records().log()) asked.push_back(r.target);
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, k.asked);
        game->account_records.account.track_checks.clear();
        game->account_records.account.board_calls.clear();
    }
}

TEST_F(SessionFlow, LeavingACampaignTrackOpensItsCup) {
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    ASSERT_TRUE(game->session->identity.campaign_index);
    const auto [cup, place] = client::content::campaign::cup_of(
        static_cast<std::uint32_t>(*game->session->identity.campaign_index));
    game->menus.menu.screen = client::menu::Screen::Root;
    game->leave(executor.engine().scenes);
    EXPECT_EQ(game->menus.menu.screen, client::menu::Screen::Cup);
    EXPECT_EQ(game->menus.menu.campaign_cursor, cup);
    EXPECT_EQ(game->menus.menu.cup_cursor, place);
    EXPECT_TRUE(game->menus.menu.campaign_opened) << "opening the campaign keeps the place";
}

// The finish menu's next track and the NextTrack key: only a finished run of
// a campaign track whose cup goes on leaves for the next track, driven solo;
// the HUD offers it by the same test.
TEST_F(SessionFlow, NextTrackOnlyAfterAFinishedRunOnACupThatGoesOn) {
    const std::optional<std::uint32_t> next = client::content::campaign::next_in_cup(0);
    ASSERT_TRUE(next.has_value());
    const auto cups = client::content::campaign::cups_now();
    const client::content::campaign::Cup& cup = cups->at(client::content::campaign::cup_of(0).first);
    const std::uint32_t last = cup.tracks.back();
    // Index 0 is test_loop here; the next track is not on disk yet.
    auto& maps = campaign_;
    maps.resize(std::max<std::size_t>({maps.size(), *next + 1u, last + 1u}), {"0000", "nowhere", "Nowhere"});
    // The filled entries are the catalogue's tracks (its cups are found by
    // id), only not on disk.
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i].id == "0000") maps[i].id = client::content::campaign::maps().at(i).id;
    maps[*next] = {"0042", "next_one", "Next One"};
    files.missing = {"data/maps/next_one/map.glb"};
    struct Case {
        std::string name;
        game::race::Phase phase;
        std::uint32_t campaign_index;  // the session's, once loaded
        bool leaves;
    };
    const std::vector<Case> cases = {
        {"still racing", game::race::Phase::Racing, 0, false},
        {"still counting down", game::race::Phase::Countdown, 0, false},
        {"the cup's last track", game::race::Phase::Finished, last, false},
        {"finished with a track after it", game::race::Phase::Finished, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        files.fetched.clear();
        auto game = make();
        auto c = context();
        game->start_solo(c, 0);
        load(*game);
        ASSERT_EQ(game->state, GameState::Playing);
        game->session->identity.campaign_index = k.campaign_index;
        game->session->run->phase = k.phase;
        EXPECT_EQ(client::input::offers_next_track(client::session::view_of(game->session),
                                                   game->session_records.campaign),
                  k.leaves);
        game->next_track(c);
        if (!k.leaves) {
            EXPECT_EQ(game->state, GameState::Playing);
            ASSERT_TRUE(game->session);
            EXPECT_EQ(game->session->identity.track_title, "Test Loop");
            EXPECT_TRUE(files.fetched.empty());
            continue;
        }
        EXPECT_FALSE(game->session) << "the finished track is left";
        EXPECT_EQ(game->state, GameState::Loading);
        ASSERT_EQ(files.fetched.size(), 1u);
        EXPECT_EQ(files.fetched[0].id, "0042");
        EXPECT_EQ(game->session_records.solo.solo_after_fetch, std::optional<std::size_t>(*next));
    }
}

TEST_F(SessionFlow, MissingTrackIsDownloadedFirst) {
    SessionLog log;
    files.missing = {"data/maps/elsewhere/map.glb"};
    auto game = make();
    game->session_records.solo.solo_ghost_place = 3;
    game->session_records.solo.solo_ghost_medal = 4;
    auto c = context();
    game->start_solo(c, 1);
    EXPECT_EQ(game->state, GameState::Loading);
    EXPECT_FALSE(game->session) << "no session until the track lands";
    ASSERT_EQ(files.fetched.size(), 1u);
    EXPECT_EQ(files.fetched[0].id, "0002");
    EXPECT_EQ(files.fetched[0].path, "data/maps/elsewhere/map.glb");
    EXPECT_EQ(game->session_records.solo.solo_after_fetch, 1u);
    EXPECT_EQ(game->session_records.solo.solo_ghost_place, 3u);
    EXPECT_EQ(game->session_records.solo.solo_ghost_medal, 4);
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
    EXPECT_NEAR(game->session->this_run.countdown.until - game->now, 0.9, 1e-9);
}

TEST_F(SessionFlow, CarLookFromTheTracksSun) {
    stand_in.sun_color = kelvane_core::color::Color::opaque(255, 255, 255);
    stand_in.sun_intensity = 2.0f;
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    ASSERT_TRUE(game->session && game->session->drawing.car_look);
    const session::CarLook& look = *game->session->drawing.car_look;
    for (float channel : look.sun_color) EXPECT_FLOAT_EQ(channel, 2.0f);
    EXPECT_FLOAT_EQ(look.sun_direction[1], 1.0f) << "an unturned sun points up";
    game->leave(executor.engine().scenes);

    stand_in.sun_color = kelvane_core::color::Color::opaque(0, 0, 0);
    game->start_solo(c, 0);
    load(*game);
    for (float channel : game->session->drawing.car_look->sun_color) EXPECT_FLOAT_EQ(channel, 0.0f);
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
        const std::string said = "Couldn't load the track data/maps/elsewhere/map.glb: ";
        EXPECT_TRUE(game->menus.menu_notice.starts_with(said) && game->menus.menu_notice.size() > said.size())
            << game->menus.menu_notice;
        EXPECT_EQ(scene(*game).graph.node_count(), nodes_before);
    }
}

TEST_F(SessionFlow, ModelThatFailedToLoadLeavesWithItsCauseOnTheScreenAndInTheLog) {
    stand_in.model_fails = true;
    client::testing::LogLines log;
    auto game = make();
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    EXPECT_EQ(game->state, GameState::MainMenu);
    const std::string cause = "its model did not load: the stand-in's model does not load";
    EXPECT_EQ(game->menus.menu_notice, "Couldn't load the track data/maps/test_loop/map.glb: " + cause);
    EXPECT_TRUE(log.has("track data/maps/test_loop/map.glb: " + cause));
}

// One file, one reading: a map with a mesh the drawing makes otherwise than
// the simulation would, or cannot draw at all, is refused by the client with
// the sentence the server's own load gives it, ahead of whatever the drawing
// says of its model.
TEST_F(SessionFlow, AMapTheServerRefusesIsRefusedWithTheServersSentence) {
    const std::vector<std::uint8_t> loop = read_file("data/maps/test_loop/map.glb");
    const game::tests::AddedMesh meshes[] = {
        {"Extra", 5, 5, std::nullopt},          // a collidable strip
        {"Extra", 4, 4, {{0, 1, 2, 3}}},        // a collidable list of 4 indices
        {"Flag_no_col", 4, 4, {{0, 1, 2, 3}}},  // the same list as decoration
        {"Extra", 4, 6, std::nullopt, 300},     // a collidable bone past the skin
        {"Flag_no_col", 4, 6, std::nullopt, 300},
        {"Extra", 4, 6, std::nullopt, std::nullopt, false},  // a collidable primitive without positions
        {"Flag_no_col", 4, 6, std::nullopt, std::nullopt, false},
    };
    stand_in.model_fails = true;
    for (const game::tests::AddedMesh& mesh : meshes) {
        SCOPED_TRACE(mesh.node);
        write_file("data/maps/elsewhere/map.glb", game::tests::with_mesh_added(loop, mesh));
        const auto served = game::track::Track::load("data/maps/elsewhere/map.glb");
        ASSERT_FALSE(served) << "the server takes it";
        auto game = make();
        auto c = context();
        game->start_solo(c, 1);
        load(*game);
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_EQ(game->menus.menu_notice,
                  "Couldn't load the track data/maps/elsewhere/map.glb: " + served.error().message);
    }
}

TEST_F(SessionFlow, AScenarioWhoseTrackDoesNotLoadEndsAtOnceWithItsCause) {
    stand_in.model_fails = true;
    config.test_scenario = "lap";
    GameHooks hooks;
    std::vector<int> ended;
    hooks.exit_process = [&](int status) { ended.push_back(status); };
    auto game = Game::create(config, std::nullopt, std::move(hooks));
    game->session_records.campaign = campaign_;
    auto c = context();
    ASSERT_TRUE(game->init(std::nullopt, c).has_value());
    game->frame_records.graphics_ready = true;
    ASSERT_TRUE(game->scenario);
    game->start_solo(c, 0);
    load(*game);
    EXPECT_EQ(ended, std::vector<int>{1}) << "one end, with the failure's status";
    ASSERT_TRUE(game->scenario->verdict);
    EXPECT_EQ(
        game->scenario->verdict->value_or("passed"),
        "track data/maps/test_loop/map.glb: its model did not load: the stand-in's model does not load");
}

}  // namespace
}  // namespace client::app

namespace client::app {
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
        campaign_ = {{"0001", "campaign/0001", "Test Loop"}};
    }

    // A game in a room's fresh session, as the room link leaves it.
    std::unique_ptr<Game> in_room(std::optional<game::wire::SocketAddress> server = std::nullopt) {
        auto game = make();
        // By default a link to the loopback's discard port: nothing answers, nothing is needed.
        auto link = client::net::NetworkClient::connect(
            server.value_or(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9)));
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
    EXPECT_EQ(game->session->identity.track_title, "Test loop") << "named by its folder";
    EXPECT_FALSE(game->session->identity.board_track);
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_TRUE(log.has("playing on 'test_loop'"));
    EXPECT_TRUE(log.has("run 1 from the start"));
    EXPECT_FALSE(game->session->ghosts.run) << "a room's run races no ghost";
    EXPECT_FALSE(game->session->this_run.countdown.running) << "no room state: no countdown";
}

// A room picks its own next track: a finished run of a campaign track whose
// cup goes on stays where it is.
TEST_F(RoomTrack, AFinishedRunOffersNoNextTrack) {
    auto game = in_room();
    enter(*game, "data/maps/campaign/0001/map.glb", drive_hash_of("data/maps/campaign/0001/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    ASSERT_TRUE(client::content::campaign::next_in_cup(0).has_value());
    game->session->identity.campaign_index = 0;
    game->session->run->phase = game::race::Phase::Finished;
    EXPECT_FALSE(client::input::offers_next_track(client::session::view_of(game->session),
                                                  game->session_records.campaign));
    auto c = context();
    game->next_track(c);
    EXPECT_EQ(game->state, GameState::Playing);
    ASSERT_TRUE(game->session);
    EXPECT_TRUE(game->session->room.net);
}

TEST_F(RoomTrack, LeavingTellsTheRoomOnceAndOpensTheRootMenu) {
    game::wire::NetworkSocket server = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = in_room(*server.local_address());
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    // What the session sent while it loaded is not this test's business.
    for (int i = 0; i < 1000; ++i) {
        auto got = server.recv_bytes();
        if (!got || !*got) break;
    }
    game->menus.menu.screen = client::menu::Screen::Settings;
    game->inputs.input.held.insert(client::settings::Action::Throttle);
    game->leave(executor.engine().scenes);
    EXPECT_EQ(game->menus.menu.screen, client::menu::Screen::Root);
    EXPECT_TRUE(game->frame_records.left_track);
    EXPECT_TRUE(game->inputs.input.held.empty());
    std::size_t leaves = 0;
    for (int wait = 0; wait < 200 && leaves == 0; ++wait) {
        for (int i = 0; i < 1000; ++i) {
            auto got = server.recv_bytes();
            if (!got || !*got) break;
            auto plain = game::wire::unframe_message((*got)->bytes);
            ASSERT_TRUE(plain);
            auto message = game::wire::messages::decode_client_message(*plain);
            ASSERT_TRUE(message);
            leaves += std::holds_alternative<game::wire::messages::ClientMessage::Leave>(message->value);
        }
        if (leaves == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(leaves, 1u);
}

// What the room server holds of a run goes up only by the run's own
// batches: a new run first sends the last one's unacknowledged inputs, 64 a
// message, the hashes taken since the last batch in the first.
TEST_F(RoomTrack, ANewRunFirstSendsWhatTheRoomDidNotConfirmOfTheLast) {
    using CM = game::wire::messages::ClientMessage;
    game::wire::NetworkSocket server = *game::wire::NetworkSocket::bind("127.0.0.1:0");
    auto game = in_room(*server.local_address());
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    session::Session& s = *game->session;
    s.this_run.inputs.assign(130, game::wire::WireInput{});
    for (std::size_t i = 0; i < s.this_run.inputs.size(); ++i)
        s.this_run.inputs[i].bytes[2] = static_cast<std::uint8_t>(i);
    s.this_run.acked_inputs = 0;
    s.this_run.first_unsent = 130;
    s.this_run.own_progress = 7;
    s.this_run.pending_hashes = {{s.own.number, 100, 0xabcdu}};
    const std::uint32_t ended = s.own.number;
    // What the session sent while it loaded is not this test's business.
    for (int i = 0; i < 1000; ++i) {
        auto got = server.recv_bytes();
        if (!got || !*got) break;
    }
    game->start_run();
    EXPECT_EQ(s.own.number, ended + 1);
    std::vector<CM::Inputs> batches;
    for (int quiet = 0; quiet < 200 && batches.size() < 3;) {
        auto got = server.recv_bytes();
        if (!got || !*got) {
            ++quiet;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        auto plain = game::wire::unframe_message((*got)->bytes);
        ASSERT_TRUE(plain);
        auto message = game::wire::messages::decode_client_message(*plain);
        ASSERT_TRUE(message);
        if (auto* inputs = std::get_if<CM::Inputs>(&message->value)) batches.push_back(std::move(*inputs));
    }
    ASSERT_EQ(batches.size(), 3u);
    const std::array<std::pair<std::uint32_t, std::size_t>, 3> spans{{{0, 64}, {64, 64}, {128, 2}}};
    for (std::size_t b = 0; b < batches.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(batches[b].run, ended);
        EXPECT_EQ(batches[b].first_tick, spans[b].first);
        ASSERT_EQ(batches[b].frames.size(), spans[b].second);
        EXPECT_EQ(batches[b].frames.front().bytes[2], static_cast<std::uint8_t>(spans[b].first));
        EXPECT_EQ(batches[b].progress, 7u);
        EXPECT_EQ(batches[b].hashes.size(), b == 0 ? 1u : 0u) << "the hashes ride in the first alone";
    }
}

// A run from the start line keeps nothing of the one before that was that
// run's alone: its record is made anew, while its number goes on.
TEST_F(RoomTrack, ANewRunStartsWithNothingOfTheRunBefore) {
    auto game = in_room();
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    session::Session& s = *game->session;
    session::ThisRun& run = s.this_run;
    run.inputs.assign(3, game::wire::WireInput{});
    run.pending_hashes = {{s.own.number, 1, 0x1234u}};
    run.acked_inputs = 3;
    run.first_unsent = 3;
    run.resend_at = 99;
    run.own_progress = 5;
    run.countdown = {
        .until = game->now + 2.0, .running = true, .in_room = true, .shown = 2, .grid_preview = {}};
    run.room_hold = session::spectate::RoomHold{.began_now = 1.0, .began_ms = 2, .taken_s = 0.5};
    run.race_closed_at = game::race::RaceTime{100};
    run.finished_at = 4.0;
    run.saved_run = 7u;
    run.split_until = game->now + 5.0;
    run.chat_shown = true;
    const std::uint32_t number = s.own.number;
    game->start_run();
    EXPECT_EQ(s.own.number, number + 1);
    EXPECT_TRUE(run.inputs.empty());
    EXPECT_TRUE(run.pending_hashes.empty());
    EXPECT_EQ(run.acked_inputs, 0u);
    EXPECT_EQ(run.first_unsent, 0u);
    EXPECT_EQ(run.resend_at, 0u);
    EXPECT_EQ(run.own_progress, 0u);
    EXPECT_EQ(run.countdown.until, 0.0);
    EXPECT_FALSE(run.countdown.running);
    EXPECT_FALSE(run.countdown.in_room);
    EXPECT_EQ(run.countdown.shown, 0u);
    EXPECT_FALSE(run.countdown.grid_preview);
    EXPECT_FALSE(run.room_hold);
    EXPECT_FALSE(run.race_closed_at);
    EXPECT_FALSE(run.finished_at);
    EXPECT_FALSE(run.saved_run);
    EXPECT_EQ(run.split_until, 0.0);
    EXPECT_FALSE(run.chat_shown);
}

// A respawn jumps the car: from the tick it happens the car is drawn where
// it went, never between where it was and there; back at the start in a
// room's race its marks start afresh. The green light is called only for a
// run that counted down to it.
TEST_F(RoomTrack, ARespawnIsDrawnWithoutABlendAndBackAtTheStartWipesTheMarks) {
    auto game = in_room();
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    session::Session& s = *game->session;
    game::wire::messages::RoomState race;
    race.phase = game::wire::messages::RoomPhase::Race;
    race.phase_left_ms = 600'000;
    s.room.room_state.emplace(race, game::race::clock::reading());
    // Full throttle through the countdown and some way down the track.
    game->inputs.input.held.insert(client::settings::Action::Throttle);
    for (int t = 0; t < 900 && s.run->phase != game::race::Phase::Racing; ++t) game->tick();
    for (int t = 0; t < 400; ++t) game->tick();
    ASSERT_EQ(s.run->phase, game::race::Phase::Racing);
    ASSERT_TRUE(s.effects.wheel);
    const std::uint32_t respawns = s.run->respawns;
    // A mark of the drive so far, to see whether the marks are wiped.
    client::effects::wheel_effects::MarkChunk mark;
    mark.id = 0xFEED;
    s.effects.wheel->world.marks.chunks.push_back(mark);
    game->inputs.input.held.clear();
    game->inputs.input.pressed.insert(client::settings::Action::Restart);
    client::session::save_tick_start(s);
    game->tick();
    ASSERT_EQ(s.run->respawns, respawns + 1) << "the restart press took the car back to the start";
    EXPECT_EQ(s.notices.text, "Back to the start: the race clock keeps running");
    EXPECT_EQ(s.own.pose.position[0], s.run->car.position.x.to_f64()) << "no blend across the jump";
    EXPECT_EQ(s.own.pose.position[2], s.run->car.position.z.to_f64());
    EXPECT_TRUE(std::ranges::none_of(s.effects.wheel->world.marks.chunks, [](const auto& chunk) {
        return chunk.id == 0xFEED;
    })) << "the marks of the drive before the jump stay";
}

TEST_F(RoomTrack, ATrackTheFilesCannotNameIsTitledByItsFolderAndPlays) {
    // A folder of digits that no campaign.json or map text names.
    write_file("data/maps/pack/0042/map.glb", read_file("data/maps/test_loop/map.glb"));
    SessionLog log;
    auto game = in_room();
    enter(*game, "data/maps/pack/0042/map.glb", drive_hash_of("data/maps/pack/0042/map.glb"));
    EXPECT_EQ(game->session->identity.track_title, "0042");
    EXPECT_TRUE(
        log.has("map data/maps/pack/0042/map.glb has no name: its folder is only a number, which is "
                "never shown to a player, and neither a campaign.json beside the folder nor a "
                "maps/0042_*.txt map text names it"));
    load(*game);
    EXPECT_EQ(game->state, GameState::Playing);

    // Named by a map text beside the pack instead.
    const std::string text = "author: someone\nname:  Harbour Run \n";
    write_file("data/maps/pack/maps/0042_about.txt",
               std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    auto named = in_room();
    enter(*named, "data/maps/pack/0042/map.glb", drive_hash_of("data/maps/pack/0042/map.glb"));
    EXPECT_EQ(named->session->identity.track_title, "Harbour Run");
}

TEST_F(RoomTrack, TheRacingLineBesideTheMapIsReadForTheRoomOnly) {
    const auto line_bytes =
        read_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/racing_line.json");
    const auto want = game::pilot::Line::from_bytes(line_bytes, "racing_line.json");
    ASSERT_TRUE(want.has_value());
    struct Case {
        std::string name;
        std::string file;  // empty: no file
        bool want_line;
    };
    const std::vector<Case> cases = {
        {"shipped", std::string(line_bytes.begin(), line_bytes.end()), true},
        {"broken", "{\"points\": [", false},
        {"none", "", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fs::remove("data/maps/test_loop/racing_line.json");
        if (!k.file.empty())
            write_file("data/maps/test_loop/racing_line.json",
                       std::vector<std::uint8_t>(k.file.begin(), k.file.end()));
        auto game = in_room();
        enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
        load(*game);
        ASSERT_EQ(game->state, GameState::Playing) << "play goes on with or without a line";
        ASSERT_EQ(game->session->room.racing_line.has_value(), k.want_line);
        if (k.want_line) {
            EXPECT_EQ(game->session->room.racing_line->points.size(), want->points.size());
        }
    }
    // Solo, the line beside the map is the scenario's business, not the session's.
    write_file("data/maps/campaign/0001/racing_line.json", line_bytes);
    auto solo = make();
    auto c = context();
    solo->start_solo(c, 0);
    load(*solo);
    ASSERT_TRUE(solo->session);
    EXPECT_FALSE(solo->session->room.racing_line);
}

TEST_F(RoomTrack, FreeDriveRoomCountsDownLonger) {
    auto game = in_room();
    game::wire::messages::RoomState state;
    state.phase = game::wire::messages::RoomPhase::FreeDrive;
    game->session->room.room_state = std::pair{state, game::race::GameMs{0}};
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_TRUE(game->session->this_run.countdown.in_room);
    EXPECT_NEAR(game->session->this_run.countdown.until - game->now, 2.8, 1e-9);

    auto racing = in_room();
    state.phase = game::wire::messages::RoomPhase::Race;
    racing->session->room.room_state = std::pair{state, game::race::GameMs{0}};
    enter(*racing, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*racing);
    ASSERT_EQ(racing->state, GameState::Playing);
    EXPECT_FALSE(racing->session->this_run.countdown.running);
}

TEST_F(RoomTrack, CarBuiltHiddenWhileWatching) {
    auto game = in_room();
    game->session->room.status = "Race in progress";
    enter(*game, "data/maps/test_loop/map.glb", drive_hash_of("data/maps/test_loop/map.glb"));
    load(*game);
    ASSERT_TRUE(game->session && game->session->own.car);
    EXPECT_FALSE(scene(*game).graph[game->session->own.car->root].base().visibility());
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
        EXPECT_EQ(game->menus.menu_notice, "The room asked for a track this game will not open.");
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
    EXPECT_EQ(
        game->menus.menu_notice,
        "Couldn't load the track data/maps/test_loop/map.glb: local copy of track 'test_loop' differs from "
        "the server's (hash mismatch). Re-export the track.");
}

TEST_F(RoomTrack, CampaignBuildFetchedOnceThenGivenUp) {
    game::track::DriveHash other = drive_hash_of("data/maps/campaign/0001/map.glb");
    other[5] ^= 0x40;
    auto game = in_room();
    enter(*game, "data/maps/campaign/0001/map.glb", other);
    EXPECT_EQ(game->session->identity.track_title, "Test Loop");
    EXPECT_EQ(game->session->identity.board_track, "0001");
    load(*game);
    ASSERT_TRUE(game->session);
    EXPECT_TRUE(game->session->identity.awaiting_download);
    EXPECT_FALSE(game->session->track);
    ASSERT_EQ(files.fetched.size(), 1u);
    EXPECT_EQ(files.fetched[0].id, "0001");

    // The download landed with the same build: the room keeps driving another.
    game->session->identity.awaiting_download = false;
    game->session->identity.pending_model =
        session::scene_build().begin(executor.engine().resource_manager, game->session->identity.track_path);
    load(*game);
    EXPECT_EQ(files.fetched.size(), 1u) << "asked once";
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session);
    EXPECT_EQ(game->menus.menu_notice, "Couldn't get the room's version of Test Loop. Try again later.");
}

TEST_F(RoomTrack, MissingCampaignTrackWaitsForItsDownload) {
    files.missing = {"data/maps/campaign/0001/map.glb"};
    auto game = in_room();
    enter(*game, "data/maps/campaign/0001/map.glb", {});
    EXPECT_EQ(game->state, GameState::Loading);
    EXPECT_TRUE(game->session->identity.awaiting_download);
    EXPECT_FALSE(game->session->identity.pending_model);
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
        const std::string said = "Couldn't load the track data/maps/hostile/map.glb: ";
        EXPECT_TRUE(game->menus.menu_notice.starts_with(said) && game->menus.menu_notice.size() > said.size())
            << game->menus.menu_notice;
    }
}

// ---- the menu's backdrop ----

TEST(BackdropDraw, TheFirstSplitMixStepFromZero) {
    std::uint64_t state = 0;
    const std::uint64_t z = session::splitmix64(state);
    EXPECT_EQ(z, 0xE220A8397B1DCDAFull);
    EXPECT_EQ(state, 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(z % 3, 1u) << "of three candidates the second";
}

class Backdrop : public SessionFlow {
protected:
    Backdrop() {
        // Three tracks on disk, one of them where the menu's selection is;
        // every other position a track that is not here.
        selected_ = client::menu::Menu{}.selected_campaign();
        std::vector<session::CampaignMap> maps;
        for (std::size_t i = 0; i <= std::max<std::size_t>(selected_, 2); ++i)
            maps.push_back({fmt::format("{:04}", i + 1), "elsewhere", fmt::format("Elsewhere {}", i)});
        const std::size_t third = selected_ > 1 ? selected_ : 2;
        maps[0] = {"0001", "test_loop", "Test Loop"};
        maps[1] = {"0002", "test_loop", "Loop Two"};
        maps[third] = {maps[third].id, "test_loop", "Loop Three"};
        campaign_ = maps;
        files.missing = {"data/maps/elsewhere/map.glb"};
        write_file(work_ / "data/maps/test_loop/author.replay", author_bytes());
    }
    static std::vector<std::uint8_t> author_bytes() {
        return read_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/author.replay");
    }
    static std::vector<std::uint8_t> golden_bytes() {
        return read_file(fs::path(common::testing::source_dir()) / "game/tests/golden/race_test_loop.replay");
    }
    // The main menu's steps until the backdrop's track has loaded.
    void shown(Game& game) {
        for (int i = 0; i < 50 && !(game.session && game.session->track); ++i) step(game);
        ASSERT_TRUE(game.session && game.session->track) << "the backdrop never loaded";
        ASSERT_TRUE(game.session->backdrop.on);
    }
    static session::PendingGhost record(std::vector<std::uint8_t> bytes) {
        return {{"Rec Holder", "de", std::nullopt}, std::move(bytes), game::race::RaceTime{229518}};
    }
    std::size_t selected_ = 0;
};

TEST_F(Backdrop, TheFirstIsARandomPickLaterOnesTheMenusTrack) {
    SessionLog log;
    auto game = make();
    game->session_records.backdrop.backdrop_rng = 0;
    open_backdrop(*game, executor.engine().resource_manager);
    ASSERT_TRUE(game->session);
    EXPECT_TRUE(game->session->backdrop.on);
    EXPECT_EQ(game->session->identity.server_name, "Menu");
    EXPECT_EQ(game->session->identity.track_title, "Loop Two");
    EXPECT_EQ(game->session->identity.board_track, "0002");
    EXPECT_FALSE(game->session->room.net);
    EXPECT_TRUE(game->session_records.backdrop.backdrop_drawn);
    EXPECT_EQ(game->session_records.backdrop.backdrop_rng, 0x9E3779B97F4A7C15ull);
    EXPECT_TRUE(
        log.has("the menu's backdrop is a random pick of the 3 downloaded campaign tracks: Loop Two"));

    game->leave(executor.engine().scenes);
    open_backdrop(*game, executor.engine().resource_manager);
    ASSERT_TRUE(game->session);
    EXPECT_EQ(game->session->identity.track_title,
              game->session_records.campaign.get()[game->menus.menu.selected_campaign()].name);
    EXPECT_EQ(game->session_records.backdrop.backdrop_rng, 0x9E3779B97F4A7C15ull) << "drawn once";
}

TEST_F(Backdrop, ItsLeaveKeepsTheMenuAsItIsAndTakesItsNodesAway) {
    auto game = make();
    const std::uint32_t nodes_before = scene(*game).graph.node_count();
    open_backdrop(*game, executor.engine().resource_manager);
    shown(*game);
    ASSERT_FALSE(game->session->room.net) << "the backdrop has no room to tell";
    ASSERT_FALSE(game->frame_records.left_track);
    game->menus.menu.screen = client::menu::Screen::Settings;
    game->leave(executor.engine().scenes);
    EXPECT_FALSE(game->session);
    EXPECT_FALSE(game->frame_records.left_track) << "no track of the player's was left";
    EXPECT_EQ(game->menus.menu.screen, client::menu::Screen::Settings)
        << "the menu stays where the player is";
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(scene(*game).graph.node_count(), nodes_before);
}

TEST_F(Backdrop, UnderAScenarioShowsTheMenusTrackWithoutADraw) {
    auto game = make();
    game->scenario.emplace(scenario::Scenario{});
    const std::uint64_t rng = game->session_records.backdrop.backdrop_rng;
    open_backdrop(*game, executor.engine().resource_manager);
    ASSERT_TRUE(game->session);
    EXPECT_EQ(game->session->identity.track_title,
              game->session_records.campaign.get()[game->menus.menu.selected_campaign()].name);
    EXPECT_FALSE(game->session_records.backdrop.backdrop_drawn);
    EXPECT_EQ(game->session_records.backdrop.backdrop_rng, rng) << "no draw";
}

TEST_F(Backdrop, AMissingTrackIsDownloadedOnceAndNotShown) {
    SessionLog log;
    for (session::CampaignMap& map : campaign_) map.folder = "elsewhere";
    const std::string id = campaign_[selected_].id;
    auto game = make();
    for (int i = 0; i < 3; ++i) {
        game->frame_records.left_track = true;
        open_backdrop(*game, executor.engine().resource_manager);
        EXPECT_FALSE(game->frame_records.left_track);
    }
    EXPECT_FALSE(game->session);
    EXPECT_TRUE(game->session_records.backdrop.backdrop_drawn) << "the draw is spent without a candidate";
    EXPECT_EQ(files.fetched.size(), 1u);
    EXPECT_EQ(
        std::count(
            log.lines.begin(), log.lines.end(),
            fmt::format("the menu's backdrop, campaign track {}, is not downloaded yet: downloading it", id)),
        1);
    EXPECT_TRUE(game->session_records.backdrop.backdrop_seen.contains(id));
}

// Closing the window leaves the track and asks the loop to end; the pass
// that ends it shows no backdrop and downloads no track.
TEST_F(Backdrop, AGameAskedToEndOpensNoBackdropAndDownloadsNothing) {
    auto game = make();
    running = false;
    step(*game);
    EXPECT_FALSE(game->session) << "a track on disk is not opened";
    for (session::CampaignMap& map : campaign_) map.folder = "elsewhere";  // the list the game was handed
    step(*game);
    EXPECT_TRUE(files.fetched.empty()) << "a missing track is not downloaded";
    EXPECT_FALSE(game->arrival.track_fetch);
    running = true;
    step(*game);
    EXPECT_EQ(files.fetched.size(), 1u) << "a menu that goes on asks for its backdrop";
}

// Leaving the player's own track, the menu shows only "Loading" and takes
// no key while its backdrop loads; once the backdrop plays, or when there is
// none to open (a track still to download), the menu is the player's again.
TEST_F(Backdrop, AfterTheirTrackTheMenuWaitsUnderTheLoadingTextForTheBackdrop) {
    using ::client::menu::MenuKey;
    auto game = make();
    shown(*game);
    EXPECT_FALSE(game->hud_records.backdrop_loading) << "the first backdrop loads under a usable menu";
    auto c = context();
    // Whether Down moves the page's cursor (the page left to is the cup's).
    const auto moved = [&] {
        const std::string before = game->menus.menu.render(client::testing::menu_env(*game));
        auto key = context();
        game->menu_key(MenuKey::Down, key);
        return game->menus.menu.render(client::testing::menu_env(*game)) != before;
    };
    for (const bool download_first : {false, true}) {
        SCOPED_TRACE(download_first ? "the backdrop waits for its download" : "the backdrop on disk");
        game->leave(c.scenes);  // the backdrop, as the menu's solo start leaves it
        EXPECT_FALSE(game->hud_records.backdrop_loading) << "leaving the backdrop itself holds nothing";
        game->start_solo(c, 0);
        load(*game);
        ASSERT_EQ(game->state, GameState::Playing);
        EXPECT_FALSE(game->hud_records.backdrop_loading);
        if (download_first)
            for (session::CampaignMap& map : campaign_)
                map.folder = "elsewhere";  // the list the game was handed
        game->leave(c.scenes);
        EXPECT_TRUE(game->hud_records.backdrop_loading);
        EXPECT_TRUE(game->hud_records.covered(true, game->frame_records.settle_frames));
        EXPECT_FALSE(moved()) << "a key under the loading text is dropped";
        if (download_first) {
            step(*game);
            EXPECT_FALSE(game->session) << "nothing opens before the download";
            EXPECT_FALSE(game->hud_records.backdrop_loading) << "no load to wait for";
            settle(*game);
            EXPECT_TRUE(moved());
            continue;
        }
        for (int i = 0; i < 50 && !(game->session && game->session->track); ++i) {
            EXPECT_TRUE(game->hud_records.backdrop_loading) << "step " << i;
            step(*game);
        }
        ASSERT_TRUE(game->session && game->session->track && game->session->backdrop.on);
        EXPECT_FALSE(game->hud_records.backdrop_loading) << "the backdrop plays";
        EXPECT_FALSE(moved()) << "the backdrop's first frames settle under the loading text";
        settle(*game);
        EXPECT_TRUE(moved());
    }
}

TEST_F(Backdrop, TheAuthorsDriveUntilARecordRunReplacesItAtOnce) {
    SessionLog log;
    auto game = make();
    shown(*game);
    session::Session& s = *game->session;
    const auto author = game::race::Replay::try_from_bytes(author_bytes());
    ASSERT_TRUE(author);
    ASSERT_TRUE(s.backdrop.inputs);
    EXPECT_EQ(*s.backdrop.inputs, author->inputs);
    EXPECT_FALSE(s.backdrop.unrecorded);
    EXPECT_TRUE(log.has("the menu drives the author's recording of track test_loop"));

    s.backdrop.run.emplace();
    game->session_records.pending_ghost = record(golden_bytes());
    session::drive_backdrop_record(*game->session, game->session_records.pending_ghost,
                                   game->session_records.campaign);
    EXPECT_FALSE(game->session_records.pending_ghost);
    const auto golden = game::race::Replay::try_from_bytes(golden_bytes());
    ASSERT_TRUE(golden);
    EXPECT_EQ(*s.backdrop.inputs, golden->inputs);
    EXPECT_FALSE(s.backdrop.run) << "started afresh by the next tick";
    ASSERT_TRUE(s.backdrop.driver);
    EXPECT_EQ(s.backdrop.driver->name, "Rec Holder");
    EXPECT_TRUE(log.has("the menu drives the record of track test_loop: 0:22.9518 by Rec Holder"));
}

TEST_F(Backdrop, ARecordOfAnotherBuildOrThatDoesNotDecodeFallsBackToTheAuthors) {
    SessionLog log;
    auto game = make();
    shown(*game);
    session::Session& s = *game->session;
    auto other = game::race::Replay::try_from_bytes(golden_bytes());
    ASSERT_TRUE(other);
    other->track_hash[0] ^= 0xFF;
    s.backdrop.inputs.reset();
    game->session_records.pending_ghost = record(other->to_bytes());
    session::drive_backdrop_record(*game->session, game->session_records.pending_ghost,
                                   game->session_records.campaign);
    EXPECT_TRUE(log.has("the record of track test_loop was driven on another build of the track"));
    const auto author = game::race::Replay::try_from_bytes(author_bytes());
    ASSERT_TRUE(s.backdrop.inputs);
    EXPECT_EQ(*s.backdrop.inputs, author->inputs);

    std::vector<std::uint8_t> cut = golden_bytes();
    cut.resize(cut.size() / 2);
    game->session_records.pending_ghost = record(cut);
    session::drive_backdrop_record(*game->session, game->session_records.pending_ghost,
                                   game->session_records.campaign);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.starts_with("the record of track test_loop ") &&
               line.find("another build") == std::string::npos;
    }));
}

TEST_F(Backdrop, ATruncatedAuthorsRecordingShowsTheTrackAloneAndTheGameGoesOn) {
    SessionLog log;
    std::vector<std::uint8_t> cut = author_bytes();
    cut.resize(cut.size() - 7);
    write_file(work_ / "data/maps/test_loop/author.replay", cut);
    auto game = make();
    shown(*game);
    EXPECT_TRUE(game->session->backdrop.unrecorded);
    EXPECT_FALSE(game->session->backdrop.inputs);
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
        return line.starts_with("the AUTHOR recording beside track test_loop does not decode: ");
    }));
    step(*game);
    EXPECT_TRUE(game->session) << "the game goes on";
}

TEST_F(Backdrop, AMissingAuthorsRecordingShowsTheTrackAlone) {
    SessionLog log;
    fs::remove(work_ / "data/maps/test_loop/author.replay");
    auto game = make();
    shown(*game);
    EXPECT_TRUE(game->session->backdrop.unrecorded);
    EXPECT_TRUE(log.has("data/maps/test_loop/author.replay is missing: the track plays without that ghost"));
}

TEST_F(Backdrop, ItsRecordingDrivesFromTheFirstTickUnderTheRisenAerialView) {
    auto game = make();
    shown(*game);
    session::Session& s = *game->session;
    ASSERT_TRUE(s.drawing.aerial_view);
    const session::camera::AerialView& rig = *s.drawing.aerial_view;
    EXPECT_EQ(rig.view, session::camera::VIEW_AERIAL);
    EXPECT_FLOAT_EQ(rig.started_at, static_cast<float>(game->now) - 3.0f) << "risen already";
    EXPECT_EQ(rig.start_angle, 0.0f);
    EXPECT_FALSE(rig.blend_from);
    ASSERT_TRUE(s.backdrop.inputs);

    // The menu's keys (the arrows steer in play) move the menu, not the car.
    game->inputs.input.held.insert(client::settings::Action::SteerLeft);
    const game::sim::Vec3 line = s.run->car.position;
    constexpr std::uint64_t TICKS = 800;  // 4 s: through the countdown and off the line
    std::vector<double> travelled;
    for (std::uint64_t i = 0; i < TICKS; ++i) {
        game->tick();
        client::testing::place_cars_and_camera(*game, executor.engine().scenes, 1.0f, 1.0f / 200.0f);
        ASSERT_TRUE(s.backdrop.run) << "the recording drives at tick " << i;
    }
    EXPECT_EQ(rig.view, session::camera::VIEW_AERIAL) << "a held key does not end it";
    EXPECT_EQ(s.backdrop.run->ticks, TICKS);

    // The recording's car has driven off while the idle player's car stands
    // at the line, out of sight.
    game::race::RunState replayed = game::race::RunState::at_start(game->tuning.car_params, *s.track);
    for (std::uint64_t t = 0; t < TICKS; ++t)
        (void)game::race::tick(
            game->tuning.car_params, *s.track, replayed,
            (t < s.backdrop.inputs->size() ? (*s.backdrop.inputs)[t] : game::wire::WireInput{}).decode());
    EXPECT_EQ(s.backdrop.run->car.position, replayed.car.position) << "driven as recorded";
    const auto gone = [&](const game::sim::Vec3& p) {
        const double dx = (p.x - line.x).to_f64(), dz = (p.z - line.z).to_f64();
        return std::sqrt(dx * dx + dz * dz);
    };
    EXPECT_GT(gone(s.backdrop.run->car.position), 5.0);
    EXPECT_LT(gone(s.run->car.position), 0.5);
    ASSERT_TRUE(s.own.car);
    EXPECT_FALSE(scene(*game).graph[s.own.car->root].base().visibility());
    ASSERT_TRUE(s.backdrop.car) << "the recording's car is drawn";
    EXPECT_TRUE(scene(*game).graph[s.backdrop.car->root].base().visibility());
}

TEST_F(Backdrop, TheAerialViewFollowsItsCarWhichWearsTheRecordHoldersLook) {
    auto game = make();
    shown(*game);
    session::Session& s = *game->session;
    ASSERT_TRUE(s.drawing.aerial_view);
    const session::camera::AerialView& rig = *s.drawing.aerial_view;
    const auto& graph = scene(*game).graph;
    const auto camera_eye = [&] {
        return glm::vec3(*graph[game->cameras.camera].base().local_transform().local_position());
    };
    const auto car_at = [&] {
        const auto& p = s.backdrop.run->car.position;
        return glm::vec3(p.x.to_f64(), p.y.to_f64(), p.z.to_f64());
    };
    game->tick();
    client::testing::place_cars_and_camera(*game, executor.engine().scenes, 1.0f, 1.0f / 200.0f);
    ASSERT_TRUE(s.backdrop.run);
    // The first frame circles the whole track: the car is only followed
    // once the view has risen, blending in over 3 s.
    EXPECT_LT(glm::length(rig.last_view.target - rig.centre), 1e-3f);
    EXPECT_TRUE(rig.follow.primed);
    ASSERT_TRUE(s.backdrop.car);
    EXPECT_EQ(graph[s.backdrop.car->root].base().name().text(), "aerial_replay");
    ASSERT_TRUE(s.backdrop.look && game->session_records.local_appearance);
    EXPECT_EQ(*s.backdrop.look, *game->session_records.local_appearance)
        << "the author's recording wears the player's look";

    for (int i = 0; i < 3 * 200 + 10; ++i) {
        game->tick();
        client::testing::place_cars_and_camera(*game, executor.engine().scenes, 1.0f, 1.0f / 200.0f);
    }
    EXPECT_EQ(rig.follow.share, 1.0f);
    EXPECT_EQ(rig.view, session::camera::VIEW_AERIAL);
    const float off = glm::length(rig.last_view.target - rig.last_view.eye);
    EXPECT_LT(off, 110.0f) << "nearer than the track's framing";
    EXPECT_LT(glm::length(rig.last_view.target - car_at()), 15.0f) << "looking at the car";
    EXPECT_LT(glm::length(camera_eye() - rig.last_view.eye), 1e-3f) << "handed to the scene's camera";

    // A record run by another driver: the car is built again in that
    // driver's look, once.
    s.backdrop.driver = session::KeptDriver{"", "de", std::nullopt};
    client::testing::place_cars_and_camera(*game, executor.engine().scenes, 1.0f, 1.0f / 200.0f);
    ASSERT_TRUE(s.backdrop.car && s.backdrop.look);
    EXPECT_EQ(s.backdrop.look->color, 0xFF3939E5u) << "an empty name has hue 0";
    EXPECT_EQ(s.backdrop.look->name, "");
    EXPECT_EQ(s.backdrop.look->flag, "de");
    const auto built = s.backdrop.car->root;
    client::testing::place_cars_and_camera(*game, executor.engine().scenes, 1.0f, 1.0f / 200.0f);
    EXPECT_EQ(s.backdrop.car->root, built) << "an unchanged look is not built again";
    EXPECT_TRUE(graph.is_valid_handle(built));
#ifndef __SANITIZE_ADDRESS__
    // Once built, a frame of the backdrop's car and camera makes nothing.
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    client::testing::place_cars_and_camera(*game, executor.engine().scenes, 1.0f, 1.0f / 200.0f);
    EXPECT_EQ(common::testing::allocations_made_on_this_thread() - before, 0u);
#endif
}

// ---- the ghost raced beside a solo run ----

class Ghosts : public Backdrop {
protected:
    Ghosts() {
        write_file(work_ / "data/maps/test_loop/gold.replay",
                   read_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/gold.replay"));
    }
    // A solo start on test_loop racing `choice`, loaded and counting down.
    std::unique_ptr<Game> solo(const std::string& choice) {
        auto game = make();
        game->settings.race_against = choice;
        auto c = context();
        game->start_solo(c, 0);
        load(*game);
        EXPECT_EQ(game->state, GameState::Playing);
        return game;
    }
    static game::race::Replay decoded(const std::vector<std::uint8_t>& bytes) {
        auto replay = game::race::Replay::try_from_bytes(bytes);
        if (!replay) throw std::runtime_error(replay.error().message);
        return std::move(*replay);
    }
};

TEST_F(Ghosts, OwnWithoutABestRacesTheRecordGhostThatArrives) {
    SessionLog log;
    auto game = solo("own");
    session::Session& s = *game->session;
    EXPECT_EQ(s.ghosts.source, session::GHOST_NONE);
    EXPECT_FALSE(s.ghosts.run);
    game->session_records.pending_ghost = record(golden_bytes());
    drive_record_ghost(*game);
    EXPECT_EQ(s.ghosts.source, session::GHOST_RECORD);
    ASSERT_TRUE(s.ghosts.run) << "arrived in the countdown: started at once";
    EXPECT_EQ(s.ghosts.run->run.ticks, s.run->ticks);
    EXPECT_EQ(s.notices.text, "Record ghost   Rec Holder   0:22.9518");
    ASSERT_TRUE(s.ghosts.driver);
    EXPECT_EQ(s.ghosts.driver->name, "Rec Holder");
    EXPECT_TRUE(log.has("record ghost of track test_loop: 0:22.9518 by Rec Holder"));
}

// The site names the record's driver: a name of 1 MiB with controls, a CR
// LF and a line separator reaches the notice as its cut, on one row; the
// ghost keeps the name as sent, for the tag's flag and the own-run match.
TEST_F(Ghosts, TheRecordGhostsNoticeShowsTheDriversCut) {
    auto game = solo("own");
    session::Session& s = *game->session;
    std::string name = "Zed\x1b[2J\r\n[INFO] forged\xe2\x80\xa8";
    name += std::string(1 << 20, 'z');
    session::PendingGhost pending = record(golden_bytes());
    pending.driver.name = name;
    game->session_records.pending_ghost = std::move(pending);
    drive_record_ghost(*game);
    ASSERT_EQ(s.ghosts.source, session::GHOST_RECORD);
    const std::string_view notice = s.notices.text;
    // Cut as short as a watched driver's name, so the notice is one row.
    EXPECT_EQ(notice, "Record ghost   Zed [2J  [INFO] forged \u2026   0:22.9518") << notice.substr(0, 80);
    ASSERT_TRUE(s.ghosts.driver);
    EXPECT_EQ(s.ghosts.driver->name, name);
}

// A scenario keeps the first record ghost raced, the one of the track it
// starts on: the next track's record ghost races but is not the fact.
TEST_F(Ghosts, AScenarioKeepsTheFirstRecordGhostRaced) {
    auto game = solo("own");
    game->scenario.emplace(*client::scenario::get_scenario("idle"));
    session::Session& s = *game->session;
    const std::pair<std::string, std::string> first{client::scenario::campaign_folder("0001"), "Rec Holder"};
    for (const char* track : {"0001", "0167"}) {
        SCOPED_TRACE(track);
        s.identity.board_track = track;
        game->session_records.pending_ghost = record(golden_bytes());
        s.notices.text.clear();
        drive_record_ghost(*game);
        EXPECT_EQ(s.notices.text, "Record ghost   Rec Holder   0:22.9518") << "raced";
        EXPECT_EQ(game->scenario->facts.record_ghost, first);
    }
}

TEST_F(Ghosts, OwnWithABestParksTheRecordGhost) {
    SessionLog log;
    game::race::Replay best = decoded(golden_bytes());
    best.car = ClientConfig{}.car;
    ASSERT_TRUE(client::content::records::offer_personal_best(client::content::config_dir(), best));
    auto game = solo("own");
    session::Session& s = *game->session;
    EXPECT_EQ(s.ghosts.source, session::GHOST_OWN_BEST);
    EXPECT_EQ(s.ghosts.time, best.finish);
    game->session_records.pending_ghost = record(golden_bytes());
    drive_record_ghost(*game);
    EXPECT_EQ(s.ghosts.source, session::GHOST_OWN_BEST);
    EXPECT_TRUE(
        log.has("the record ghost stays parked on track test_loop: this computer has a ghost of its own"));
}

TEST_F(Ghosts, RecordRacesTheAuthorFirstThenTheFasterOfTheTwo) {
    const game::race::Replay author = decoded(author_bytes());
    const game::race::Replay golden = decoded(golden_bytes());
    ASSERT_TRUE(author.finish && golden.finish);
    {
        SessionLog log;
        auto game = solo("record");
        session::Session& s = *game->session;
        EXPECT_EQ(s.ghosts.source, session::GHOST_SHIPPED);
        EXPECT_EQ(s.notices.text, "Author ghost   " + game::race::format_time(*author.finish));
        // A record as fast as the author's replaces it: a tie goes to the record.
        game->session_records.pending_ghost = record(author_bytes());
        drive_record_ghost(*game);
        EXPECT_EQ(s.ghosts.source, session::GHOST_RECORD);
        // With the record racing, the author's drive at least as slow stays parked.
        drive_shipped_ghost(*game);
        EXPECT_EQ(s.ghosts.source, session::GHOST_RECORD);
        EXPECT_TRUE(log.has(
            "the author's own drive of track test_loop stays parked: the record is at least as fast"));
    }
    {
        SessionLog log;
        auto game = solo("record");
        session::Session& s = *game->session;
        game->session_records.pending_ghost = record(golden_bytes());
        drive_record_ghost(*game);
        if (*author.finish < *golden.finish) {
            EXPECT_EQ(s.ghosts.source, session::GHOST_SHIPPED);
            EXPECT_TRUE(log.has(
                "the record ghost stays parked on track test_loop: the author's own drive is faster"));
        } else {
            EXPECT_EQ(s.ghosts.source, session::GHOST_RECORD);
        }
    }
}

TEST_F(Ghosts, AMedalChoiceRacesItsRecordingAndParksTheRecord) {
    SessionLog log;
    auto game = solo("gold");
    session::Session& s = *game->session;
    EXPECT_EQ(s.ghosts.source, session::GHOST_SHIPPED);
    EXPECT_EQ(s.ghosts.name, "GOLD");
    EXPECT_TRUE(s.notices.text.starts_with("Racing the GOLD ghost   "));
    game->session_records.pending_ghost = record(golden_bytes());
    drive_record_ghost(*game);
    EXPECT_EQ(s.ghosts.name, "GOLD");
    EXPECT_TRUE(
        log.has("the record ghost stays parked on track test_loop: the medal ghost drives that medal's own "
                "recording"));
}

TEST_F(Ghosts, WithShowGhostOffOneArrivingInTheCountdownWaits) {
    auto game = make();
    game->settings.show_ghost = false;
    game->settings.race_against = "own";
    auto c = context();
    game->start_solo(c, 0);
    load(*game);
    game->session_records.pending_ghost = record(golden_bytes());
    drive_record_ghost(*game);
    EXPECT_EQ(game->session->ghosts.source, session::GHOST_RECORD);
    EXPECT_FALSE(game->session->ghosts.run) << "installed, not started";
}

TEST_F(Ghosts, ARecordingShorterThanTheRunGetsIdleInputPastItsEnd) {
    auto game = solo("own");
    session::Session& s = *game->session;
    s.ghosts.best_inputs =
        std::vector<game::wire::WireInput>(5, game::wire::WireInput{{0, 0, 255, 0, 0, 0, 0}});
    s.ghosts.source = session::GHOST_SHIPPED;
    const auto ghost = session::GhostRun::start(s.ghosts, game->tuning.car_params, *s.track, 40);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->run.ticks, 40u);
    // The same run driven by hand: five recorded inputs, then all zero.
    game::race::RunState by_hand = game::race::RunState::at_start(game->tuning.car_params, *s.track);
    for (std::uint64_t t = 0; t < 40; ++t)
        (void)game::race::tick(game->tuning.car_params, *s.track, by_hand,
                               (t < 5 ? (*s.ghosts.best_inputs)[t] : game::wire::WireInput{}).decode());
    EXPECT_EQ(game::wire::hash_car_state(ghost->run.car), game::wire::hash_car_state(by_hand.car));
}

TEST_F(Ghosts, AGhostOfAnotherDriveHashIsRefusedWithItsLine) {
    SessionLog log;
    game::race::Replay other = decoded(golden_bytes());
    other.track_hash[3] ^= 0x10;
    const fs::path path = work_ / "other.replay";
    write_file(path, other.to_bytes());
    config.ghost = path;
    auto game = solo("own");
    EXPECT_EQ(game->session->ghosts.source, session::GHOST_NONE);
    EXPECT_TRUE(log.has(fmt::format(
        "--ghost {} is a recording of another build of the track, not of test_loop", path.string())));
    // The golden replay itself races.
    write_file(path, golden_bytes());
    auto again = solo("own");
    EXPECT_EQ(again->session->ghosts.source, session::GHOST_SHIPPED);
    EXPECT_EQ(again->session->ghosts.name, "ghost");
}

// A --ghost that is no regular file, or is larger than any recording, is one
// sentence in the log and a notice, at once, and the race goes on without a
// ghost; the path is taken as the command line hands it over.
TEST_F(Ghosts, AGhostThatIsNoRegularFileIsOneSentenceAndTheRaceGoesOn) {
    const fs::path pipe = work_ / "pipe.replay";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", work_ / "zero.replay");
    fs::create_directory(work_ / "folder.replay");
    write_file(work_ / "golden.replay", golden_bytes());
    { std::ofstream big(work_ / "big.replay", std::ios::binary); }
    fs::resize_file(work_ / "big.replay", game::race::max_replay_file_size + 1);
    const std::string device = "it is a character device, not a regular file";
    // Typed in the game's own folder, the test's working folder.
    struct Case {
        fs::path given;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", device},
        {"pipe.replay", "it is a named pipe, not a regular file"},
        {"zero.replay", device},
        {"folder.replay", "Is a directory"},
        {"golden.replay/", "Not a directory"},
        {"none/../golden.replay", "No such file or directory"},
        {"big.replay", fmt::format("it holds more than {} bytes, the most a ghost may hold",
                                   game::race::max_replay_file_size)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.string());
        SessionLog log;
        ClientConfig given;
        given.ghost = c.given;
        start::take_player_paths(given, std::nullopt);
        ASSERT_EQ(given.ghost, c.given);
        config.ghost = given.ghost;
        auto game = solo("own");
        const session::Session& s = *game->session;
        EXPECT_EQ(s.ghosts.source, session::GHOST_NONE);
        EXPECT_FALSE(s.ghosts.run);
        EXPECT_TRUE(log.has(fmt::format("cannot read ghost {}: {}", c.given.string(), c.reason)));
        EXPECT_EQ(s.notices.text, fmt::format("The ghost {} could not be read.", c.given.string()));
        ASSERT_TRUE(s.run);
        EXPECT_EQ(s.run->phase, game::race::Phase::Countdown);
    }
    // The good recording beside them races.
    config.ghost = "golden.replay";
    auto game = solo("own");
    EXPECT_EQ(game->session->ghosts.source, session::GHOST_SHIPPED);
}

// The map's JSON grown by four spaces: other bytes, so another SHA-256, and
// the same drive.
std::vector<std::uint8_t> padded_glb(std::vector<std::uint8_t> glb) {
    const auto u32 = [&glb](std::size_t at) {
        return std::uint32_t{glb[at]} | std::uint32_t{glb[at + 1]} << 8 | std::uint32_t{glb[at + 2]} << 16 |
               std::uint32_t{glb[at + 3]} << 24;
    };
    const auto put = [&glb](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) glb[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::uint32_t json = u32(12);
    glb.insert(glb.begin() + 20 + json, 4, static_cast<std::uint8_t>(' '));
    put(12, json + 4);
    put(8, u32(8) + 4);
    return glb;
}

TEST_F(Ghosts, TheGoldenReplayStillRacesWhenOnlyTheMapsLooksChange) {
    const std::vector<std::uint8_t> original =
        read_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb");
    const std::vector<std::uint8_t> padded = padded_glb(original);
    write_file(work_ / "data/maps/test_loop/map.glb", padded);
    const fs::path path = work_ / "golden.replay";
    write_file(path, golden_bytes());
    config.ghost = path;
    auto game = solo("own");
    const session::Session& s = *game->session;
    ASSERT_TRUE(s.track);
    EXPECT_NE(s.track->file_hash, game::track::sha256(original)) << "the file changed";
    EXPECT_EQ(s.track->drive_hash, decoded(golden_bytes()).track_hash) << "the drive did not";
    EXPECT_EQ(s.ghosts.source, session::GHOST_SHIPPED);
    EXPECT_TRUE(s.ghosts.run);
}
}  // namespace
}  // namespace client::app
