// What a loaded track brings beside its map: the medal times and the
// player's kept best, and the ghost raced against: a medal's recording
// shipped beside the track, a `--ghost` file, the player's own best; each
// refused cleanly when it is missing, broken or of another build.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/app/game.hpp"
#include "client/audio/ambience/game_ambience.hpp"
#include "client/content/records.hpp"
#include "client/session/ghost.hpp"
#include "client/session/session.hpp"
#include "client/session/track_records.hpp"
#include "client/settings/config_dir.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace velarkin_client::session_load_tests {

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
    LoadedTrack() : before_(fs::current_path()), maps_before_(session::campaign_maps()) {
        work_ = home_.root() / "work";
        put(work_ / TEST_LOOP / "map.glb", bytes_of(source() / "map.glb"));
        client::testing::link_game_data(work_);
        fs::current_path(work_);
        session::campaign_maps() = {{"0001", "test_loop", "Test Loop"}};
        config.no_update = true;
        config.no_sound = true;
    }
    ~LoadedTrack() override {
        fs::current_path(before_);
        session::campaign_maps() = maps_before_;
    }

    static fs::path source() { return fs::path(common::testing::source_dir()) / TEST_LOOP; }
    static game::race::Replay shipped(std::string_view file) {
        return game::race::Replay::from_bytes(bytes_of(source() / file), file);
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
            game->loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        return game;
    }

    testing::ScopedHome home_;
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

TEST_F(LoadedTrack, MedalRecordingRacesBesideThePlayerToItsOwnFinish) {
    put(TEST_LOOP / "gold.replay", bytes_of(source() / "gold.replay"));
    const game::race::Replay gold = shipped("gold.replay");
    ASSERT_TRUE(gold.finish);
    Lines log;
    auto game = solo("gold");
    session::Session& s = *game->session;
    ASSERT_TRUE(s.ghost);
    EXPECT_EQ(s.ghost_source, session::GHOST_SHIPPED);
    EXPECT_EQ(s.ghost->name, "GOLD");
    EXPECT_EQ(s.ghost->finish, gold.finish);
    EXPECT_EQ(s.ghost_splits, gold.splits);
    EXPECT_EQ(s.notice, "Racing the GOLD ghost   " + game::race::format_time(*gold.finish));

    // Stepped tick by tick, the ghost drives the recording to its finish.
    for (std::size_t i = 0; i < gold.inputs.size() + 10 && s.ghost && !s.ghost->run.finish_time; ++i)
        session::step_ghost(s, game->car_params);
    ASSERT_TRUE(s.ghost);
    EXPECT_EQ(s.ghost->run.finish_time, gold.finish);

    // A new run starts its ghost over from the start line.
    game->start_run();
    ASSERT_TRUE(s.ghost);
    EXPECT_EQ(s.ghost->run.ticks, 0u);
    EXPECT_FALSE(s.ghost->run.finish_time);
}

TEST_F(LoadedTrack, MedalRecordingMissingOrOfAnotherBuildRacesNothing) {
    game::race::Replay other = shipped("gold.replay");
    other.track_hash[0] ^= 0xFF;
    put(TEST_LOOP / "gold.replay", other.to_bytes());
    Lines log;
    {
        auto game = solo("gold");
        EXPECT_FALSE(game->session->ghost);
        EXPECT_EQ(game->session->ghost_source, session::GHOST_NONE);
        EXPECT_EQ(game->session->notice, "The gold ghost isn't available on this track right now.");
        EXPECT_TRUE(
            log.has("the GOLD recording beside track test_loop is of another build of it, so it cannot be "
                    "raced: the track is broken"));
    }
    {
        auto game = solo("bronze");
        EXPECT_FALSE(game->session->ghost);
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
        ASSERT_EQ(s.ghost.has_value(), c.raced);
        if (!c.raced) {
            EXPECT_EQ(s.ghost_source, session::GHOST_NONE);
            continue;
        }
        EXPECT_EQ(s.ghost->name, "ghost");
        EXPECT_EQ(s.ghost->finish, silver.finish);
        EXPECT_EQ(s.notice, "Racing mine.replay   " + game::race::format_time(*silver.finish));
    }
}

TEST_F(LoadedTrack, OwnBestIsRacedAndHeldWhenItsCarMatches) {
    game::race::Replay best = shipped("silver.replay");
    best.driver = "Tester";
    best.car = config.car;
    ASSERT_TRUE(client::records::offer_personal_best(client::settings::config_dir(), best));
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
            game->loading_frames = 2;
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        const session::Session& s = *game->session;
        EXPECT_EQ(s.personal_best.has_value(), c.held);
        if (c.held) {
            EXPECT_EQ(s.personal_best, best.finish);
        }
        ASSERT_EQ(s.ghost.has_value(), c.raced);
        if (c.raced) {
            EXPECT_EQ(s.ghost_source, session::GHOST_OWN_BEST);
            EXPECT_EQ(s.ghost->finish, best.finish);
            EXPECT_FALSE(s.ghost->name);
        }
    }
}

TEST_F(LoadedTrack, FinishedRunIsKeptAsTheBestAndHeldAtTheNextLoad) {
    const game::race::Replay gold = shipped("gold.replay");
    {
        auto game = solo("own");
        session::Session& s = *game->session;
        EXPECT_FALSE(s.personal_best) << "nothing kept yet";
        s.run = gold.simulate(game->car_params, *s.track);
        s.run_inputs = gold.inputs;
        ASSERT_EQ(s.run->finish_time, gold.finish);
        EXPECT_TRUE(session::offer_finished_run(*game));
        EXPECT_EQ(s.personal_best, gold.finish);
        EXPECT_FALSE(session::offer_finished_run(*game)) << "an equal time replaces nothing";
        EXPECT_EQ(s.personal_best, gold.finish);
    }
    auto game = solo("own");
    EXPECT_EQ(game->session->personal_best, gold.finish);
    ASSERT_TRUE(game->session->ghost) << "and raced as the own best";
    EXPECT_EQ(game->session->ghost_source, session::GHOST_OWN_BEST);
}

TEST_F(LoadedTrack, MedalTimesOfATrackOffTheCampaign) {
    session::campaign_maps() = {};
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
            game->loading_frames = 2;
            auto step = context();
            ASSERT_TRUE(game->update(step).has_value());
        }
        ASSERT_TRUE(game->session);
        const auto& medals = game->session->medals;
        ASSERT_EQ(medals.has_value(), c.medals.has_value());
        if (!medals) continue;
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ((*medals)[i].units, (*c.medals)[i]) << i;
    }
}

TEST_F(LoadedTrack, TheLoadedTrackGivesTheAmbienceItsSoundingThings) {
    auto game = solo("none");
    auto c = context();
    namespace ambience = client::audio::ambience;
    const auto around =
        ambience::surroundings(ambience::track_scene(*game, c.scenes), ambience::listener_of(*game));
    ASSERT_TRUE(around.place) << "a track scene is a place";
    // test_loop's windmill, its pond and its turbo pad, each by its family's id.
    std::vector<std::pair<std::string, std::uint64_t>> heard;
    for (const auto& spot : around.spots) heard.emplace_back(spot.key, spot.id);
    EXPECT_EQ(heard,
              (std::vector<std::pair<std::string, std::uint64_t>>{
                  {"mover:spin", 0}, {"water", ambience::water_ids}, {"pad:turbo", ambience::pad_ids}}));
}

}  // namespace velarkin_client::session_load_tests
