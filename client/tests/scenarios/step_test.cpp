// The scenario step on a clock that moves only when the test says: when the
// verdict is due, where it waits, how long a verdict lingers on screen and
// the process end it leads to.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::scenario::step_testing {

using client::app::Game;
using client::app::GameState;

// A process end the test sees instead of suffering.
struct Ended {
    int status;
};

class ScenarioStep : public ::testing::Test {
protected:
    ScenarioStep() { config.no_update = true; }

    // A game running `scenario`, in the main menu without a session.
    std::unique_ptr<Game> running(const Scenario& scenario) {
        client::app::GameHooks hooks;
        hooks.monotonic = clock.reader();
        hooks.exit_process = [](int status) { throw Ended{status}; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
        game->state = GameState::MainMenu;
        game->scenario.emplace(scenario);
        return game;
    }

    // One step as the game's update takes it: the runner's `update`, then
    // the track left and the process ended with the status it asks for.
    // These games have no session, so no run to judge. What it printed and
    // the status it ended the process with.
    std::pair<std::string, std::optional<int>> step(Game& game) {
        ::testing::internal::CaptureStdout();
        std::optional<int> status;
        try {
            if (game.scenario)
                if (const std::optional<int> ends =
                        game.scenario->update(nullptr, game.state == GameState::MainMenu, game.now,
                                              game.hooks.monotonic(), game.config.exit_on_complete)) {
                    game.leave(executor.engine().scenes);
                    game.exit_process(*ends);
                }
        } catch (const Ended& ended) {
            status = ended.status;
        }
        return {::testing::internal::GetCapturedStdout(), status};
    }

    static Scenario idle() { return *get_scenario("idle"); }
    // Idle without assertions: its verdict is a pass.
    static Scenario passing() {
        Scenario s = idle();
        s.assertions.clear();
        return s;
    }

    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    client::app::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
};

TEST_F(ScenarioStep, DueAtTheTickLimitPlus240OrWhenTheWalkIsDone) {
    struct Case {
        const char* what;
        std::uint64_t tick_over_limit;  // the runner's tick minus the scenario's ticks
        bool walk_done;
        bool judged;
    };
    for (const Case& c : {Case{"short of it", 239, false, false}, Case{"at it", 240, false, true},
                          Case{"past it", 241, false, true}, Case{"walk done", 0, true, true}}) {
        config.exit_on_complete = true;
        auto game = running(passing());
        // A tick count at the start stands for "none yet" in the walk case.
        game->scenario->ticks_counted = c.walk_done ? 0 : game->scenario->scenario.ticks + c.tick_over_limit;
        game->scenario->facts.walk_done = c.walk_done;
        const auto [printed, status] = step(*game);
        if (c.judged) {
            EXPECT_EQ(printed, "[RESULT] PASS\n[TEST] idle PASSED\n") << c.what;
            EXPECT_EQ(status, std::optional<int>(0)) << c.what << ": --exit-on-complete ends that update";
        } else {
            EXPECT_EQ(printed, "") << c.what;
            EXPECT_EQ(status, std::nullopt) << c.what;
            EXPECT_FALSE(game->scenario->verdict.has_value()) << c.what;
        }
    }
}

// The key that opens the menu ends the campaign walk in the update it is
// pressed, before the menu is drawn; the rounds walk ends as the room's new
// track begins, under the loading text: each verdict waits for what it
// judges to be drawn.
TEST_F(ScenarioStep, AScenarioJudgingTheMenuOrTheRoomLineWaitsForItToBeDrawnAfterTheWalk) {
    struct Case {
        const char* what;
        std::optional<AssertionKind> judges;
        bool drawn_later;   // what it judges is drawn after the first step
        double waited;      // s of the client's clock before the second step
        bool judged_first;  // in the step that sees the walk done
        bool judged_second;
    };
    const std::vector<Case> cases = {
        {"nothing drawn judged", std::nullopt, false, 0.0, true, true},
        {"the menu drawn", AssertionKind::CampaignFlow, true, 0.1, false, true},
        {"not drawn yet", AssertionKind::CampaignFlow, false, MENU_AWAITED_S - 0.1, false, false},
        {"never drawn", AssertionKind::CampaignFlow, false, MENU_AWAITED_S, false, true},
        {"the room line drawn", AssertionKind::Room, true, 0.1, false, true},
        {"the room line not drawn yet", AssertionKind::Room, false, MENU_AWAITED_S - 0.1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        config.exit_on_complete = true;
        Scenario s = passing();
        if (c.judges) s.assertions = {plain(*c.judges)};
        auto game = running(s);
        game->now = 40.0;
        game->scenario->facts.walk_done = true;
        EXPECT_EQ(step(*game).second.has_value(), c.judged_first) << "in the step that saw the walk done";
        if (c.judged_first) continue;
        game->scenario->menu_drawn_after_walk = c.drawn_later && c.judges == AssertionKind::CampaignFlow;
        game->scenario->room_line_after_walk = c.drawn_later && c.judges == AssertionKind::Room;
        game->now += c.waited;
        EXPECT_EQ(step(*game).second.has_value(), c.judged_second);
    }
}

TEST_F(ScenarioStep, WaitsInPlayWithoutARunAndJudgesInTheMenuWithout) {
    auto game = running(idle());
    game->scenario->facts.walk_done = true;
    game->state = GameState::Playing;
    EXPECT_EQ(step(*game), std::make_pair(std::string(), std::optional<int>()));
    EXPECT_FALSE(game->scenario->verdict.has_value());

    game->state = GameState::MainMenu;
    const auto [printed, status] = step(*game);
    EXPECT_EQ(printed,
              "[ASSERT:FAIL] Connected: false\n"
              "[ASSERT:PASS] StayedAbove: min y inf > -0.5\n"
              "[ASSERT:PASS] NoDivergence: diverged=false\n"
              "[RESULT] FAIL\n"
              "[TEST] idle FAILED: Connected: false\n");
    EXPECT_EQ(status, std::nullopt) << "lingers without --exit-on-complete";
    ASSERT_TRUE(game->scenario->verdict.has_value());
    EXPECT_EQ(*game->scenario->verdict, std::optional<std::string>("Connected: false"));
}

TEST_F(ScenarioStep, AVerdictLingersTwoSecondsAfterAPassEightAfterAFailure) {
    struct Case {
        const char* what;
        bool pass;
        double linger;
        int status;
    };
    for (const Case& c : {Case{"pass", true, 2.0, 0}, Case{"failure", false, 8.0, 1}}) {
        config.exit_on_complete = false;
        auto game = running(c.pass ? passing() : idle());
        game->scenario->facts.walk_done = true;
        const auto first = step(*game);
        EXPECT_NE(first.first.find(c.pass ? "[TEST] idle PASSED\n" : "[TEST] idle FAILED: "),
                  std::string::npos)
            << c.what;
        EXPECT_EQ(first.second, std::nullopt) << c.what;

        clock.advance(c.linger);
        const auto at_linger = step(*game);
        EXPECT_EQ(at_linger.first, "") << c.what << ": the verdict is printed once";
        EXPECT_EQ(at_linger.second, std::nullopt) << c.what << ": still on screen at exactly the linger";

        clock.advance(0.01);
        const auto after = step(*game);
        EXPECT_EQ(after.first, "") << c.what;
        EXPECT_EQ(after.second, std::optional<int>(c.status)) << c.what;
        EXPECT_EQ(game->state, GameState::MainMenu) << c.what << ": left the track first";
    }
}

TEST_F(ScenarioStep, NormalPlayHasNoStep) {
    config.exit_on_complete = true;
    client::app::GameHooks hooks;
    hooks.monotonic = clock.reader();
    hooks.exit_process = [](int status) { throw Ended{status}; };
    auto game = Game::create(config, std::nullopt, std::move(hooks));
    game->state = GameState::MainMenu;
    EXPECT_EQ(step(*game), std::make_pair(std::string(), std::optional<int>()));
}

}  // namespace client::scenario::step_testing
