// The campaign key script over many updates: the finish menu's keys once
// each after their pauses, then the pause key pressed once and let go on the
// next update, never held or pressed again.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/scenario/keys.hpp"

namespace client::scenario::keys_testing {

using client::input::MenuKey;
using client::settings::Action;

struct Pressed {
    float at;  // s
    std::vector<std::pair<Action, bool>> actions;
    std::vector<MenuKey> menu_keys;
};

TEST(ScenarioKeys, TheCampaignScriptPressesMenuOnceAndLetsGoNextUpdate) {
    game::race::RunState run;
    std::uint32_t step = 0;
    float since = 0.0f;
    std::vector<Pressed> pressed;
    bool done_seen = false;
    // 60 updates a second for 20 s: the finish menu of the first track for
    // the first 3 s, then the next track in the cup, racing.
    for (int update = 0; update < 1200; ++update) {
        const float now = static_cast<float>(update) / 60.0f;
        const bool second_track = now >= 3.0f;
        run.phase = second_track ? game::race::Phase::Racing : game::race::Phase::Finished;
        Keyboard keys{.actions = {},
                      .menu_keys = {},
                      .run = run,
                      .track = second_track ? "B02" : "A01",
                      .step = step,
                      .since = since,
                      .pick_ghost = std::nullopt,
                      .runs = 1,
                      .now = now,
                      .at_finish_menu = !second_track,
                      .done = false,
                      .first_track = "A01",
                      .next_in_cup = std::string_view("B02")};
        campaign_keys(keys);
        done_seen = done_seen || keys.done;
        if (!keys.actions.empty() || !keys.menu_keys.empty())
            pressed.push_back({now, keys.actions, keys.menu_keys});
    }
    ASSERT_EQ(pressed.size(), 4u);
    // Down and up after more than a second on the finish menu, then enter
    // half a second later.
    EXPECT_EQ(pressed[0].menu_keys, (std::vector<MenuKey>{MenuKey::Down, MenuKey::Up}));
    EXPECT_GT(pressed[0].at, 1.0f);
    EXPECT_LT(pressed[0].at, 1.1f);
    EXPECT_EQ(pressed[1].menu_keys, std::vector<MenuKey>{MenuKey::Enter});
    EXPECT_GT(pressed[1].at - pressed[0].at, 0.5f);
    EXPECT_LT(pressed[1].at - pressed[0].at, 0.6f);
    // Menu down 2.5 s into the next track's race, up on the very next update.
    const std::vector<std::pair<Action, bool>> down{{Action::Menu, true}}, up{{Action::Menu, false}};
    EXPECT_EQ(pressed[2].actions, down);
    EXPECT_GT(pressed[2].at - 3.0f, 2.5f);
    EXPECT_EQ(pressed[3].actions, up);
    EXPECT_NEAR(pressed[3].at - pressed[2].at, 1.0f / 60.0f, 1e-4f);
    EXPECT_TRUE(done_seen);
}

}  // namespace client::scenario::keys_testing
