// The game's side of the voice: the greeting on the main menu, the green
// light and the hush go through the game's own mix, which the HUD reads.
#include <gtest/gtest.h>

#include "client/app/game.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/tests/app/support/sound_steps.hpp"

namespace client::audio::voice {
namespace {

using client::app::Game;

struct Stepped {
    std::unique_ptr<Game> game;
    explicit Stepped(float music_volume) {
        client::app::ClientConfig config;
        config.no_update = true;
        game = Game::create(config, std::nullopt);
        game->settings.music_volume = music_volume;
        game->sound.voice.own.emplace(VoiceMix::make(48000.0f));
    }
    // Update steps of 1/60 s, the running time moving with them.
    void steps(int n) {
        for (int i = 0; i < n; ++i) {
            game->now += 1.0 / 60.0;
            client::app::sound_steps::greet(*game);
            client::app::sound_steps::step_voice(*game, 1.0f / 60.0f);
        }
    }
    std::vector<Line> heard() const {
        std::vector<Line> lines;
        for (const auto& [line, at] : game->sound.voice.heard) lines.push_back(line);
        return lines;
    }
};

TEST(GameVoice, AMenuWithoutMusicIsGreetedAfterThreeSeconds) {
    Stepped s(0.0f);
    ASSERT_TRUE(s.game->sound.voice.greeting_pending);
    s.steps(170);
    EXPECT_TRUE(s.heard().empty()) << "not before 3 s";
    s.steps(15);
    EXPECT_FALSE(s.game->sound.voice.greeting_pending);
    EXPECT_EQ(s.heard(), std::vector<Line>{Line::Velarkin});
    ASSERT_TRUE(s.game->hud_records.voice);
    EXPECT_EQ(s.game->hud_records.voice->words, "Velarkin");
    EXPECT_EQ(s.game->hud_records.voice->graphic, 0) << "the greeting shows nothing";
    s.steps(120);
    EXPECT_FALSE(s.game->hud_records.voice) << "the line is over";
    EXPECT_EQ(s.heard().size(), 1u) << "greeted once";
}

TEST(GameVoice, TheGreetingWaitsForTheAccountAndTheMenuSong) {
    namespace neighbours = ::client::menu::neighbours;
    struct Case {
        const char* name;
        neighbours::AccountStatus account;
        float music;
        double at;  // s into the menu
        Line line;
    };
    for (const Case& c : std::vector<Case>{
             {"signed out, music off", neighbours::SignedOut{}, 0.0f, 3.0, Line::Velarkin},
             {"signed in, music off", neighbours::SignedIn{}, 0.0f, 0.0, Line::WelcomeBack},
             {"signing in, music off", neighbours::SigningIn{}, 0.0f, 0.0, Line::Velarkin},
             {"signed in, a song that has not come", neighbours::SignedIn{}, 0.8f, 10.0, Line::WelcomeBack},
             {"signed out, a song that has not come", neighbours::SignedOut{}, 0.8f, 10.0, Line::Velarkin},
         }) {
        SCOPED_TRACE(c.name);
        Stepped s(c.music);
        if (c.music > 0.0f && !s.game->sound.music.playlist().menu)
            GTEST_SKIP() << "no menu song in the playlist";
        s.game->menus.account_status = c.account;
        s.steps(1);
        const double first = s.game->now;
        while (s.game->sound.voice.greeting_pending && s.game->now < 20.0) s.steps(1);
        EXPECT_FALSE(s.game->sound.voice.greeting_pending);
        EXPECT_NEAR(s.game->now - first, c.at, 1.5 / 60.0);
        s.steps(2);
        EXPECT_EQ(s.heard(), std::vector<Line>{c.line});
    }
}

TEST(GameVoice, TheGreenLightIsSaidAndAHushCutsIt) {
    Stepped s(0.0f);
    s.game->sound.voice.greeting_pending = false;
    s.game->sound.green_light();
    s.steps(2);
    EXPECT_EQ(s.heard(), std::vector<Line>{Line::Go});
    ASSERT_TRUE(s.game->hud_records.voice);
    EXPECT_EQ(s.game->hud_records.voice->chunk, "Go");
    s.game->sound.run_started();
    s.steps(2);
    EXPECT_FALSE(s.game->hud_records.voice) << "the hush fades the line out in 10 ms";
}

}  // namespace
}  // namespace client::audio::voice
