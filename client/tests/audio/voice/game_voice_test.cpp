// The game's side of the voice: the greeting on the main menu, the green
// light and the hush go through the game's own mix, which the HUD reads.
#include <gtest/gtest.h>

#include "client/app/game.hpp"
#include "client/audio/voice/game_voice.hpp"

namespace client::audio::voice {
namespace {

using velarkin_client::Game;

struct Stepped {
    std::unique_ptr<Game> game;
    explicit Stepped(float music_volume) {
        velarkin_client::ClientConfig config;
        config.no_update = true;
        game = Game::create(config, std::nullopt);
        game->settings.music_volume = music_volume;
        game->voice.own.emplace(VoiceMix::make(48000.0f));
    }
    // Update steps of 1/60 s, the running time moving with them.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            game->now += 1.0 / 60.0;
            step(*game, 1.0f / 60.0f);
        }
    }
    std::vector<Line> heard() const {
        std::vector<Line> lines;
        for (const auto& [line, at] : game->voice.heard) lines.push_back(line);
        return lines;
    }
};

TEST(GameVoice, AMenuWithoutMusicIsGreetedAfterThreeSeconds) {
    Stepped s(0.0f);
    ASSERT_TRUE(s.game->greeting_pending);
    s.steps(170);
    EXPECT_TRUE(s.heard().empty()) << "not before 3 s";
    s.steps(15);
    EXPECT_FALSE(s.game->greeting_pending);
    EXPECT_EQ(s.heard(), std::vector<Line>{Line::Velarkin});
    ASSERT_TRUE(s.game->hud_records.voice);
    EXPECT_EQ(s.game->hud_records.voice->words, "Velarkin");
    EXPECT_EQ(s.game->hud_records.voice->graphic, 0) << "the greeting shows nothing";
    s.steps(120);
    EXPECT_FALSE(s.game->hud_records.voice) << "the line is over";
    EXPECT_EQ(s.heard().size(), 1u) << "greeted once";
}

TEST(GameVoice, TheGreenLightIsSaidAndAHushCutsIt) {
    Stepped s(0.0f);
    s.game->greeting_pending = false;
    green_light(*s.game);
    s.steps(2);
    EXPECT_EQ(s.heard(), std::vector<Line>{Line::Go});
    ASSERT_TRUE(s.game->hud_records.voice);
    EXPECT_EQ(s.game->hud_records.voice->chunk, "Go");
    run_started(*s.game);
    s.steps(2);
    EXPECT_FALSE(s.game->hud_records.voice) << "the hush fades the line out in 10 ms";
}

}  // namespace
}  // namespace client::audio::voice
