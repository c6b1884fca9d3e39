// The frame driver in the game: a solo start on test_loop held through its
// settling frames and countdown, a held throttle driving the car once the
// countdown is over, and a finish that leaves its replay in the settings
// folder.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "client/app/game.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/settings/config_dir.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/golden_race.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace velarkin_client {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FrameLog {
public:
    FrameLog() { common::log::set_test_sink(&FrameLog::keep, this); }
    ~FrameLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has_prefix(std::string_view start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(start); });
    }
    std::vector<std::string> lines;

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<FrameLog*>(user)->lines.emplace_back(message);
    }
};

// A solo game on test_loop, windowless, its frame clock and running time
// moved only by the test.
class FrameDriving : public ::testing::Test {
protected:
    FrameDriving() : before_(fs::current_path()), maps_before_(session::campaign_maps()) {
        const fs::path work = home_.root() / "work";
        fs::create_directories(work / "data/maps/test_loop");
        fs::copy_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb",
                      work / "data/maps/test_loop/map.glb");
        client::testing::link_game_data(work);
        fs::current_path(work);
        session::campaign_maps() = {{"0001", "test_loop", "Test Loop"}};
        session::account_calls() = {};
        config.no_update = true;
        config.no_sound = true;
    }
    ~FrameDriving() override {
        fs::current_path(before_);
        session::campaign_maps() = maps_before_;
        session::account_calls() = {};
    }

    std::unique_ptr<Game> start() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->graphics_ready = true;
        game->frame_driver.clock = {[this] { return at_; }, [this](std::chrono::nanoseconds d) { at_ += d; }};
        game->start_solo(c, 0);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        return game;
    }

    // One drawn frame `seconds` after the last, on both clocks.
    std::uint32_t frame(Game& game, double seconds) {
        at_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds));
        game.now += seconds;
        auto c = context();
        EXPECT_TRUE(game.before_rendering(c).has_value());
        return game.frame_driver.physics_ticks;
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }

    testing::ScopedHome home_;
    ClientConfig config;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    kelvane_impl::engine::Instant at_{std::chrono::hours(2)};

private:
    fs::path before_;
    std::vector<session::CampaignMap> maps_before_;
};

TEST_F(FrameDriving, TheStartHoldsTheRunThenAHeldThrottleDrivesIt) {
    auto game = start();
    ASSERT_TRUE(game->session && game->session->run);
    session::Session& s = *game->session;
    const double countdown = s.countdown_until;
    EXPECT_EQ(game->settle_frames, 2);
    game->input.held.insert(client::settings::Action::Throttle);

    // The settling frames tick nothing, and the countdown starts after them.
    EXPECT_EQ(frame(*game, 0.1), 0u);
    EXPECT_EQ(frame(*game, 0.1), 0u);
    EXPECT_EQ(game->settle_frames, 0);
    EXPECT_NEAR(s.countdown_until, countdown + 0.2, 1e-9);

    // The countdown holds the run still however much time passes.
    int frames = 0;
    while (game->now + 0.25 < s.countdown_until) {
        ASSERT_LT(++frames, 100);
        EXPECT_EQ(frame(*game, 0.25), 0u);
    }
    ASSERT_TRUE(s.run);
    EXPECT_EQ(s.run->ticks, 0u);
    EXPECT_TRUE(s.run_inputs.empty());

    // From here on 0.1 s a frame is 20 ticks; the run's own countdown of
    // 240 ticks, then 400 ticks on the throttle.
    const auto start = s.run->car.position;
    for (int f = 0; f < 32; ++f) ASSERT_EQ(frame(*game, 0.1), 20u) << "frame " << f;
    EXPECT_EQ(s.run->ticks, 640u);
    EXPECT_EQ(s.run->phase, game::race::Phase::Racing);
    EXPECT_EQ(s.run_inputs.size(), 640u);
    EXPECT_GT((s.run->car.position - start).length().to_f64(), 5.0);
    EXPECT_EQ(s.run_inputs.back().bytes[2], 255) << "full throttle on the wire";

    // A stalled frame runs at most 40 ticks.
    EXPECT_EQ(frame(*game, 2.0), 40u);
    EXPECT_EQ(s.run->ticks, 680u);
}

TEST_F(FrameDriving, AFinishSavesTheReplayUnderTheSettingsFolder) {
    FrameLog log;
    auto game = start();
    session::Session& s = *game->session;
    // Take the run to one tick short of the golden lap's finish, as the
    // player would have driven it.
    const game::sim::car::CarParams& params = game->car_params;
    const std::vector<game::wire::WireInput> script = game::race::golden::golden_inputs();
    game::race::RunState probe = game::race::RunState::at_start(params, *s.track);
    for (const auto& wire : script) {
        ASSERT_FALSE(game::race::tick(params, *s.track, probe, wire.decode()));
        if (probe.finish_tick) break;
    }
    ASSERT_TRUE(probe.finish_tick);
    const std::uint64_t finish_at = probe.ticks;
    for (std::uint64_t t = 0; t + 1 < finish_at; ++t) {
        ASSERT_FALSE(game::race::tick(params, *s.track, *s.run, script[t].decode()));
        s.run_inputs.push_back(script[t]);
    }
    game->settle_frames = 0;
    s.countdown_until = 0.0;
    game->input.held.insert(client::settings::Action::Throttle);
    frame(*game, 0.0);
    for (int f = 0; f < 10 && !s.run->finish_time; ++f) frame(*game, 0.005);
    ASSERT_TRUE(s.run->finish_time) << "the last tick did not cross the line";

    EXPECT_TRUE(
        log.has_prefix(fmt::format("finished run 1 in {} on race tick {} (0 respawns)",
                                   game::race::format_time(*s.run->finish_time), s.run->racing_ticks)));
    ASSERT_EQ(s.saved_run, 1u);
    const fs::path file = client::settings::config_dir() / "replays" /
                          client::session::frame::replay_file_name("test_loop", *s.run->finish_time, 1);
    ASSERT_TRUE(fs::exists(file)) << file;
    const game::race::Replay replay = game::race::Replay::load(file);
    EXPECT_EQ(replay.inputs, s.run_inputs);
    EXPECT_EQ(replay.car, "gt_v10");
    const auto again = replay.try_simulate(params, *s.track);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->finish_time, s.run->finish_time);
    EXPECT_EQ(again->finish_tick, s.run->finish_tick);
    EXPECT_EQ(again->checkpoint_times, s.run->checkpoint_times);
}

}  // namespace
}  // namespace velarkin_client
