// Display upkeep: the render scale of a borderless window (and the rows the
// camera's frame is drawn in by it), when the pointer hides, the one-time
// manual-shifting hint, and the retro-TV settings reaching the renderer's
// look in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "client/app/display_upkeep.hpp"
#include "client/app/frame.hpp"
#include "client/app/start/config.hpp"
#include "client/settings/game_settings.hpp"

namespace client::app {
namespace {

using game::race::Phase;

TEST(DisplayUpkeep, RenderScaleFollowsTheChosenHeightInABorderlessWindowOnly) {
    struct Case {
        bool borderless, given, background;
        std::uint32_t wanted, inner;
        float scale;
    };
    const std::vector<Case> cases{
        {true, false, false, 540, 1080, 0.5f},  {true, false, false, 200, 1080, 0.25f},
        {true, false, false, 1440, 1080, 1.0f}, {true, false, false, 540, 0, 1.0f},
        {false, false, false, 540, 1080, 1.0f}, {true, true, false, 540, 1080, 1.0f},
        {true, false, true, 540, 1080, 1.0f},   {true, false, false, 0, 1080, 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(render_scale(c.borderless, c.given, c.background, c.wanted, c.inner), c.scale)
            << c.wanted << " in " << c.inner << (c.borderless ? " borderless" : "")
            << (c.given ? " given" : "") << (c.background ? " background" : "");
}

// The cars are judged by the rows the scene is drawn in (their digits kept
// two pixels across): a borderless 1080-row window at a 360-row resolution
// draws 360 of them; a window of its own size draws all of its rows.
TEST(DisplayUpkeep, TheCameraKnowsTheRowsTheSceneIsDrawnIn) {
    const ClientConfig config;
    const client::session::camera::CameraRecords cameras;
    client::input::InputRecords inputs;
    inputs.window.screen_size = {1920.0f, 1080.0f};
    client::settings::GameSettings settings;
    settings.resolution.height = 360;
    settings.borderless = true;
    EXPECT_FLOAT_EQ(camera_setup(config, settings, cameras, inputs).drawn_height, 360.0f);
    settings.borderless = false;
    EXPECT_FLOAT_EQ(camera_setup(config, settings, cameras, inputs).drawn_height, 1080.0f);
}

TEST(DisplayUpkeep, ThePointerHidesAfterTwoStillSecondsWhileRacingOnly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        PointerFacts facts;
        bool shown;
    };
    const std::vector<Case> cases{
        {{.playing = true, .idle_s = 1.9}, true},
        {{.playing = true, .idle_s = 2.0}, false},
        {{.playing = true, .idle_s = nan}, false},
        {{.playing = false, .idle_s = 30.0}, true},  // the menu
        {{.playing = true, .idle_s = 30.0, .finish_menu_open = true}, true},
        {{.playing = true, .idle_s = 30.0, .typing_chat = true}, true},
        {{.playing = true, .idle_s = 0.0}, true},  // moved again
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(pointer_wanted(cases[i].facts), cases[i].shown) << "case " << i;
}

TEST(DisplayUpkeep, TheShiftHintComesOnceAfterASecondAtTheLimitInFirst) {
    const ShiftHintFacts limit{.applies = true, .gear = 1, .at_limit = true, .phase = Phase::Racing};
    ShiftHint hint;
    const float dt = 0.25f;
    int firsts = 0;
    int steps = 0;
    while (!hint.shown && steps < 200) {
        firsts += step_shift_hint(hint, limit, dt) ? 1 : 0;
        ++steps;
    }
    ASSERT_TRUE(hint.shown);
    EXPECT_EQ(steps, 5);  // more than 1 s, not 1 s itself
    EXPECT_EQ(firsts, 1);
    EXPECT_TRUE(hint.seen);

    // Second gear takes it away; first gear at the limit again brings nothing,
    // as a program started again with the saved settings would not.
    ShiftHintFacts second = limit;
    second.gear = 2;
    EXPECT_FALSE(step_shift_hint(hint, second, dt));
    EXPECT_FALSE(hint.shown);
    for (int i = 0; i < 200; ++i) EXPECT_FALSE(step_shift_hint(hint, limit, dt));
    EXPECT_FALSE(hint.shown);
    ShiftHint restarted{.seen = true};
    for (int i = 0; i < 200; ++i) (void)step_shift_hint(restarted, limit, dt);
    EXPECT_FALSE(restarted.shown);
}

TEST(DisplayUpkeep, TheShiftHintTimerStartsOverOffTheLimitOutOfFirstOrBeforeTheRace) {
    const float dt = 0.25f;
    const ShiftHintFacts limit{.applies = true, .gear = 1, .at_limit = true, .phase = Phase::Racing};
    struct Case {
        ShiftHintFacts interruption;
        bool resets;
    };
    ShiftHintFacts off_limit = limit, third = limit, countdown = limit, watching = limit;
    off_limit.at_limit = false;
    third.gear = 3;
    countdown.phase = Phase::Countdown;
    watching.applies = false;
    const std::vector<Case> cases{
        {off_limit, true}, {third, true}, {countdown, true}, {watching, true}, {limit, false}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ShiftHint hint;
        for (int k = 0; k < 3; ++k) (void)step_shift_hint(hint, limit, dt);  // 0.75 s
        (void)step_shift_hint(hint, cases[i].interruption, dt);
        (void)step_shift_hint(hint, limit, dt);
        (void)step_shift_hint(hint, limit, dt);
        // 0.75 + 0.25 + 0.5 s unbroken is past the second; broken, 0.5 s is not.
        EXPECT_EQ(hint.shown, !cases[i].resets) << "case " << i;
    }
}

TEST(DisplayUpkeep, TheRetroSettingsBecomeTheLookInTheirOrder) {
    client::settings::GameSettings s;
    float v = 0.01f;
    for (float* f : {&s.retro_tv, &s.tv_curve, &s.tv_scanlines, &s.tv_lines, &s.tv_grille, &s.tv_glow,
                     &s.tv_fringe, &s.tv_vignette, &s.tv_vignette_size, &s.tv_black, &s.tv_roll}) {
        *f = v;
        v += 0.01f;
    }
    const kelvane_impl::renderer::CrtSettings crt = crt_of(s);
    const std::vector<float> got{crt.strength,      crt.curve,       crt.scanlines, crt.lines,
                                 crt.grille,        crt.glow,        crt.fringe,    crt.vignette,
                                 crt.vignette_size, crt.black_level, crt.roll};
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], 0.01f * static_cast<float>(i + 1), 1e-6f) << i;
}

}  // namespace
}  // namespace client::app
