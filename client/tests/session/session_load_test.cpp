// What a loaded track brings beside its map: the medal times and the
// player's kept best, and the ghost raced against: a medal's recording
// shipped beside the track, a `--ghost` file, the player's own best; each
// refused cleanly when it is missing, broken or of another build.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <fstream>

#include "client/app/finish_in_game.hpp"
#include "client/app/game.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/audio/ambience/game_ambience.hpp"
#include "client/content/config_dir.hpp"
#include "client/content/records.hpp"
#include "client/content/track_files.hpp"
#include "client/scene/texture_needs.hpp"
#include "client/scene/textures/shared_textures.hpp"
#include "client/session/finish_path.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/ghost.hpp"
#include "client/session/session.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/held_texture_work.hpp"
#include "client/tests/app/support/sound_steps.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::session_load_tests {

using client::app::ClientConfig;
using client::app::Game;
using client::app::GameHooks;
using client::app::GameState;

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& path, std::span<const std::uint8_t> bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Lines {
public:
    Lines() { common::log::set_test_sink(&Lines::keep, this); }
    ~Lines() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    std::vector<std::string> lines;

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<Lines*>(user)->lines.emplace_back(message);
    }
};

const fs::path TEST_LOOP = "data/maps/test_loop";

// test_loop as campaign track 0001, in a working folder of the test's own.
class LoadedTrack : public ::testing::Test {
protected:
    LoadedTrack() : before_(fs::current_path()) {
        work_ = home_.root() / "work";
        put(work_ / TEST_LOOP / "map.glb", bytes_of(source() / "map.glb"));
        client::testing::link_game_data(work_);
        fs::current_path(work_);
        campaign_ = {{"0001", "test_loop", "Test Loop"}};
        config.no_update = true;
        config.no_sound = true;
    }
    ~LoadedTrack() override { fs::current_path(before_); }

    static fs::path source() { return fs::path(common::testing::source_dir()) / TEST_LOOP; }
    static game::race::Replay shipped(std::string_view file) {
        return game::race::Replay::from_bytes(bytes_of(source() / file), file);
    }

    std::unique_ptr<Game> make() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        hooks.texture_work = texture_work;
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
        return game;
    }
    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }
    // Solo practice on test_loop racing `against`, stepped until play begins.
    std::unique_ptr<Game> solo(std::string against) {
        auto game = make();
        game->settings.race_against = std::move(against);
        auto c = context();
        game->start_solo(c, 0);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        return game;
    }

    // test_loop entered as a room's track, racing `against`, stepped until play begins.
    std::unique_ptr<Game> room_track(std::string against) {
        auto game = make();
        game->settings.race_against = std::move(against);
        game->session = session::Session();
        game->enter_room_track(executor.engine().resource_manager, (TEST_LOOP / "map.glb").string(), {},
                               false);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        return game;
    }

    testing::ScopedHome home_;
    fs::path work_;
    ClientConfig config;
    app::SharedTextures::Job texture_work;  // none: no texture worker runs
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;

    std::vector<session::CampaignMap> campaign_ = session::campaign_maps();  // the game's campaign list

private:
    fs::path before_;
};

