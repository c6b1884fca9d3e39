// The fixed-step loop: how many steps a pass runs and with what step, in the
// executor's headless loop and in one `game_loop_iteration`, on a clock that
// moves only when the test or the loop's sleep moves it.

#include <gtest/gtest.h>

#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/game_loop.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"

namespace kelvane_impl::engine::tests {
namespace {

using std::chrono::seconds;

// An executor whose loop runs on `clock`, without hot reloading.
Executor headless_executor(const FakeClock& clock) {
    Executor executor = Executor::from_params({});
    executor.engine().clock = clock.loop_clock();
    executor.resource_hot_reload = false;
    return executor;
}

// A plug-in that records each update's step and ends the loop after `stop_after` of them.
std::unique_ptr<Recorder> step_recorder(std::shared_ptr<Lines> record,
                                        std::shared_ptr<std::vector<float>> steps, int stop_after) {
    auto plugin = std::make_unique<Recorder>("P", std::move(record));
    plugin->on_update = [steps, stop_after](PluginContext& context) -> GameResult {
        steps->push_back(context.dt);
        if (static_cast<int>(steps->size()) == stop_after) context.loop_controller.exit();
        return {};
    };
    return plugin;
}

TEST(HeadlessLoop, FirstPassStepsAtOnceWithOneOverTheRate) {
    struct Case {
        std::uint32_t rate;
        float step;
    };
    for (const Case& c : {Case{60, 1.0f / 60.0f}, Case{120, 1.0f / 120.0f}, Case{0, 1.0f}}) {
        SCOPED_TRACE(c.rate);
        ScopedWorkingFolder folder;
        FakeClock clock;
        auto record = std::make_shared<Lines>();
        auto steps = std::make_shared<std::vector<float>>();
        Executor executor = headless_executor(clock);
        executor.desired_update_rate->store(c.rate);
        executor.add_plugin(step_recorder(record, steps, 1));
        const Instant start = *clock.now;
        std::move(executor).run({"game"});

        EXPECT_EQ(*steps, std::vector<float>{c.step});
        // The step ran before any time passed; then the loop slept its two thirds.
        EXPECT_NEAR(seconds_between(start, *clock.now), c.step * 0.66666f, 1e-6f);
        EXPECT_EQ(*record, (Lines{"P init <none>", "P update", "P on_deinit", "P destroyed"}));
    }
}

TEST(HeadlessLoop, RateWrittenThroughAKeptHandleAppliesFromTheNextPass) {
    ScopedWorkingFolder folder;
    FakeClock clock;
    auto record = std::make_shared<Lines>();
    auto steps = std::make_shared<std::vector<float>>();
    Executor executor = headless_executor(clock);
    std::shared_ptr<std::atomic<std::uint32_t>> rate = executor.desired_update_rate;
    auto plugin = step_recorder(record, steps, 3);
    plugin->on_update = [steps, rate](PluginContext& context) -> GameResult {
        steps->push_back(context.dt);
        rate->store(30);
        if (steps->size() == 3) context.loop_controller.exit();
        return {};
    };
    executor.add_plugin(std::move(plugin));
    std::move(executor).run({"game"});

    EXPECT_EQ(*steps, (std::vector<float>{1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 30.0f}));
    // Ending the loop ends it at once: no fourth update.
    EXPECT_EQ(std::count(record->begin(), record->end(), "P update"), 3);
}

// An engine whose plug-ins are on, for single passes of the loop.
struct LoopFixture : ::testing::Test {
    ScopedWorkingFolder folder;
    FakeClock clock;
    std::shared_ptr<Lines> record = std::make_shared<Lines>();
    Executor executor = headless_executor(clock);
    Engine& engine = executor.engine();
    bool running = true;
    LoopController controller = LoopController::headless(running);

    Recorder& add_recorder(std::string name) {
        auto plugin = std::make_unique<Recorder>(std::move(name), record);
        Recorder& added = *plugin;
        executor.add_plugin(std::move(plugin));
        return added;
    }
    void enable() { engine.enable_plugins(std::nullopt, true, controller); }
    long updates() const { return std::count(record->begin(), record->end(), "P update"); }
    // One pass at 1/120 s after `stall` with no lag; the lag it leaves.
    float pass_after(std::chrono::nanoseconds stall) {
        Instant previous = *clock.now;
        float lag = 0.0f;
        clock.advance(stall);
        game_loop_iteration(engine, controller, previous, lag, 1.0f / 120.0f);
        EXPECT_EQ(previous, *clock.now);
        return lag;
    }
};

TEST_F(LoopFixture, StallRunsAtMostFourStepsAndDropsTheRest) {
    add_recorder("P");
    enable();
    const float lag = pass_after(seconds(1));

    EXPECT_EQ(updates(), 4);
    EXPECT_NEAR(lag, 0.0f, 1e-6f);
    EXPECT_NEAR(engine.elapsed_time, 4.0f / 120.0f, 1e-6f);
}

TEST_F(LoopFixture, LessThanAStepRunsNothing) {
    add_recorder("P");
    enable();
    const float lag = pass_after(std::chrono::milliseconds(5));

    EXPECT_EQ(updates(), 0);
    EXPECT_NEAR(lag, 0.005f, 1e-6f);
}

TEST_F(LoopFixture, PluginLoweringTheLagEndsThePassAfterItsStep) {
    for (float set_to : {0.0f, -1.0f}) {
        SCOPED_TRACE(set_to);
        record->clear();
        engine.plugins.clear();
        engine.plugins_enabled = false;
        add_recorder("P").on_update = [set_to](PluginContext& context) -> GameResult {
            context.lag = set_to;
            return {};
        };
        enable();
        const float lag = pass_after(seconds(1));

        EXPECT_EQ(updates(), 1);
        EXPECT_EQ(lag, 0.0f);
    }
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
