// Remote runs as the frame steps them: a driver who started long ago caught
// up on a thread of its own, starved inputs that make the car wait and the
// buffer grow, the prediction that drives on past the newest input and is
// rebuilt when the driver steers, a stalled frame that re-anchors instead of
// racing ahead; and twelve cars relaying the golden lap that end where it
// ends, whatever the number of threads.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "client/session/remote/relay.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/testing/test_loop.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/car_state_hash.hpp"

namespace client::session::remote {
namespace remote_run_test {

using client::testing::test_loop_track;

using namespace std::chrono_literals;
using game::wire::WireInput;

const game::sim::car::CarParams& params() {
    static const game::sim::car::CarParams p = game::sim::car::CarParams::gt_v10();
    return p;
}

WireInput throttle(std::int16_t steer = 0) {
    const auto s = static_cast<std::uint16_t>(steer);
    return WireInput{
        {static_cast<std::uint8_t>(s & 0xff), static_cast<std::uint8_t>(s >> 8), 255, 0, 0, 0, 0}};
}

std::vector<WireInput> held(std::size_t n, WireInput input = throttle()) {
    return std::vector<WireInput>(n, input);
}

constexpr auto FRAME = std::chrono::microseconds(16667);

const Instant T0 = Instant{} + 1000s;

Frame frame_at(Instant now) {
    return Frame{now, &params(), test_loop_track(), 1, spawn_thread};
}

// Waits for a catch-up thread, failing when it has not finished after a
// stated time without an answer.
void wait_for(const RemoteRun& r) {
    ASSERT_TRUE(r.catch_up);
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!r.catch_up->slot->done.load()) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the catch-up thread never answered";
        std::this_thread::sleep_for(1ms);
    }
}

TEST(RemoteRunMade, LateFromTick201AndAnchoredBehindItsArrival) {
    struct Case {
        std::uint64_t first;
        bool late;
        double position;
    };
    for (const Case c :
         {Case{0, false, 0.0}, Case{200, false, 0.0}, Case{201, true, 201.0}, Case{2000, true, 2000.0}}) {
        const RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 4, c.first, T0);
        EXPECT_EQ(r.catching_up, c.late) << c.first;
        EXPECT_EQ(r.position, c.position) << c.first;
        EXPECT_EQ(r.anchor, T0 + 270ms) << c.first;
        EXPECT_EQ(r.lag, 0.0f);
        EXPECT_EQ(r.buffer, 0.27f);
        EXPECT_EQ(r.run.ticks, 0u);
    }
}

TEST(RemoteRunArrivals, AppendNewInputsOnlyAndMeasureLateness) {
    RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 1, 0, T0);
    const std::vector<WireInput> ten = held(10);
    EXPECT_EQ(receive(r, 0, ten, T0, 1), Arrival::Appended);
    EXPECT_EQ(r.received_inputs.size(), 10u);
    // The first arrival only notes itself.
    EXPECT_EQ(r.buffer, 0.27f);
    EXPECT_NEAR(r.last_span, 0.05f, 1e-6f);
    // An overlapping chunk adds its tail; on time, so the lag stays 0.
    EXPECT_EQ(receive(r, 5, ten, T0 + 50ms, 1), Arrival::Appended);
    EXPECT_EQ(r.received_inputs.size(), 15u);
    EXPECT_EQ(r.lag, 0.0f);
    EXPECT_EQ(r.buffer, 0.19f);
    // Entirely in the past: nothing changes, not even the lag.
    EXPECT_EQ(receive(r, 0, ten, T0 + 500ms, 1), Arrival::Known);
    EXPECT_EQ(r.received_inputs.size(), 15u);
    EXPECT_EQ(r.lag, 0.0f);
    // 0.1 s late: the lag rises at once; an on-time chunk lowers it by 5 %.
    EXPECT_EQ(receive(r, 15, ten, T0 + 50ms + 25ms + 100ms, 1), Arrival::Appended);
    EXPECT_NEAR(r.lag, 0.1f, 1e-4f);
    EXPECT_NEAR(r.buffer, 0.285f, 1e-4f);
    EXPECT_EQ(receive(r, 25, ten, T0 + 175ms + 50ms, 1), Arrival::Appended);
    EXPECT_NEAR(r.lag, 0.095f, 1e-4f);
    // A gap asks for the inputs again, at most every 150 ms.
    EXPECT_EQ(receive(r, 100, ten, T0 + 1s, 1), Arrival::Gap);
    EXPECT_EQ(receive(r, 110, ten, T0 + 1s + 100ms, 1), Arrival::GapAsked);
    EXPECT_EQ(receive(r, 120, ten, T0 + 1s + 160ms, 1), Arrival::Gap);
    EXPECT_EQ(r.received_inputs.size(), 35u);
}

