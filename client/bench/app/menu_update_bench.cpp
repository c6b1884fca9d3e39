// What a main-menu update step costs beyond the sound it makes: `Game::update`
// at 1/120 s of a game without an audio device that holds its own music and
// voice mixes (as a scripted run without sound does), beside those two
// mixes' 400 frames a step alone, measured step by step in the same run
// (the counter `update_over_mixes`). The goal is at most 1.1.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "client/app/game.hpp"
#include "client/audio/held_mix.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace {

constexpr float STEP_S = 1.0f / 120.0f;

// A game in the main menu without an audio device, holding its own music
// and voice mixes, warmed by two seconds of update steps. Its menu song
// streams when the song is kept on disk; offline (the site is a closed
// port) the music mix makes silence through the pause's reaction.
struct MenuGame {
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<client::app::Game> game;

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                STEP_S);
    }
    bool start() {
        // The settings the game reads stay in a folder of the benchmark's own.
        const std::filesystem::path home =
            std::filesystem::temp_directory_path() / "velarkin-menu-update-bench";
        std::filesystem::create_directories(home);
        ::setenv("RACING_CONFIG_DIR", home.c_str(), 1);
        client::app::ClientConfig config;
        config.no_update = true;
        config.no_sound = true;
        config.site = "http://127.0.0.1:1";
        game = client::app::Game::create(config, std::nullopt);
        game->sound.own_music.emplace(client::audio::music::MusicMix::make(48000.0f));
        game->sound.voice.own.emplace(client::audio::voice::VoiceMix::make(48000.0f));
        auto c = context();
        if (!game->init(std::nullopt, c)) return false;
        game->frame_records.graphics_ready = true;
        for (int i = 0; i < 240; ++i) step();
        return true;
    }
    void step() {
        auto c = context();
        benchmark::DoNotOptimize(game->update(c));
    }
};

void BM_MenuUpdateWithHeldMixes(benchmark::State& state) {
    MenuGame menu;
    if (!menu.start()) state.SkipWithError("the game did not start");
    for (auto _ : state) menu.step();
    if (menu.game->sound.held_mixes.music != 400u || menu.game->sound.held_mixes.voice != 400u)
        state.SkipWithError("the held mixes did not run 400 frames a step");
}

// The same game's two mixes, begun and run for 400 frames each as its
// update runs them, and nothing else. Each iteration times one update step
// and then the mixes alone, so that both hear the same song at the same
// place; the iteration's time is the update's, and the counters give the
// mixes' time and the ratio of the two.
void BM_MenuUpdateAgainstItsMixes(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    MenuGame menu;
    if (!menu.start()) state.SkipWithError("the game did not start");
    client::app::Game& game = *menu.game;
    client::audio::music::MusicMix& music = game.sound.own_music->second;
    client::audio::voice::VoiceMix& voice = game.sound.voice.own->second;
    const std::uint32_t n = client::audio::held_frames(STEP_S);
    const client::audio::MixGains gains = game.sound.handed.gains;
    double update_s = 0.0, mixes_s = 0.0;
    for (auto _ : state) {
        const auto t0 = clock::now();
        menu.step();
        const auto stepped = clock::now();
        // The reaction the step just handed its music mix (the pause's
        // muffle and dip while no menu song plays), so that both halves
        // make the same music.
        const client::audio::MusicReaction shape = game.sound.handed.music_shape;
        const auto t1 = clock::now();
        music.begin_block(n, shape, game.sound.sound_tune, 1.0f);
        for (std::uint32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(music.frame());
        voice.begin_block(gains.voice, game.sound.sound_tune.voice_crush_hz,
                          game.sound.sound_tune.voice_crush_bits);
        for (std::uint32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(voice.frame());
        const auto t2 = clock::now();
        const double a = std::chrono::duration<double>(stepped - t0).count();
        update_s += a;
        mixes_s += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["mixes_alone_us"] = mixes_s / iterations * 1e6;
    state.counters["update_over_mixes"] = mixes_s > 0.0 ? update_s / mixes_s : 0.0;
}

}  // namespace

BENCHMARK(BM_MenuUpdateWithHeldMixes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MenuUpdateAgainstItsMixes)->UseManualTime()->Unit(benchmark::kMicrosecond);