// While the shared textures are made, a track starts unless its map asks
// for one that is not made yet: test_loop draws no sky dome and no pool, so
// it waits for nothing in pretty mode off and for its surfaces' detail
// textures and grass blades in pretty mode on, unless an earlier test of
// this process made them already.
TEST_F(LoadedTrack, ATrackWaitsOnlyForTheSharedTexturesItsMapAsksFor) {
    const auto needs =
        client::scene::texture_needs::of_map(bytes_of(source() / "map.glb"), "test_loop", true);
    ASSERT_TRUE(needs);
    ASSERT_FALSE(needs->details.empty());
    ASSERT_TRUE(needs->blades);
    const bool made_before = client::scene::detail_textures::blades_made() &&
                             std::all_of(needs->details.begin(), needs->details.end(), [](const auto& key) {
                                 return client::scene::detail_textures::made(key.first, key.second);
                             });
    for (const bool pretty : {false, true}) {
        SCOPED_TRACE(pretty ? "pretty mode on" : "pretty mode off");
        const bool waits = pretty && !made_before;
        testing::HeldTextureWork held;
        texture_work = held.job();
        config.pretty_mode = pretty;
        auto game = make();
        game->textures.ensure(client::app::pretty_mode_in_force(
            game->scenario, game->config, game->settings));  // as the graphics set-up does
        ASSERT_TRUE(held.begun(1));
        EXPECT_EQ(held.works(), (std::vector<app::TextureWork>{{true, pretty}}));
        auto c = context();
        game->start_solo(c, 0);
        for (int i = 0; i < 20 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        EXPECT_FALSE(game->textures.made(
            client::app::pretty_mode_in_force(game->scenario, game->config, game->settings)))
            << "the worker still runs";
        EXPECT_EQ(game->state, waits ? GameState::Loading : GameState::Playing);
        EXPECT_EQ(stand_in.built.size(), waits ? 0u : 1u);

        held.release_all();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (game->state == GameState::Loading || !game->textures.made(client::app::pretty_mode_in_force(
                                                        game->scenario, game->config, game->settings))) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "the track never started";
            game->frame_records.loading_frames = 2;
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        EXPECT_EQ(stand_in.built.size(), 1u);
        game.reset();
        stand_in.built.clear();
        texture_work = {};
    }
}

TEST_F(LoadedTrack, MedalRecordingRacesBesideThePlayerToItsOwnFinish) {
    put(TEST_LOOP / "gold.replay", bytes_of(source() / "gold.replay"));
    const game::race::Replay gold = shipped("gold.replay");
    ASSERT_TRUE(gold.finish);
    Lines log;
    auto game = solo("gold");
    session::Session& s = *game->session;
    ASSERT_TRUE(s.ghosts.run);
    EXPECT_EQ(s.ghosts.source, session::GHOST_SHIPPED);
    EXPECT_EQ(s.ghosts.run->name, "GOLD");
    EXPECT_EQ(s.ghosts.run->finish, gold.finish);
    EXPECT_EQ(s.ghosts.splits, gold.splits);
    EXPECT_EQ(s.notices.text, "Racing the GOLD ghost   " + game::race::format_time(*gold.finish));

    // Stepped tick by tick as the game's tick steps it, the ghost drives the
    // recording to its finish.
    namespace frame = client::session::frame;
    for (std::size_t i = 0; i < gold.inputs.size() + 10 && s.ghosts.run && !s.ghosts.run->run.finish_time;
         ++i) {
        const frame::TickRun ghost{&s.ghosts.run->run,
                                   frame::input_at(s.ghosts.run->inputs, s.ghosts.run->run.ticks).decode()};
        if (frame::step_runs(game->tuning.car_params, *s.track, {}, ghost, {}).ghost) s.ghosts.run.reset();
    }
    ASSERT_TRUE(s.ghosts.run);
    EXPECT_EQ(s.ghosts.run->run.finish_time, gold.finish);

    // A new run starts its ghost over from the start line.
    game->start_run();
    ASSERT_TRUE(s.ghosts.run);
    EXPECT_EQ(s.ghosts.run->run.ticks, 0u);
    EXPECT_FALSE(s.ghosts.run->run.finish_time);
}

TEST_F(LoadedTrack, MedalRecordingMissingOrOfAnotherBuildRacesNothing) {
    game::race::Replay other = shipped("gold.replay");
    other.track_hash[0] ^= 0xFF;
    put(TEST_LOOP / "gold.replay", other.to_bytes());
    Lines log;
    {
        auto game = solo("gold");
        EXPECT_FALSE(game->session->ghosts.run);
        EXPECT_EQ(game->session->ghosts.source, session::GHOST_NONE);
        EXPECT_EQ(game->session->notices.text, "The gold ghost isn't available on this track right now.");
        EXPECT_TRUE(
            log.has("the GOLD recording beside track test_loop is of another build of it, so it cannot be "
                    "raced: the track is broken"));
    }
    {
        auto game = solo("bronze");
        EXPECT_FALSE(game->session->ghosts.run);
        EXPECT_TRUE(
            log.has("data/maps/test_loop/bronze.replay is missing: the track plays without that ghost"));
    }
}

TEST_F(LoadedTrack, GhostFileGivenOnTheCommandLine) {
    put("mine.replay", bytes_of(source() / "silver.replay"));
    put("broken.replay", std::vector<std::uint8_t>{1, 2, 3});
    const game::race::Replay silver = shipped("silver.replay");
    struct Case {
        const char* name;
        const char* file;
        bool raced;
    };
    const Case cases[] = {{"a recording of this build", "mine.replay", true},
                          {"a file that does not decode", "broken.replay", false},
                          {"no such file", "none.replay", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.ghost = c.file;
        auto game = solo("gold");  // the file takes the medal's place
        const session::Session& s = *game->session;
        ASSERT_EQ(s.ghosts.run.has_value(), c.raced);
        if (!c.raced) {
            EXPECT_EQ(s.ghosts.source, session::GHOST_NONE);
            continue;
        }
        EXPECT_EQ(s.ghosts.run->name, "ghost");
        EXPECT_EQ(s.ghosts.run->finish, silver.finish);
        EXPECT_EQ(s.notices.text, "Racing mine.replay   " + game::race::format_time(*silver.finish));
    }
}

TEST_F(LoadedTrack, OwnBestIsRacedAndHeldWhenItsCarMatches) {
    game::race::Replay best = shipped("silver.replay");
    best.driver = "Tester";
    best.car = config.car;
    ASSERT_TRUE(client::content::records::offer_personal_best(client::content::config_dir(), best));
    struct Case {
        const char* name;
        std::string player;
        bool other_car;
        bool held;
        bool raced;
    };
    const Case cases[] = {
        {"the player's own", "Tester", false, true, true},
        {"another driver's run is raced, not held as the player's", "Someone", false, false, true},
        {"driven with another car", "Tester", true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config.car = c.other_car ? "another_car" : best.car;
        auto game = make();
        game->settings.player_name = c.player;
        game->settings.race_against = "own";
        auto start = context();
        game->start_solo(start, 0);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        const session::Session& s = *game->session;
        EXPECT_EQ(s.identity.personal_best.has_value(), c.held);
        if (c.held) {
            EXPECT_EQ(s.identity.personal_best, best.finish);
        }
        ASSERT_EQ(s.ghosts.run.has_value(), c.raced);
        if (c.raced) {
            EXPECT_EQ(s.ghosts.source, session::GHOST_OWN_BEST);
            EXPECT_EQ(s.ghosts.run->finish, best.finish);
            EXPECT_FALSE(s.ghosts.run->name);
        }
    }
}

// The run of a replay put in as the player's, finished through the finish path.
void finish_as(Game& game, const game::race::Replay& replay) {
    session::Session& s = *game.session;
    s.own.number += 1;
    s.run = replay.simulate(game.tuning.car_params, *s.track);
    s.this_run.inputs = replay.inputs;
    ASSERT_EQ(s.run->finish_time, replay.finish);
    client::app::finish_run(s, *s.track, game.sound, game.hud_records, game.settings, game.scenario, game.now,
                            game.config, game.room_link, game.menus, game.account_records, game.session_records,
                            game.inputs, game.tuning);
}

std::size_t files_in(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return 0;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST_F(LoadedTrack, FinishesOffTheCampaignKeepTheBestRaceItAndEarnTheirMedal) {
    campaign_ = {};
    // The shipped recordings are 0:15.3312 and 0:18.0803.
    std::ofstream(TEST_LOOP / "medals.json")
        << R"({"author_ms": 14000, "gold_ms": 16000, "silver_ms": 19000, "bronze_ms": 25000})";
    const game::race::Replay gold = shipped("gold.replay");
    const game::race::Replay silver = shipped("silver.replay");
    ASSERT_LT(gold.finish, silver.finish);
    const fs::path replays = client::content::config_dir() / "replays";
    {
        auto game = room_track("own");
        ASSERT_TRUE(game->session && game->session->track);
        session::Session& s = *game->session;
        ASSERT_FALSE(s.identity.personal_best);

        struct Case {
            const char* name;
            const game::race::Replay* run;
            std::uint8_t medal;
            bool new_best;
            std::int8_t sign;                      // of the delta, 2 for none
            const game::race::Replay* best_after;  // the target and the kept best
        };
        const Case cases[] = {
            {"a first finish: no delta, the best and the target", &silver, 2, true, 2, &silver},
            {"faster: a green delta, the new target", &gold, 3, true, -1, &gold},
            {"slower: a red delta, the target stays", &silver, 2, false, 1, &gold},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::optional<game::race::RaceTime> target = s.ghosts.time;
            const std::size_t files_before = files_in(replays);
            finish_as(*game, *c.run);
            ASSERT_TRUE(game->hud_records.finish);
            EXPECT_EQ(game->hud_records.finish->run_number, s.own.number);
            EXPECT_EQ(game->hud_records.finish->medal, c.medal);
            EXPECT_EQ(game->hud_records.finish->personal_best, c.new_best);
            EXPECT_FALSE(game->hud_records.finish->world_place);
            EXPECT_EQ(game->hud_records.award_clock, game->now);
            EXPECT_EQ(s.notices.split_sign, c.sign);
            EXPECT_EQ(s.notices.split_text, target ? game::race::format_delta(*c.run->finish, *target) : "");
            EXPECT_EQ(s.ghosts.time, c.best_after->finish);
            EXPECT_EQ(s.ghosts.best_inputs, c.best_after->inputs);
            EXPECT_EQ(s.ghosts.source, session::GHOST_OWN_BEST);
            EXPECT_EQ(s.identity.personal_best, c.best_after->finish);
            EXPECT_EQ(files_in(replays), files_before + 1) << "every stock finish is saved";
            EXPECT_FALSE(game->menus.finish_menu) << "a track off the campaign has no finish menu";
        }

        // A tuned car: the award and the delta, but no file and no best kept.
        s.own.tuned = true;
        const std::size_t files_before = files_in(replays);
        finish_as(*game, gold);
        EXPECT_EQ(files_in(replays), files_before);
        EXPECT_EQ(game->hud_records.finish->medal, 3);
        EXPECT_FALSE(game->hud_records.finish->personal_best) << "equal to the kept best";
    }
    // The best is kept across loads, and raced as the own best.
    auto game = room_track("own");
    ASSERT_TRUE(game->session);
    EXPECT_EQ(game->session->identity.personal_best, gold.finish);
}

TEST_F(LoadedTrack, ACampaignFinishRecordsTheProgressSubmitsTheRunAndOffersTheFinishMenu) {
    const game::race::Replay gold = shipped("gold.replay");
    struct Case {
        const char* name;
        bool board_taken;
        bool refused;
    };
    const Case cases[] = {
        {"an empty board taken: a world record", true, false},
        {"no board: a new best", false, false},
        {"a copy the server refused: nothing is kept", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines log;
        auto game = solo("own");
        session::Session& s = *game->session;
        ASSERT_TRUE(s.identity.campaign_index);
        game->menus.votes.my_thumbs.emplace();  // loaded, the track not rated
        game->menus.votes.my_tiers["0001"] = 4;
        s.board.taken = c.board_taken;
        if (c.refused)
            game->account_records.track_verdicts["0001"] = {client::content::sha_hex(s.track->file_hash),
                                                            false};
        game->inputs.input.pad_menu_keys.push_back(client::menu::MenuKey::Enter);
        finish_as(*game, gold);
        ASSERT_TRUE(game->menus.finish_menu) << "unrated: the menu asks for a vote";
        EXPECT_TRUE(game->inputs.input.pad_menu_keys.empty()) << "a key pressed before the menu is not its";
        EXPECT_EQ(game->menus.finish_menu->tier, 4u);
        EXPECT_EQ(game->menus.finish_menu->your_tier_vote, 4u);
        ASSERT_TRUE(game->hud_records.finish);
        EXPECT_TRUE(game->hud_records.finish->personal_best);
        EXPECT_EQ(game->hud_records.finish->world_place == 1u, c.board_taken);
        EXPECT_EQ(
            log.has(fmt::format("run {} beats the record on track Test Loop: a world record", s.own.number)),
            c.board_taken && !c.refused);
        if (c.refused) {
            EXPECT_FALSE(game->menus.progress.best("0001"));
            EXPECT_TRUE(game->account_records.account.runs.empty());
            EXPECT_EQ(s.notices.split_text,
                      fmt::format("FINISH  {}   this copy of the track isn't the official one, so this time "
                                  "won't count",
                                  game::race::format_time(*gold.finish)));
            EXPECT_FALSE(s.ghosts.time);
            continue;
        }
        EXPECT_EQ(game->menus.progress.best("0001"), gold.finish);
        EXPECT_TRUE(
            log.has(fmt::format("campaign Test Loop: best {}", game::race::format_time(*gold.finish))));
        ASSERT_EQ(game->account_records.account.runs.size(), 1u);
        EXPECT_EQ(game->account_records.account.runs.front().track, "0001");
        // The same time again is no new best: nothing more is sent.
        finish_as(*game, gold);
        EXPECT_FALSE(game->hud_records.finish->personal_best);
        EXPECT_EQ(game->account_records.account.runs.size(), 1u);
    }
}

// "A new personal best" is one answer, asked of the session before a finish
// is kept: the HUD's award, the run's upload and the announcer agree on
// every finish. Signed out on a campaign track, a finish is judged against
// the campaign's progress of this game; an empty board is taken, so the
// announcer says the world record exactly when it takes the run for a new
// best. The upload sends only a counted new best.
TEST_F(LoadedTrack, TheHudTheUploadAndTheAnnouncerAgreeOnANewPersonalBest) {
    using client::audio::voice::Line;
    const game::race::Replay gold = shipped("gold.replay");
    const game::race::Replay silver = shipped("silver.replay");
    ASSERT_LT(gold.finish, silver.finish);
    enum class Start { on, again, fresh };  // the same session, the track again in the same game, a new game
    struct Case {
        const char* name;
        Start start;
        const game::race::Replay* run;
        bool watched;  // a board place's run, picked to watch
        bool refused;  // the records service refused this copy of the track
        bool new_best;
        bool sent;
    };
    const Case cases[] = {
        {"a board place watched", Start::fresh, &gold, true, false, false, false},
        {"a first finish", Start::fresh, &silver, false, false, true, true},
        {"the same time again", Start::on, &silver, false, false, false, false},
        {"faster", Start::on, &gold, false, false, true, true},
        {"slower", Start::on, &silver, false, false, false, false},
        {"the track again: judged against this game's progress", Start::again, &gold, false, false, false,
         false},
        {"a copy the records service refused: a best that is not sent", Start::fresh, &gold, false, true,
         true, false},
    };
    std::unique_ptr<Game> game;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.start == Start::fresh) game = make();
        if (c.start != Start::on) {
            if (c.watched) {
                game->session_records.watch_replay = gold;
                game->session_records.watch_label = std::pair{std::string("Bo"), *gold.finish};
            }
            auto start = context();
            if (c.start == Start::again) game->leave(start.scenes);
            game->start_solo(start, 0);
            for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
                game->frame_records.loading_frames = 2;
                auto step = context();
                ASSERT_TRUE(game->update(step).has_value());
            }
            ASSERT_EQ(game->state, GameState::Playing);
            ASSERT_TRUE(game->session->identity.campaign_index);
            ASSERT_EQ(game->session->identity.watch_label.has_value(), c.watched);
            game->session->board.taken = true;
            if (c.refused)
                game->account_records.track_verdicts["0001"] = {
                    client::content::sha_hex(game->session->track->file_hash), false};
            client::app::sound_steps::hear_voice(*game);
        }
        const std::size_t sent_before = game->account_records.account.runs.size();
        finish_as(*game, *c.run);
        ASSERT_TRUE(game->hud_records.finish);
        EXPECT_EQ(game->hud_records.finish->personal_best, c.new_best) << "the HUD's award";
        const std::vector<Line> said = client::app::sound_steps::lines_said(*game);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), Line::Finish);
        EXPECT_EQ(std::find(said.begin(), said.end(), Line::WorldRecord) != said.end(), c.new_best)
            << "the announcer's";
        EXPECT_EQ(game->account_records.account.runs.size(), sent_before + (c.sent ? 1 : 0)) << "the upload";
    }
}

