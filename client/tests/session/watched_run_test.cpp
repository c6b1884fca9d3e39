// Watching is not driving: a medal's recording or a board place's run,
// picked to watch on a campaign track, drives the player's car to its finish
// as a labelled ghost, and nothing of it is kept, earned or sent as the
// player's own run. A replay given to watch without a label (--replay) still
// counts. Each run goes through the game's own path: the menu's pick, the
// solo start, the load, the tick to the finish, the HUD and the account's
// pump against a site stand-in on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/records.hpp"
#include "client/hud/update.hpp"
#include "client/menu/menu.hpp"
#include "client/session/session.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/testing/site_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::watched_run_tests {
namespace {

using client::app::Game;
using client::app::GameState;
using game::race::RaceTime;
using game::race::Replay;
namespace fs = std::filesystem;
namespace act = client::menu::act;

constexpr glm::vec2 WINDOW{1280, 720};
constexpr std::string_view PLAYER = "Tester";
constexpr RaceTime OWN_BEST{600000};  // 1:00.0000, slower than every medal
const fs::path TEST_LOOP = "data/maps/test_loop";

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fs::path source() {
    return fs::path(common::testing::source_dir()) / TEST_LOOP;
}

Replay recording(std::string_view file) {
    const std::string bytes = bytes_of(source() / file);
    return Replay::from_bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), file);
}

const content::CampaignMap& first_light() {
    return content::campaign::maps().at(*content::campaign::index_of_id("0001"));
}

hud::HudFonts fonts() {
    static const hud::HudFonts loaded = hud::load_fonts(VELARKIN_SOURCE_DIR);
    return loaded;
}

// test_loop as campaign track 0001 with its shipped recordings (its bronze
// is its silver drive), earning medals by 0001's times, and a player
// signed in to a site stand-in who holds a slow best of their own there and
// on this computer.
class WatchedRun : public ::testing::Test {
protected:
    WatchedRun() : before_(fs::current_path()) {
        const fs::path work = home_.root() / "work";
        put(work / TEST_LOOP / "map.glb", bytes_of(source() / "map.glb"));
        for (const char* file : {"author.replay", "gold.replay", "silver.replay"})
            put(work / TEST_LOOP / file, bytes_of(source() / file));
        put(work / TEST_LOOP / "bronze.replay", bytes_of(source() / "silver.replay"));
        client::testing::link_game_data(work);
        fs::current_path(work);
        config.no_update = true;
        config.no_sound = true;
        // The board's place 2 is the gold drive, by Bo.
        site.records().script("GET", "/api/game/ghost",
                              {{.body = fmt::format(R"({{"driver":"Bo","flag":"se","time":{}}})",
                                                    recording("gold.replay").finish->units) +
                                        "\n" + bytes_of(source() / "gold.replay")}});
        site.records().script("POST", "/api/game/run", {{.status = 202, .body = R"({"id":"r1"})"}});
    }
    ~WatchedRun() override { fs::current_path(before_); }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }

    // The game in its menu, signed in, its own best kept; `replay` given as
    // --replay gives.
    std::unique_ptr<Game> open(std::optional<fs::path> replay) {
        config.replay = std::move(replay);
        app::GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->state = GameState::MainMenu;
        game->frame_records.graphics_ready = true;
        game->settings.player_name = std::string(PLAYER);
        game->account_records.account = client::account::Account(site.website().base(), site.records().base(),
                                                                 std::string("tok"), home_.settings());
        game->account_records.account.status = client::account::status::SignedIn{std::string(PLAYER)};
        const std::vector<content::ProgressRow> rows{{"0001", OWN_BEST, 3}};
        game->menus.progress = content::Progress::from_rows(rows);
        fs::remove_all(content::records::records_dir(content::config_dir()));
        Replay own = recording("silver.replay");
        own.driver = std::string(PLAYER);
        own.car = config.car;
        own.finish = OWN_BEST;
        EXPECT_TRUE(content::records::offer_personal_best(content::config_dir(), own));
        game->inputs.window.screen_size = WINDOW;
        game->hud_records.hud.emplace(hud::Hud::with_fonts(
            ui, fonts(), hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), hud::hud_scale(WINDOW, 1.0f)));
        return game;
    }

    // Update steps until `done`, failing after five seconds in which nothing
    // came: the site's answers arrive on their own threads.
    void step_until(Game& game, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the game never got there";
            game.frame_records.loading_frames = 2;
            auto c = context();
            ASSERT_TRUE(game.update(c).has_value());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void draw_hud(Game& game) {
        for (int i = 0; i < 3; ++i) {
            client::app::hud_steps::update_hud(game, ui);
            ui.update(WINDOW, 1.0f / 60.0f);
        }
    }
    std::string drawn(Game& game, std::string_view line) { return game.hud_records.hud->drawn(ui, line); }

    // The player's kept best file of test_loop, as bytes.
    std::string own_best_file(const Game& game) {
        const auto path = content::records::record_path(content::config_dir(), "test_loop",
                                                        game.session->track->drive_hash);
        return path ? bytes_of(*path) : std::string();
    }

    client::testing::ScopedHome home_;
    app::ClientConfig config;
    client::testing::SiteStandIn site;
    hud::UserInterface ui{WINDOW};
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    // The campaign as this test hands it to the game: test_loop as track 0001.
    std::vector<session::CampaignMap> campaign_{{.id = "0001", .folder = "test_loop", .name = "Test Loop"}};

private:
    fs::path before_;
};

