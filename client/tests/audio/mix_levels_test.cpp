// The levels of the sound mixes and their hand-off: silence in the
// background only when the player asked for it (never in a scripted run or
// a window meant to run unseen), the frames a held mix runs for a step, the
// record the audio thread reads, and the game's own mixes run in its update
// step: begun with no frames at dt 0, 400 frames a step at 1/120 s, and
// nothing allocated once warm but the once-a-second PERF line's text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "client/app/game.hpp"
#include "client/audio/held_mix.hpp"
#include "client/audio/mix_levels.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/sound_steps.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::app {
namespace {

using audio::GainFacts;
using audio::HandOff;
using audio::mix_gains;
using audio::MixGains;
using audio::write_hand_off;

TEST(MixGainRules, SilentInTheBackgroundOnlyWhenAsked) {
    struct Case {
        const char* what;
        bool mute_in_background, focused, scenario, background_window;
        bool silent;
    };
    const Case cases[] = {
        {"focused", true, true, false, false, false},
        {"unfocused, muted in the background", true, false, false, false, true},
        {"unfocused, not muted", false, false, false, false, false},
        {"unfocused in a scripted run", true, false, true, false, false},
        {"unfocused with --background-window", true, false, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const GainFacts facts{.master_volume = 0.5f,
                              .music_volume = 0.8f,
                              .voice_volume = 0.6f,
                              .ambience_volume = 0.4f,
                              .mute_in_background = k.mute_in_background,
                              .focused = k.focused,
                              .scenario = k.scenario,
                              .background_window = k.background_window};
        const MixGains g = mix_gains(facts);
        EXPECT_FLOAT_EQ(g.music, k.silent ? 0.0f : 0.4f);
        EXPECT_FLOAT_EQ(g.voice, k.silent ? 0.0f : 0.3f);
        EXPECT_FLOAT_EQ(g.ambience, k.silent ? 0.0f : 0.2f);
    }
}

TEST(MixGainRules, FramesOfAStep) {
    const std::pair<float, std::uint32_t> cases[] = {
        {0.0f, 0u},
        {1.0f / 120.0f, 400u},
        {1.0f / 60.0f, 800u},
        {-0.01f, 0u},
        {std::numeric_limits<float>::quiet_NaN(), 0u},
        {1e12f, std::numeric_limits<std::uint32_t>::max()},
    };
    for (const auto& [dt, frames] : cases) EXPECT_EQ(client::audio::held_frames(dt), frames) << dt;
}

TEST(MixHandOffRecord, TheLevelsGoInAndLoadingClearsTheCar) {
    client::audio::AudioParams p;
    p.rpm = 6000.0f;
    p.speed = 40.0f;
    p.knock = 1.0f;
    p.idle_rpm = 900.0f;
    p.limiter_rpm = 7000.0f;
    p.limiter_active = true;
    p.clutch_locked = false;
    p.remote_rpm = {1.0f, 2.0f, 3.0f};
    p.ambience_scene[3] = {.id = 7, .gain = 0.5f, .row = 12};
    HandOff h{.gains = {0.4f, 0.3f, 0.2f}, .ambience_level = 0.1f, .car_silent = false, .music_shape = {}};
    write_hand_off(p, h);
    EXPECT_EQ(p.music_level, 0.4f);
    EXPECT_EQ(p.voice_level, 0.3f);
    EXPECT_EQ(p.ambience_level, 0.1f);
    EXPECT_FALSE(p.muted);
    EXPECT_EQ(p.rpm, 6000.0f) << "outside loading the car sound is the tick's";

    h.loading = true;
    h.car_silent = true;
    write_hand_off(p, h);
    EXPECT_TRUE(p.muted);
    EXPECT_EQ(p.rpm, 0.0f);
    EXPECT_EQ(p.speed, 0.0f);
    EXPECT_EQ(p.knock, 0.0f);
    EXPECT_EQ(p.remote_rpm, (std::array<float, 3>{}));
    EXPECT_EQ(p.ambience_scene[3].row, 0xFFFF) << "nothing heard this step";
    EXPECT_EQ(p.ambience_scene[3].gain, 0.0f);
    EXPECT_EQ(p.idle_rpm, 2300.0f);

    // The step's music shape and heard sources travel with the levels; while
    // loading they land after the car sound's reset, so the sources heard stay.
    h.music_shape = {.muffle = 0.25f, .level_db = -3.0f, .kick = 0.5f, .rise = 0.75f, .pump = 1.0f};
    h.ambience[3] = {.id = 9, .gain = 0.6f, .row = 4};
    write_hand_off(p, h);
    EXPECT_EQ(p.ambience_scene[3].row, 4u);
    EXPECT_EQ(p.ambience_scene[3].gain, 0.6f);
    EXPECT_EQ(p.music_shape.level_db, -3.0f);
    EXPECT_EQ(p.music_shape.pump, 1.0f);
    EXPECT_EQ(p.limiter_rpm, 20000.0f);
    EXPECT_FALSE(p.limiter_active);
    EXPECT_TRUE(p.clutch_locked);
    EXPECT_EQ(p.music_level, 0.4f);
}

// A game without an audio device holding both mixes, as a scripted run
// without sound does, stepped through its update.
class HeldMixes : public ::testing::Test {
protected:
    HeldMixes() {
        ClientConfig config;
        config.no_update = true;
        config.no_sound = true;
        config.site = "http://127.0.0.1:1";
        game = Game::create(config, std::nullopt);
        game->sound.own_music.emplace(client::audio::music::MusicMix::make(48000.0f));
        game->sound.voice.own.emplace(client::audio::voice::VoiceMix::make(48000.0f));
        auto c = context(0.0f);
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
    }
    kelvane_impl::engine::PluginContext context(float dt) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }
    void step(float dt) {
        auto c = context(dt);
        ASSERT_TRUE(game->update(c).has_value());
    }

    client::testing::ScopedHome home;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;
};

TEST_F(HeldMixes, EachRunsTheFramesOfItsStep) {
    step(0.0f);
    EXPECT_EQ(game->sound.held_mixes.music, 0u) << "begun, with no frames";
    EXPECT_EQ(game->sound.held_mixes.voice, 0u);
    step(1.0f / 120.0f);
    EXPECT_EQ(game->sound.held_mixes.music, 400u);
    EXPECT_EQ(game->sound.held_mixes.voice, 400u);
    EXPECT_EQ(game->state, GameState::MainMenu);

    // An unfocused window is still heard by the game's own mixes' gains in
    // a scripted run; outside one it is silent when the player asked.
    game->inputs.window.window_focused = false;
    game->settings.mute_in_background = true;
    EXPECT_EQ(mix_gains(sound_steps::sound_facts_of(*game).gains).music, 0.0f);
    EXPECT_EQ(mix_gains(sound_steps::sound_facts_of(*game).gains).voice, 0.0f);
    step(1.0f / 120.0f);
    EXPECT_EQ(game->sound.held_mixes.music, 400u) << "a silent mix still runs its frames";
}

TEST_F(HeldMixes, TheStadiumNearnessComesFromTheWallsOfTheShownTrack) {
    // What the step's hand-off gave the ambience for the camera where it stands.
    const auto nearness = [this] {
        game->sound.update(sound_steps::sound_facts_of(*game), 0.0f);
        return game->sound.handed.stadium_nearness;
    };
    EXPECT_EQ(nearness(), 0.0f) << "no session, no track";
    game->session.emplace();
    game->session->drawing.map_nodes.emplace();
    game->cameras.chase_camera.eye = {0.0f, 5.0f, 0.0f};
    EXPECT_EQ(nearness(), 0.0f) << "a map without a stadium";
    game->session->drawing.map_nodes->stadium =
        client::audio::ambience::StadiumOutline{-100, 100, -50, 50, 2};
    EXPECT_EQ(nearness(), 1.0f) << "within the walls";
    game->cameras.chase_camera.eye = {100.0f + 1000.0f, 5.0f, 0.0f};
    EXPECT_EQ(nearness(), 0.0f) << "far outside";
}

TEST_F(HeldMixes, AMenuStepAllocatesNothingOnceWarm) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer allocates on its own";
#endif
    for (int i = 0; i < 240; ++i) step(1.0f / 120.0f);
    // Warm means the menu song's load has answered too: here the unreachable
    // site refuses it, and that one warning is a text of its own. The answer
    // comes from a thread of its own, whenever it comes.
    const auto asked_at = std::chrono::steady_clock::now();
    while (game->sound.music.loading() || game->sound.music.request()) {
        ASSERT_LT(std::chrono::steady_clock::now() - asked_at, std::chrono::seconds(30))
            << "the menu song's load never answered";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step(1.0f / 120.0f);
    }
    // The once-a-second PERF line is diagnostics with a text of its own;
    // every other step allocates nothing.
    std::uint32_t counted = 0;
    for (int i = 0; i < 240; ++i) {
        const std::uint64_t before = common::testing::allocations_made_on_this_thread();
        step(1.0f / 120.0f);
        const std::uint64_t made = common::testing::allocations_made_on_this_thread() - before;
        if (game->frame_records.perf.elapsed == 0.0f) continue;  // this step wrote the PERF line
        ++counted;
        EXPECT_EQ(made, 0u) << "step " << i;
    }
    EXPECT_GE(counted, 230u);
}

}  // namespace
}  // namespace client::app