TEST_F(LoadedTrack, ACheckpointShowsTheLatestSplitOfItsTickWithItsDelta) {
    using game::race::RaceTime;
    auto game = make();
    game->session = session::Session();
    session::Session& s = *game->session;
    struct Case {
        const char* name;
        std::size_t before;  // collected before the step
        std::vector<std::optional<std::uint64_t>> ticks;
        std::vector<std::optional<RaceTime>> times;
        std::optional<std::vector<std::optional<RaceTime>>> target;
        std::string text;  // none shown: empty
        std::int8_t sign;
    };
    const RaceTime t1{100000}, t2{150000}, t3{150000};
    const Case cases[] = {
        {"no target", 0, {7, std::nullopt}, {t1, std::nullopt}, std::nullopt, "0:10.0000", 2},
        {"slower than the target", 1, {3, 7}, {t1, t2}, {{t1, RaceTime{149000}}}, "0:15.0000   +0.1000", 1},
        {"faster", 1, {3, 7}, {t1, t2}, {{t1, RaceTime{151000}}}, "0:15.0000   -0.1000", -1},
        {"two on one tick at one time: the later checkpoint",
         0,
         {7, 7},
         {t2, t3},
         {{RaceTime{140000}, RaceTime{150000}}},
         "0:15.0000   " + game::race::format_delta(t3, t3),
         0},
        {"nothing new", 2, {3, 7}, {t1, t2}, std::nullopt, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines log;
        s.notices.split_text.clear();
        s.notices.split_sign = 2;
        s.ghosts.splits = c.target;
        game::race::RunState run;
        run.racing_ticks = 7;
        run.checkpoint_ticks = c.ticks;
        run.checkpoint_times = c.times;
        session::finish_path::checkpoints(*game->session, game->now, run, c.before);
        EXPECT_EQ(s.notices.split_text, c.text);
        EXPECT_EQ(s.notices.split_sign, c.sign);
        EXPECT_EQ(log.lines.size(), c.text.empty() ? 0u : 1u);
    }
}

TEST_F(LoadedTrack, MedalTimesOfATrackOffTheCampaign) {
    campaign_ = {};
    struct Case {
        const char* name;
        const char* file;  // none: no medals.json
        std::optional<std::array<std::uint32_t, 4>> medals;
    };
    const Case cases[] = {
        {"author only", R"({"author_ms": 30000})", {{300000, 330000, 375000, 450000}}},
        {"all four",
         R"({"author_ms": 20000, "gold_ms": 21000, "silver_ms": 22000, "bronze_ms": 23000})",
         {{200000, 210000, 220000, 230000}}},
        {"no author time: a broken file plays without medals", R"({"gold_ms": 21000})", std::nullopt},
        {"no file", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(TEST_LOOP / "medals.json");
        if (c.file) std::ofstream(TEST_LOOP / "medals.json") << c.file;
        auto game = make();
        game->session = session::Session();
        game->enter_room_track(executor.engine().resource_manager, (TEST_LOOP / "map.glb").string(), {},
                               false);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        ASSERT_TRUE(game->session);
        const auto& medals = game->session->identity.medals;
        ASSERT_EQ(medals.has_value(), c.medals.has_value());
        if (!medals) continue;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*medals)[i].units, (*c.medals)[i]) << i;
    }
}