TEST_F(WatchedRun, AWatchedRunKeepsEarnsAndSendsNothingAndAReplayGivenToWatchStillCounts) {
    struct Case {
        const char* name;
        std::optional<client::menu::MenuAction> pick;  // none: the --replay given
        std::string file;                              // the recording that drives
        std::string label;                             // "" unlabelled
        bool counts;
    };
    const std::vector<Case> cases{
        {"the author's recording", act::WatchMedal{0, content::author_medal}, "author.replay", "Author ghost",
         false},
        {"the gold recording", act::WatchMedal{0, content::gold_medal}, "gold.replay", "Gold ghost", false},
        {"the silver recording", act::WatchMedal{0, content::silver_medal}, "silver.replay", "Silver ghost",
         false},
        {"the bronze recording", act::WatchMedal{0, content::bronze_medal}, "silver.replay", "Bronze ghost",
         false},
        {"a board place", act::WatchPlace{0, 2}, "gold.replay", "Bo", false},
        {"--replay", std::nullopt, "author.replay", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Replay driven = recording(c.file);
        auto game = open(c.pick ? std::nullopt : std::optional<fs::path>(source() / c.file));
        auto ctx = context();
        if (c.pick) {
            game->menu_action(*c.pick, ctx);
        } else {
            game->start_solo(ctx, 0);
        }
        step_until(*game, [&] { return game->state == GameState::Playing; });
        ASSERT_TRUE(game->session);
        session::Session& s = *game->session;
        const std::string kept_before = own_best_file(*game);
        const std::size_t posted = site.records().count("POST", "/api/game/run");
        ASSERT_FALSE(kept_before.empty());

        // The car is the pale ghost exactly while someone else's run is watched.
        ASSERT_TRUE(s.own.car);
        EXPECT_EQ(s.own.car->ghost, !c.label.empty());
        EXPECT_EQ(ctx.scenes[*game->scene].graph[s.own.car->root].base().name().text(), "local_car");
        EXPECT_EQ(s.identity.watch_label.has_value(), !c.label.empty());
        EXPECT_EQ(s.identity.watch_label ? s.identity.watch_label->first : std::string(), c.label);

        // The recording drives the car over the line, and a few ticks past it.
        game->frame_records.settle_frames = 0;
        s.this_run.countdown.until = 0.0;
        for (std::size_t t = 0; t < driven.inputs.size() + 20 && !s.run->finish_time; ++t) game->tick();
        ASSERT_EQ(s.run->finish_time, driven.finish);
        for (int t = 0; t < 5; ++t) game->tick();
        draw_hud(*game);

        const std::string map_line = drawn(*game, "map");
        if (c.counts) {
            EXPECT_EQ(map_line, "Test Loop");
            EXPECT_EQ(game->menus.progress.best("0001"), driven.finish);
            EXPECT_EQ(s.identity.personal_best, driven.finish);
            EXPECT_EQ(game->menus.progress.medal(first_light()), content::author_medal);
            EXPECT_FALSE(own_best_file(*game) == kept_before);
            // The run goes to the records service.
            step_until(*game, [&] { return site.records().count("POST", "/api/game/run") > posted; });
            continue;
        }
        EXPECT_EQ(map_line, fmt::format("Test Loop   watching {} {}", c.label,
                                        game::race::format_time(*driven.finish)));
        EXPECT_TRUE(client::testing::finish_menu_up(*game));
        EXPECT_TRUE(drawn(*game, "finish").starts_with("END OF THE REPLAY")) << drawn(*game, "finish");
        EXPECT_EQ(game->menus.progress.best("0001"), OWN_BEST);
        EXPECT_EQ(game->menus.progress.medal(first_light()), content::no_medal);
        EXPECT_EQ(s.identity.personal_best, OWN_BEST);
        EXPECT_TRUE(own_best_file(*game) == kept_before) << "the kept best is still the player's own";
        EXPECT_TRUE(game->account_records.account.runs.empty()) << "nothing is queued to be sent";
        for (int i = 0; i < 20; ++i) {
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(site.records().count("POST", "/api/game/run"), posted);
    }
}

// A medal whose recording is not beside the track has nothing to watch: the
// player's own run starts, counted down, saying why.
TEST_F(WatchedRun, AMedalWithoutItsRecordingStartsThePlayersOwnRunSayingWhy) {
    fs::remove(TEST_LOOP / "gold.replay");
    auto game = open(std::nullopt);
    auto ctx = context();
    game->menu_action(act::WatchMedal{0, content::gold_medal}, ctx);
    step_until(*game, [&] { return game->state == GameState::Playing; });
    ASSERT_TRUE(game->session);
    const session::Session& s = *game->session;
    EXPECT_EQ(s.notices.text, "The gold ghost isn't available on this track right now.");
    EXPECT_DOUBLE_EQ(s.notices.until, game->now + 8.0);
    EXPECT_FALSE(s.identity.watch_label);
    EXPECT_FALSE(game->session_records.watch_replay);
    ASSERT_TRUE(s.own.car);
    EXPECT_FALSE(s.own.car->ghost);
    EXPECT_GT(s.this_run.countdown.until, 0.0);
}

// A board place picked while its track is still to be downloaded is watched,
// labelled, once the download lands and the solo start that waited for it
// runs.
TEST_F(WatchedRun, ABoardPlacePickedBeforeItsTrackIsHereIsWatchedLabelledWhenItLands) {
    auto game = open(std::nullopt);
    files.missing = {(TEST_LOOP / "map.glb").string()};
    auto ctx = context();
    game->menu_action(act::WatchPlace{0, 2}, ctx);
    step_until(*game, [&] { return !files.fetched.empty(); });
    EXPECT_FALSE(game->session) << "nothing to load until the track is here";
    ASSERT_EQ(game->session_records.solo.solo_after_fetch, std::optional<std::size_t>(0));

    // The track lands: its arrival starts the solo run that waited.
    files.missing.clear();
    game->start_solo(ctx, *std::exchange(game->session_records.solo.solo_after_fetch, std::nullopt));
    step_until(*game, [&] { return game->state == GameState::Playing; });
    ASSERT_TRUE(game->session);
    const Replay gold = recording("gold.replay");
    EXPECT_EQ(game->session->identity.watch_label, (std::pair{std::string("Bo"), *gold.finish}));
    ASSERT_TRUE(game->session->own.car);
    EXPECT_TRUE(game->session->own.car->ghost);
    ASSERT_TRUE(game->session_records.watch_replay);
    EXPECT_EQ(game->session_records.watch_replay->inputs, gold.inputs);
}

}  // namespace
}  // namespace client::watched_run_tests