TEST(RemoteRunCatchUp, ADriverTenSecondsInIsCaughtUpOnItsOwnThreadThenSteppedFrameByFrame) {
    RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 7, 2000, T0);
    std::vector<std::string> names;
    Frame frame = frame_at(T0);
    frame.spawn = [&names](const std::string& name, std::function<void()> work) {
        names.push_back(name);
        return spawn_thread(name, std::move(work));
    };
    // The first chunk starts at 2000: the missing inputs are asked for.
    const std::vector<WireInput> inputs = held(2100);
    EXPECT_EQ(receive(r, 2000, std::span(inputs).subspan(2000, 10), T0, 1), Arrival::Gap);
    EXPECT_EQ(receive(r, 0, std::span(inputs).first(2010), T0 + 50ms, 1), Arrival::Appended);

    // 0.1 s after the anchor the run is 20 ticks past its first chunk.
    frame.now = T0 + 270ms + 100ms;
    step(r, frame, std::nullopt);
    ASSERT_TRUE(r.catch_up);
    EXPECT_EQ(names, std::vector<std::string>{"catch-up-7"});
    EXPECT_EQ(r.run.ticks, 0u) << "the frame waits for the thread";
    wait_for(r);

    frame.now = T0 + 270ms + 150ms;  // the target is 2030
    step(r, frame, std::nullopt);
    EXPECT_FALSE(r.catch_up);
    EXPECT_EQ(r.run.ticks, 2010u) << "the thread drove up to the newest input";
    EXPECT_FALSE(r.catching_up) << "within 20 ticks of the target";
    EXPECT_EQ(r.previous, TickStart::of(r.run));

    // From here frame by frame: the newest inputs arrive and are driven.
    ASSERT_EQ(receive(r, 2010, std::span(inputs).subspan(2010, 90), frame.now, 1), Arrival::Appended);
    const std::uint64_t before = r.run.ticks;
    frame.now += FRAME;
    step(r, frame, std::nullopt);
    EXPECT_GT(r.run.ticks, before);
    EXPECT_LE(r.run.ticks, before + 40);
    EXPECT_EQ(names.size(), 1u);
}

TEST(RemoteRunCatchUp, AThreadTheSystemRefusesIsAskedForAgainNextFrame) {
    RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 9, 400, T0);
    const std::vector<WireInput> inputs = held(410);
    ASSERT_EQ(receive(r, 0, inputs, T0, 1), Arrival::Appended);
    int asked = 0;
    Frame frame = frame_at(T0 + 270ms + 50ms);
    frame.spawn = [&asked](const std::string& name,
                           std::function<void()> work) -> std::optional<std::thread> {
        if (++asked == 1) return std::nullopt;
        return spawn_thread(name, std::move(work));
    };
    step(r, frame, std::nullopt);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(r.catch_up);
    EXPECT_TRUE(r.catching_up);
    frame.now += FRAME;
    step(r, frame, std::nullopt);
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(r.catch_up);
    wait_for(r);
    frame.now += FRAME;
    step(r, frame, std::nullopt);
    EXPECT_EQ(r.run.ticks, 410u);
}

TEST(RemoteRunStarved, WaitsAtTheLastInputWhileTheLagAndTheBufferGrow) {
    struct Case {
        float lag_before;
        std::vector<float> lags;  // after each starved frame
    };
    const std::vector<Case> cases{
        {0.0f, {0.02f, 0.04f, 0.06f, 0.08f, 0.10f, 0.115f, 0.115f}},
        {0.2f, {0.115f, 0.115f}},  // a larger measured lag drops to the cap at once
    };
    for (const Case& c : cases) {
        RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 2, 0, T0);
        ASSERT_EQ(receive(r, 0, held(30), T0, 1), Arrival::Appended);
        Frame frame = frame_at(T0 + 270ms);
        while (r.run.ticks < 30) {
            frame.now += FRAME;
            step(r, frame, std::nullopt);
        }
        r.lag = c.lag_before;
        for (std::size_t i = 0; i < c.lags.size(); ++i) {
            frame.now += FRAME;
            step(r, frame, std::nullopt);
            EXPECT_EQ(r.run.ticks, 30u) << "the car waits at its last input";
            EXPECT_NEAR(r.lag, c.lags[i], 1e-5f) << i;
            EXPECT_NEAR(r.buffer, std::clamp(c.lags[i] + 0.185f, 0.19f, 0.3f), 1e-5f) << i;
            EXPECT_EQ(r.position, 30.0);
            EXPECT_EQ(r.anchor, frame.now);
        }
        EXPECT_NEAR(r.buffer, 0.3f, 1e-6f);
    }
}