TEST_F(LoadedTrack, ARaceAgainstChangeSwapsTheGhostAtOnce) {
    using client::settings::PrefTag;
    put(TEST_LOOP / "gold.replay", bytes_of(source() / "gold.replay"));
    Lines log;
    auto game = solo("own");
    session::Session& s = *game->session;
    auto c = context();
    const auto said = [&] {
        return std::ranges::count_if(log.lines,
                                     [](const std::string& l) { return l.starts_with("race against"); });
    };

    game->apply_pref(PrefTag::RaceAgainst, c);
    EXPECT_EQ(said(), 0) << "the same choice changes nothing";

    game->settings.race_against = "gold";
    game->apply_pref(PrefTag::RaceAgainst, c);
    EXPECT_TRUE(log.has("race against gold from the next start (was \"own\")"));
    EXPECT_EQ(s.ghosts.race_against_medal, 3);
    EXPECT_EQ(s.ghosts.source, session::GHOST_SHIPPED);
    EXPECT_EQ(s.ghosts.time, shipped("gold.replay").finish) << "the shipped gold recording";
    EXPECT_TRUE(s.ghosts.run) << "the run still counts down: it races the new ghost at once";

    game->settings.race_against = "Gold";
    game->apply_pref(PrefTag::RaceAgainst, c);
    EXPECT_EQ(s.ghosts.race_against_medal, session::NO_MEDAL) << "names are exact";
    EXPECT_EQ(s.ghosts.source, session::GHOST_NONE);
    EXPECT_FALSE(s.ghosts.time);
    EXPECT_FALSE(s.ghosts.run);

    s.ghosts.always = true;
    game->settings.race_against = "silver";
    game->apply_pref(PrefTag::RaceAgainst, c);
    EXPECT_EQ(s.ghosts.race_against, "Gold") << "a session held to its ghost keeps it";
    EXPECT_EQ(said(), 2);
}

