// A campaign track that is not on the disk, asked for by a solo start or a
// room and fetched from the site stand-in on loopback through the game's
// update steps: on arrival the run starts; a failed download brings the
// player back to the menu with a notice and an error in the log. A map the
// engine held already is read again first, and the track starts once the
// engine reports it; a reread never reported ends as a failed download.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "client/app/game.hpp"
#include "client/session/session.hpp"
#include "client/session/session_flow.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/content/track_store_support.hpp"
#include "client/tests/support/game_data.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::app {
namespace track_arrival_tests {

namespace fs = std::filesystem;
using client::track_store_tests::SharedLog;
using client::track_store_tests::TrackBuild;

// A game run from a working folder of its own, with the stand-in scene
// build, whose track downloads go to the site stand-in.
class TrackArrival : public ::testing::Test {
protected:
    TrackArrival() : before_(fs::current_path()) {
        work_ = home_.root() / "work";
        fs::create_directories(work_);
        client::testing::link_game_data(work_);
        fs::current_path(work_);
        const auto& entry = client::content::campaign::maps().at(0);
        campaign_ = {{build.id, build.folder, entry.name}};
        files.real_fetch = true;
        config.no_update = true;
        config.no_sound = true;
    }
    ~TrackArrival() override {
        game.reset();  // its fetch and store go before the stand-in
        fs::current_path(before_);
    }

    void make() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        ASSERT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
        game->account_records.account.site_base = site.website().base();
        game->account_records.account.records_base = site.records().base();
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }

    // Update steps until the download has been answered and what it started
    // has left the loading state; fails after 20 s of real time.
    void step_until_settled() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game->arrival.track_fetch || game->state == GameState::Loading) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the download never settled";
            game->frame_records.loading_frames = 2;
            auto c = context();
            ASSERT_TRUE(game->update(c).has_value());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string notice() const {
        return fmt::format("Couldn't download {}. Check your internet and try again.",
                           client::content::campaign::maps().at(0).name);
    }

    client::testing::ScopedHome home_;
    fs::path work_;
    const TrackBuild build = TrackBuild::of(0);
    ClientConfig config;
    client::testing::SiteStandIn site;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;

    std::vector<session::CampaignMap> campaign_ = session::campaign_maps();  // the game's campaign list
    std::vector<session::CampaignMap> stand_in_;  // a campaign list of a test's own

private:
    fs::path before_;
};

TEST_F(TrackArrival, AMissingCampaignTrackIsFetchedThenTheSoloRunStarts) {
    build.serve(site);
    make();
    auto c = context();
    game->start_solo(c, 0);
    ASSERT_TRUE(game->arrival.track_fetch) << "the download is kept on the game";
    EXPECT_EQ(game->arrival.track_fetch->track(), build.id);
    EXPECT_EQ(game->arrival.track_fetch->map_path(), build.rel("map.glb"));
    EXPECT_FALSE(game->session);

    step_until_settled();
    EXPECT_EQ(game->state, GameState::Playing);
    ASSERT_TRUE(game->session);
    EXPECT_EQ(game->session->identity.track_path, build.rel("map.glb"));
    EXPECT_EQ(game->session->identity.board_track, build.id);
    EXPECT_FALSE(game->session_records.solo.solo_after_fetch);
    EXPECT_EQ(stand_in.built, std::vector<std::string>{build.rel("map.glb")});
    EXPECT_EQ(client::content_tests::read_file(build.rel("map.glb")),
              client::track_store_tests::text_of(build.map));
    EXPECT_EQ(site.records().count("GET", "/api/game/track"), 1u);
    EXPECT_EQ(site.website().count("GET", build.served("map.glb")), 1u);
}