TEST(RemoteRunPrediction, DrivesOnTheLastInputAtMost70TicksAndIsRebuiltWhenTheDriverSteers) {
    RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 3, 0, T0);
    ASSERT_EQ(receive(r, 0, held(100), T0, 1), Arrival::Appended);
    Frame frame = frame_at(T0);
    const std::uint64_t lead = 30;
    // With a lead the confirmed run plays right up to the newest input.
    for (int i = 0; i < 3; ++i) {
        frame.now += FRAME;
        step(r, frame, lead);
    }
    EXPECT_EQ(r.run.ticks, 100u);
    ASSERT_TRUE(r.predicted);
    ASSERT_TRUE(r.rebuilt_at);
    EXPECT_EQ(*r.rebuilt_at, T0 + FRAME) << "built once, on the first frame";
    // Starved: the prediction goes on with the held input, never past 170.
    for (int i = 0; i < 60; ++i) {
        frame.now += FRAME;
        step(r, frame, lead);
        EXPECT_LE(r.predicted->ticks, 170u);
    }
    EXPECT_EQ(r.predicted->ticks, 170u);
    EXPECT_EQ(r.run.ticks, 100u);
    EXPECT_EQ(*r.rebuilt_at, T0 + FRAME);
    // The same input again: the prediction simply goes on.
    ASSERT_EQ(receive(r, 100, held(5), frame.now, 1), Arrival::Appended);
    frame.now += FRAME;
    step(r, frame, lead);
    EXPECT_EQ(*r.rebuilt_at, T0 + FRAME);
    EXPECT_EQ(r.predicted_consumed, 105u);
    // The driver steers: rebuilt from the confirmed run in the same frame.
    const WireInput steered = throttle(20000);
    ASSERT_EQ(receive(r, 105, held(1, steered), frame.now, 1), Arrival::Appended);
    frame.now += FRAME;
    step(r, frame, lead);
    EXPECT_EQ(*r.rebuilt_at, frame.now);
    EXPECT_EQ(r.held_input, steered);
    EXPECT_EQ(r.run.ticks, 106u);
    EXPECT_EQ(r.predicted->ticks, 106u + lead);
    EXPECT_EQ(r.predicted_position, 106u + lead);
    // Without a lead there is no prediction.
    frame.now += FRAME;
    step(r, frame, std::nullopt);
    EXPECT_FALSE(r.predicted);
    EXPECT_FALSE(r.rebuilt_at);
}

TEST(RemoteRunStall, AFrameFarBehindStepsTheBudgetAndReAnchors) {
    for (const std::uint32_t rate : {1u, 2u}) {
        RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 5, 0, T0);
        ASSERT_EQ(receive(r, 0, held(2000), T0, rate), Arrival::Appended);
        Frame frame = frame_at(T0 + 270ms + 2s);  // 400 ticks due at rate 1
        frame.rate = rate;
        step(r, frame, std::nullopt);
        EXPECT_EQ(r.run.ticks, 40u * rate);
        EXPECT_EQ(r.position, 40.0 * rate);
        EXPECT_EQ(r.anchor, frame.now);
        // The next frame goes on from there, it does not race ahead.
        frame.now += 10ms;
        step(r, frame, std::nullopt);
        // 2 ticks at the rate, and one of drift toward the newest input less the buffer.
        EXPECT_EQ(r.run.ticks, 40u * rate + 2u * rate + 1u);
    }
}

TEST(RemoteRunStep, LeavesARunWhoseAnchorLiesAheadAlone) {
    RemoteRun r = RemoteRun::fresh(params(), *test_loop_track(), 5, 0, T0);
    ASSERT_EQ(receive(r, 0, held(100), T0, 1), Arrival::Appended);
    step(r, frame_at(T0 + 100ms), std::nullopt);  // 0.17 s before the anchor
    EXPECT_EQ(r.run.ticks, 0u);
}