TEST_F(LoadedTrack, TheGhostAndCameraPreferencesTakeEffectAtOnce) {
    using client::settings::PrefTag;
    put(TEST_LOOP / "gold.replay", bytes_of(source() / "gold.replay"));
    auto game = solo("gold");
    session::Session& s = *game->session;
    auto c = context();
    ASSERT_TRUE(s.ghosts.run);
    game->settings.show_ghost = false;
    game->apply_pref(PrefTag::ShowGhost, c);
    EXPECT_FALSE(s.ghosts.run);

    game->settings.camera = "hood";
    game->apply_pref(PrefTag::Camera, c);
    EXPECT_EQ(game->cameras.camera_mode, session::CameraMode::Hood);
    game->settings.camera = "sideways";
    game->apply_pref(PrefTag::Camera, c);
    EXPECT_EQ(game->cameras.camera_mode, session::CameraMode::Hood)
        << "a name of no camera keeps the one in use";
}

TEST_F(LoadedTrack, TheLoadedTrackGivesTheAmbienceItsSoundingThings) {
    auto game = solo("none");
    auto c = context();
    namespace ambience = client::audio::ambience;
    const auto around = ambience::surroundings(
        client::app::track_scene(client::session::view_of(game->session), c.scenes, game->scene),
        client::app::listener_of(game->cameras));
    ASSERT_TRUE(around.place) << "a track scene is a place";
    // test_loop's windmill, its pond and its turbo pad, each by its family's id.
    std::vector<std::pair<std::string, std::uint64_t>> heard;
    for (const auto& spot : around.spots) heard.emplace_back(spot.key, spot.id);
    EXPECT_EQ(heard,
              (std::vector<std::pair<std::string, std::uint64_t>>{
                  {"mover:spin", 0}, {"water", ambience::water_ids}, {"pad:turbo", ambience::pad_ids}}));
}