// The menu asks for its missing backdrop track once, and the track goes
// behind the menu as soon as it lands.
TEST_F(TrackArrival, AMissingBackdropTrackIsFetchedOnceAndGoesBehindTheMenuWhenItLands) {
    build.serve(site);
    make();
    // The backdrop shows the menu's selected campaign track: the one built
    // here stands at that place of the list.
    const std::size_t selected = game->menus.menu.selected_campaign();
    stand_in_.assign(selected + 1, {.id = "9999", .folder = "campaign/9999", .name = "Elsewhere"});
    stand_in_.back() = campaign_.front();
    game->session_records.campaign = stand_in_;
    SharedLog log;
    auto c = context();
    ASSERT_TRUE(game->update(c).has_value());
    ASSERT_EQ(game->session_records.backdrop.backdrop_track, std::optional<std::string>(build.id));
    ASSERT_TRUE(game->arrival.track_fetch);
    EXPECT_TRUE(game->session_records.backdrop.backdrop_seen.contains(build.id));
    // Steps while it downloads ask for nothing more.
    for (int i = 0; i < 3 && game->arrival.track_fetch; ++i) ASSERT_TRUE(game->update(c).has_value());

    step_until_settled();
    EXPECT_TRUE(log.has(fmt::format("the menu's backdrop track {} has landed: it goes behind the menu",
                                    build.rel("map.glb"))));
    EXPECT_FALSE(game->session_records.backdrop.backdrop_track);
    EXPECT_FALSE(game->session_records.backdrop.backdrop_seen.contains(build.id));
    ASSERT_TRUE(game->session);
    EXPECT_TRUE(game->session->backdrop.on);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(stand_in.built, std::vector<std::string>{build.rel("map.glb")});
    EXPECT_EQ(site.website().count("GET", build.served("map.glb")), 1u);
}

TEST_F(TrackArrival, AFailedDownloadIsShownAndLoggedAndTheGameGoesOnInTheMenu) {
    struct Case {
        std::string what;
        bool room;          // a room's session waits for the track, else a solo start
        bool records_fail;  // the records service answers 500, else the map is 404
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"solo, records service 500", false, true, "the records service answered 500: down for a moment"},
        {"solo, map 404", false, false, "the website answered 404"},
        {"room, map 404", true, false, "the website answered 404"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        SharedLog log;
        site.records().script("GET", "/api/game/track",
                              {{.status = 200, .body = build.description().dump()}});
        if (k.records_fail)
            site.records().script("GET", "/api/game/track",
                                  {{.status = 500, .body = "down for a moment\nmore"}});
        // No file is scripted on the website: every download answers 404.
        make();
        auto c = context();
        if (k.room) {
            game->session = session::Session(std::nullopt, std::chrono::steady_clock::now());
            game->session->identity.track_path = build.rel("map.glb");
            game->session->identity.awaiting_download = true;
            game->state = GameState::Loading;
            client::session::start_track_fetch(game->arrival, game->account_records.account, build.id,
                                               build.rel("map.glb"));
        } else {
            game->start_solo(c, 0);
        }
        ASSERT_TRUE(game->arrival.track_fetch);
        step_until_settled();
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_FALSE(game->session) << "nothing is left waiting";
        EXPECT_FALSE(game->session_records.solo.solo_after_fetch);
        EXPECT_EQ(game->menus.menu_notice, notice());
        EXPECT_TRUE(stand_in.built.empty());
        const std::string logged = fmt::format("track {} did not download: ", build.id);
        ASSERT_EQ(log.count_starting(logged), 1u);
        for (const std::string& line : log.lines()) {
            if (line.starts_with(logged)) {
                EXPECT_NE(line.find(k.detail), std::string::npos) << line;
            }
        }
        EXPECT_FALSE(fs::exists(build.rel("map.glb")));
        game.reset();
    }
}