TEST(PredictionLead, IsThirtyTicksAndTheOneWayLatencyUpToForty) {
    EXPECT_EQ(prediction_lead(0, 0, 1), 30u);
    EXPECT_EQ(prediction_lead(100, 60, 1), 46u);  // 80 ms one way = 16 ticks
    EXPECT_EQ(prediction_lead(100, 60, 2), 62u);
    EXPECT_EQ(prediction_lead(1000, 1000, 1), 70u);
}

// ---- the golden lap relayed to twelve cars ----

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The car's committed hash after every tick of the golden lap.
std::vector<std::uint64_t> golden_chain() {
    std::ifstream in(std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/race_test_loop_chain.txt");
    std::vector<std::uint64_t> chain;
    std::string line;
    while (std::getline(in, line))
        if (line.find(' ') == std::string::npos && !line.empty())
            chain.push_back(std::stoull(line, nullptr, 16));
    return chain;
}

#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr std::size_t RELAYED_TICKS = 100000;
#else
constexpr std::size_t RELAYED_TICKS = 600;
#endif

struct Relayed {
    std::vector<game::race::RunState> runs;
};

bool due_all_done(const std::vector<RemoteRun>& runs, std::size_t ticks) {
    return std::all_of(runs.begin(), runs.end(),
                       [ticks](const RemoteRun& r) { return r.run.ticks >= ticks; });
}

// Twelve drivers of the same lap, each relayed in chunks of ten inputs as
// the upload sends them, each a little later than the one before, stepped
// frame by frame in parallel until every run has used its inputs.
Relayed relay_golden(const std::vector<WireInput>& inputs, int threads) {
    constexpr std::size_t CARS = 12;
    std::vector<RemoteRun> runs;
    for (std::size_t i = 0; i < CARS; ++i)
        runs.push_back(
            RemoteRun::fresh(params(), *test_loop_track(), static_cast<std::uint32_t>(i + 1), 0, T0));
    std::vector<std::size_t> sent(CARS, 0);
    tbb::task_arena arena(threads);
    Instant now = T0;
    for (int frame = 0; frame < 200000; ++frame) {
        now += FRAME;
        const double since = std::chrono::duration<double>(now - T0).count();
        for (std::size_t i = 0; i < CARS; ++i) {
            const double driven = (since - 0.003 * static_cast<double>(i)) / 0.005;
            const std::size_t due =
                std::min(inputs.size(), driven > 0 ? static_cast<std::size_t>(driven) / 10 * 10 : 0);
            if (due > sent[i]) {
                receive(runs[i], sent[i], std::span(inputs).subspan(sent[i], due - sent[i]), now, 1);
                sent[i] = due;
            }
        }
        if (due_all_done(runs, inputs.size())) break;
        std::vector<Item> items;
        for (RemoteRun& r : runs) items.push_back({&r, std::nullopt, {}});
        arena.execute([&] { step_all(items, frame_at(now)); });
    }
    Relayed out;
    for (RemoteRun& r : runs) out.runs.push_back(r.run);
    return out;
}

TEST(RemoteRunsRelayingTheGoldenLap, EndWithItsFinishAndFinalCarHashAtOneAndFourThreads) {
    const std::vector<std::uint8_t> bytes =
        file_bytes(std::string(VELARKIN_SOURCE_DIR) + "/game/tests/golden/race_test_loop.replay");
    auto replay = game::race::Replay::try_from_bytes(bytes);
    ASSERT_TRUE(replay) << replay.error().message;
    const std::vector<std::uint64_t> chain = golden_chain();
    ASSERT_EQ(chain.size(), replay->inputs.size());
    std::vector<WireInput> inputs = replay->inputs;
    inputs.resize(std::min(inputs.size(), RELAYED_TICKS));
    const bool whole_lap = inputs.size() == replay->inputs.size();
    for (const int threads : {1, 4}) {
        const Relayed relayed = relay_golden(inputs, threads);
        for (std::size_t i = 0; i < relayed.runs.size(); ++i) {
            const game::race::RunState& run = relayed.runs[i];
            EXPECT_EQ(run.ticks, inputs.size()) << "car " << i << " at " << threads << " threads";
            EXPECT_EQ(game::wire::hash_car_state(run.car), chain[inputs.size() - 1])
                << "car " << i << " at " << threads << " threads";
            if (whole_lap) {
                ASSERT_TRUE(run.finish_time) << "car " << i;
                EXPECT_EQ(*run.finish_time, *replay->finish)
                    << "car " << i << " at " << threads << " threads";
            }
        }
    }
}

// ---- relayed chunks kept in the session's remote players ----

TEST(RemoteRelay, KeepsEachDriversRunIgnoresOlderRunsAndAsksAgainForAGap) {
    using game::wire::messages::InputRelay;
    using Resend = game::wire::messages::ClientMessage::ResendInputs;
    constexpr game::wire::PlayerId OTHER{2};
    Session s;
    s.room.own_id = 1;
    const auto relay = [](game::wire::PlayerId who, std::uint32_t run, std::uint32_t first, std::size_t n) {
        return InputRelay{who, run, first, held(n)};
    };
    const auto at = [](std::chrono::milliseconds t) { return T0 + t; };

    EXPECT_FALSE(take_relay(s, params(), relay(OTHER, 3, 0, 10), at(0ms), 1));
    EXPECT_TRUE(s.room.remotes.empty()) << "nothing is kept before the track has loaded";
    s.track = test_loop_track();

    struct Case {
        const char* what;
        InputRelay chunk;
        std::chrono::milliseconds arrives;
        std::optional<Resend> asked;
        std::uint32_t run_id;
        std::size_t received;
        bool catching_up;
    };
    const std::vector<Case> cases = {
        {"the first chunk makes the driver and the run", relay(OTHER, 3, 0, 10), 0ms, {}, 3, 10, false},
        {"an overlapping chunk adds only its new tail", relay(OTHER, 3, 5, 10), 50ms, {}, 3, 15, false},
        {"a chunk of an older run is ignored", relay(OTHER, 2, 15, 10), 60ms, {}, 3, 15, false},
        {"a gap asks for the inputs from the count held", relay(OTHER, 3, 30, 10), 70ms, Resend{OTHER, 3, 15},
         3, 15, false},
        {"and not again within 150 ms", relay(OTHER, 3, 40, 10), 200ms, {}, 3, 15, false},
        {"but once they have passed", relay(OTHER, 3, 40, 10), 230ms, Resend{OTHER, 3, 15}, 3, 15, false},
        {"the missing inputs close the gap", relay(OTHER, 3, 15, 35), 260ms, {}, 3, 50, false},
        {"a new run 10 s in starts over, catching up, and asks from 0", relay(OTHER, 4, 2000, 10), 300ms,
         Resend{OTHER, 4, 0}, 4, 0, true},
        {"the player's own car is never a remote one",
         relay(game::wire::PlayerId{1}, 1, 0, 10),
         310ms,
         {},
         4,
         0,
         true},
    };
    for (const Case& c : cases) {
        // The car's wheel effects hold the marks of the run so far.
        if (s.room.remotes.contains(OTHER.value)) {
            std::optional<effects::wheel_effects::WheelEffects>& effects =
                s.room.remotes.at(OTHER.value).effects;
            if (!effects) effects.emplace();
            effects->world.last_car_pos = glm::vec3(1.0f);
            effects->world.puffs.resize(3);
        }
        const bool new_run =
            s.room.remotes.contains(OTHER.value) && s.room.remotes.at(OTHER.value).run->id < c.run_id;
        EXPECT_EQ(take_relay(s, params(), c.chunk, at(c.arrives), 1), c.asked) << c.what;
        ASSERT_EQ(s.room.remotes.size(), 1u) << c.what;
        if (const auto& effects = s.room.remotes.at(OTHER.value).effects) {
            EXPECT_EQ(effects->world.puffs.empty(), new_run) << c.what << ": only a new run empties them";
            EXPECT_EQ(effects->world.last_car_pos.has_value(), !new_run) << c.what;
        }
        ASSERT_TRUE(s.room.remotes.contains(OTHER.value)) << c.what;
        const std::optional<RemoteRun>& run = s.room.remotes.at(OTHER.value).run;
        ASSERT_TRUE(run) << c.what;
        EXPECT_EQ(run->id, c.run_id) << c.what;
        EXPECT_EQ(run->received_inputs.size(), c.received) << c.what;
        EXPECT_EQ(run->catching_up, c.catching_up) << c.what;
    }
}

}  // namespace remote_run_test
}  // namespace client::session::remote