// A replay to watch that was driven on another track, or on another build of
// this one, never drives this track's checkpoints: it is dropped with its
// line and the run is the player's own. A recording picked to watch (its
// label set) takes the player back to the menu, saying why.
TEST_F(LoadedTrack, AReplayOfAnotherTrackIsDroppedAndNothingIsWatched) {
    game::race::Replay other = shipped("gold.replay");
    other.track = "elsewhere";
    other.track_hash[0] ^= 0xFF;
    for (const bool labelled : {false, true}) {
        SCOPED_TRACE(labelled ? "picked to watch" : "given to watch");
        Lines log;
        auto game = make();
        game->session_records.watch_replay = other;
        auto c = context();
        game->start_solo(c, 0);
        ASSERT_TRUE(game->session);
        if (labelled)
            game->session->identity.watch_label =
                std::pair{std::string("Gold ghost"), game::race::RaceTime{1}};
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_FALSE(game->session_records.watch_replay);
        EXPECT_TRUE(
            log.has("a replay of track 'elsewhere' is of another build of it or of another track than "
                    "'test_loop': it is dropped"));
        if (labelled) {
            EXPECT_EQ(game->state, GameState::MainMenu);
            EXPECT_FALSE(game->session);
            EXPECT_EQ(game->menus.menu_notice,
                      "This replay is from an older version of the track, so it can't be played.");
        } else {
            EXPECT_EQ(game->state, GameState::Playing);
            ASSERT_TRUE(game->session);
            EXPECT_FALSE(game->session->identity.watch_label);
            EXPECT_GT(game->session->this_run.countdown.until, 0.0) << "the player's own run counts down";
        }
    }
}

}  // namespace client::session_load_tests