// A scripted run keeps the id of every track that landed while it ran, for
// its checks; a download that failed adds none.
TEST_F(TrackArrival, AScenarioKeepsTheIdOfEveryTrackThatLanded) {
    struct Case {
        std::string what;
        bool served;  // else the map is 404
        std::vector<std::string> downloaded;
    };
    const std::vector<Case> cases = {
        {"the map is 404", false, {}},
        {"the track lands", true, {client::scenario::campaign_folder(build.id)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.served)
            build.serve(site);
        else
            site.records().script("GET", "/api/game/track",
                                  {{.status = 200, .body = build.description().dump()}});
        make();
        client::scenario::Scenario scripted;
        scripted.name = "downloads";
        scripted.ticks = 1'000'000'000;  // no verdict while the test steps
        game->scenario.emplace(scripted);
        game->scenario->line_loader =
            [](const fs::path&, const game::track::Track&, const game::sim::car::CarParams&,
               bool) -> std::optional<client::scenario::RacingLine> { return std::nullopt; };
        auto c = context();
        game->start_solo(c, 0);
        ASSERT_TRUE(game->arrival.track_fetch);
        EXPECT_TRUE(game->scenario->facts.downloaded.empty()) << "nothing has landed yet";
        step_until_settled();
        EXPECT_EQ(game->state, k.served ? GameState::Playing : GameState::MainMenu);
        EXPECT_EQ(game->scenario->facts.downloaded, k.downloaded);
        game.reset();
    }
}

// Leaving while a track downloads drops the download with the solo start
// waiting on it: the track landing later starts nothing.
TEST_F(TrackArrival, LeavingDropsTheDownloadAndTheSoloStartWaitingOnIt) {
    build.serve(site);
    make();
    auto c = context();
    game->start_solo(c, 0);
    ASSERT_TRUE(game->arrival.track_fetch);
    ASSERT_TRUE(game->session_records.solo.solo_after_fetch);
    game->leave(c.scenes);
    EXPECT_FALSE(game->arrival.track_fetch);
    EXPECT_FALSE(game->session_records.solo.solo_after_fetch);
    EXPECT_EQ(game->state, GameState::MainMenu);
    // Well past the time a download on loopback takes (the test above
    // settles in a few steps), nothing has started.
    for (int i = 0; i < 100; ++i) {
        auto step = context();
        ASSERT_TRUE(game->update(step).has_value());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(game->session);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_TRUE(stand_in.built.empty());
}

// The engine asked for the map before its file came (an older build's, or
// none at all): the landed track waits for the engine to read it again.
class TrackReread : public TrackArrival {
protected:
    // The map as the engine holds it before the download lands.
    void engine_holds_the_map() {
        auto& manager = executor.engine().resource_manager;
        manager.update_or_load_registry();
        held = manager.request_untyped(build.rel("map.glb"));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (held->is_loading()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the first load never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The solo start or the room's session that waits for the track.
    void ask(bool room) {
        auto c = context();
        if (room) {
            game->session = session::Session(std::nullopt, std::chrono::steady_clock::now());
            game->session->identity.track_path = build.rel("map.glb");
            game->session->identity.awaiting_download = true;
            game->state = GameState::Loading;
            client::session::start_track_fetch(game->arrival, game->account_records.account, build.id,
                                               build.rel("map.glb"));
        } else {
            game->start_solo(c, 0);
        }
        ASSERT_TRUE(game->arrival.track_fetch);
    }
    // Steps until the download has landed; fails after 20 s of real time.
    void step_until_landed() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game->arrival.track_fetch) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the download never landed";
            auto c = context();
            ASSERT_TRUE(game->update(c).has_value());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Steps until the reread is reported and what it started has loaded.
    void step_until_read(bool and_loaded) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (game->arrival.track_reload || (and_loaded && game->state == GameState::Loading)) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the reread was never reported";
            game->frame_records.loading_frames = 2;
            auto c = context();
            ASSERT_TRUE(game->update(c).has_value());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The engine's own read of the map has ended: its worker holds the
    // engine's resources until then.
    void settle() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (held && held->is_loading()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the engine's read never ended";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void TearDown() override { settle(); }
    std::optional<kelvane_resource::UntypedResource> held;
};

TEST_F(TrackReread, ALandedMapTheEngineHeldStartsOnlyOnceReadAgain) {
    struct Case {
        std::string what;
        bool room;
        bool room_moves_on;  // the room changes its track while the map is read
    };
    for (const Case& k : std::vector<Case>{{"solo", false, false},
                                           {"the room's track", true, false},
                                           {"a room that left the track", true, true}}) {
        SCOPED_TRACE(k.what);
        fs::remove_all(build.folder);
        build.serve(site);
        make();
        engine_holds_the_map();
        SharedLog log;
        ask(k.room);
        step_until_landed();
        const std::string path = build.rel("map.glb");
        ASSERT_TRUE(game->arrival.track_reload) << "the engine held the map: it is read again first";
        EXPECT_EQ(game->arrival.track_reload->path, path);
        EXPECT_EQ(game->arrival.track_reload->solo.has_value(), !k.room);
        EXPECT_TRUE(stand_in.built.empty()) << "nothing starts before the reread";
        EXPECT_EQ(
            log.count_starting(k.room ? fmt::format("the room's track {} was already loaded from an older "
                                                    "file: reading it again before it starts",
                                                    path)
                                      : fmt::format("track {} was already loaded from an older file: "
                                                    "reading it again before it starts",
                                                    path)),
            1u);
        if (k.room_moves_on) game->session->identity.track_path = "somewhere/else.glb";

        step_until_read(!k.room_moves_on);
        EXPECT_TRUE(log.has(fmt::format("track {} has been read again", path)));
        if (k.room_moves_on) {
            EXPECT_TRUE(log.has(fmt::format("the room left track {} while it was being read", path)));
            EXPECT_TRUE(stand_in.built.empty());
        } else {
            EXPECT_EQ(stand_in.built, std::vector<std::string>{path});
            EXPECT_EQ(game->state, GameState::Playing);
        }
        stand_in.built.clear();
        settle();
        game.reset();
    }
}

TEST_F(TrackReread, AReadNeverReportedIsAFailedDownloadAfterAMinute) {
    for (const bool room : {false, true}) {
        SCOPED_TRACE(room ? "room" : "solo");
        fs::remove_all(build.folder);
        build.serve(site);
        make();
        engine_holds_the_map();
        SharedLog log;
        ask(room);
        step_until_landed();
        ASSERT_TRUE(game->arrival.track_reload);
        // The engine's word is lost: nothing reports the reread any more.
        {
            auto [silent, events] = kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
            game->arrival.track_reload->events = std::move(events);
        }
        const double asked = game->arrival.track_reload->asked_at;
        game->now = asked + 59.0;
        auto c = context();
        ASSERT_TRUE(game->update(c).has_value());
        EXPECT_TRUE(game->arrival.track_reload) << "still within the minute";
        game->now = asked + 60.0;
        ASSERT_TRUE(game->update(c).has_value());
        EXPECT_FALSE(game->arrival.track_reload);
        EXPECT_TRUE(
            log.has(fmt::format("the engine did not read the downloaded track {}", build.rel("map.glb"))));
        EXPECT_EQ(game->state, GameState::MainMenu);
        EXPECT_EQ(game->menus.menu_notice, notice());
        EXPECT_FALSE(game->session_records.solo.solo_after_fetch);
        EXPECT_TRUE(!game->session || game->session->backdrop.on) << "nothing is left waiting";
        // Back in the menu, its backdrop may open the track now on disk;
        // nothing else does.
        if (!stand_in.built.empty()) {
            ASSERT_TRUE(game->session && game->session->backdrop.on);
            EXPECT_EQ(stand_in.built, std::vector<std::string>{game->session->identity.track_path});
        }
        stand_in.built.clear();
        // The game runs on.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(game->update(c).has_value());
        settle();
        game.reset();
    }
}

}  // namespace track_arrival_tests
}  // namespace client::app
