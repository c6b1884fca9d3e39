// The golden race: one lap of test_loop from the first countdown tick to the
// finish, driven by the committed input script through the puddle and over
// the turbo pad. Its per-tick car-state hashes, finish and splits are
// committed; the same run must come back from a saved and loaded replay and
// with any number of threads.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/step/step.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/tests/sim/car/step/golden.hpp"
#include "game/wire/car_state_hash.hpp"

namespace game::race {
namespace {

using sim::car::CarParams;

struct Drive {
    std::vector<std::uint64_t> chain;  // the car's hash after every tick
    RunState run;
    int turbos = 0;        // ticks in which a turbo started
    bool wet = false;      // a wheel ran through water
    bool stopped = false;  // the race step said the run cannot go on
};

Drive drive(const std::vector<wire::WireInput>& inputs, std::size_t ticks) {
    const CarParams params = CarParams::gt_v10();
    const track::Track& track = golden::test_loop();
    Drive d{{}, RunState::at_start(params, track)};
    d.chain.reserve(ticks);
    for (std::size_t t = 0; t < ticks && t < inputs.size(); ++t) {
        const std::uint32_t turbo_before = d.run.effects.turbo_left;
        if (tick(params, track, d.run, inputs[t].decode())) {
            d.stopped = true;
            break;
        }
        if (d.run.effects.turbo_left > turbo_before) ++d.turbos;
        for (const auto& wheel : d.run.car.wheels) d.wet = d.wet || wheel.water_depth > sim::Fixed(0.0);
        d.chain.push_back(wire::hash_car_state(d.run.car));
    }
    return d;
}

// The committed result: finish tick, finish time, one split per checkpoint,
// then one hash per tick.
struct Golden {
    std::optional<std::uint64_t> finish_tick;
    std::optional<std::uint64_t> finish_time;
    std::vector<std::optional<std::uint64_t>> splits;
    std::vector<std::uint64_t> chain;
};

std::string golden_path() {
    return golden::source_path("game/tests/golden/race_test_loop_chain.txt");
}

std::string shown(const std::optional<std::uint64_t>& value) {
    return value ? std::to_string(*value) : "none";
}

std::optional<std::uint64_t> read_optional(const std::string& text) {
    if (text == "none") return std::nullopt;
    return std::stoull(text);
}

void write_golden(const Drive& d) {
    std::ofstream out(golden_path());
    out << "finish_tick " << shown(d.run.finish_tick) << "\n";
    out << "finish_time "
        << shown(d.run.finish_time ? std::optional<std::uint64_t>(d.run.finish_time->units) : std::nullopt)
        << "\n";
    for (const auto& split : d.run.checkpoint_times) {
        out << "split " << shown(split ? std::optional<std::uint64_t>(split->units) : std::nullopt) << "\n";
    }
    for (std::uint64_t h : d.chain) out << fmt::format("{:016x}\n", h);
}

Golden read_golden() {
    std::ifstream in(golden_path());
    Golden g;
    std::string key, value;
    while (in >> key) {
        if (key == "finish_tick" && in >> value) {
            g.finish_tick = read_optional(value);
        } else if (key == "finish_time" && in >> value) {
            g.finish_time = read_optional(value);
        } else if (key == "split" && in >> value) {
            g.splits.push_back(read_optional(value));
        } else {
            g.chain.push_back(std::stoull(key, nullptr, 16));
        }
    }
    return g;
}

using sim::car::step::testing::first_difference;

std::optional<std::uint64_t> units(const std::optional<RaceTime>& time) {
    return time ? std::optional<std::uint64_t>(time->units) : std::nullopt;
}

void expect_result(const RunState& run, const Golden& golden, const std::string& what) {
    EXPECT_EQ(run.finish_tick, golden.finish_tick) << what;
    EXPECT_EQ(units(run.finish_time), golden.finish_time) << what;
    std::vector<std::optional<std::uint64_t>> splits;
    for (const auto& split : run.checkpoint_times) splits.push_back(units(split));
    EXPECT_EQ(splits, golden.splits) << what;
}

// Debug and sanitizer builds, some eighty times slower, check the first
// stretch of the lap only; optimised builds check it whole with its result.
#ifdef NDEBUG
constexpr std::size_t checked_ticks = 100000;
constexpr std::size_t thread_ticks = 100000;
#else
constexpr std::size_t checked_ticks = 1000;
constexpr std::size_t thread_ticks = 500;
#endif

bool whole_lap(std::size_t ticks, const std::vector<wire::WireInput>& inputs) {
    return ticks >= inputs.size();
}

TEST(GoldenRace, OneLapOfTestLoopMatchesTheCommittedRun) {
    const std::vector<wire::WireInput> inputs = golden::golden_inputs();
    if (sim::car::step::testing::regenerating_golden()) {
        write_golden(drive(inputs, inputs.size()));
        GTEST_SKIP() << "golden race written";
    }
    const Golden golden = read_golden();
    ASSERT_EQ(golden.chain.size(), inputs.size()) << "no golden race at " << golden_path();
    const std::size_t ticks = std::min(checked_ticks, inputs.size());
    const Drive d = drive(inputs, ticks);
    ASSERT_FALSE(d.stopped);
    EXPECT_EQ(first_difference(d.chain, golden.chain), ticks) << "the chain parts at this tick";
    if (!whole_lap(ticks, inputs)) return;
    // The script ends on the tick that crosses the finish, having passed the
    // puddle and fired the turbo pad once.
    EXPECT_EQ(d.run.phase, Phase::Finished);
    EXPECT_EQ(d.run.ticks, inputs.size());
    EXPECT_EQ(d.run.finish_tick, d.run.racing_ticks);
    EXPECT_EQ(d.run.passed, std::vector<bool>(3, true));
    EXPECT_EQ(d.turbos, 1);
    EXPECT_TRUE(d.wet);
    expect_result(d.run, golden, "driven");
}

class GoldenReplay : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() /
            ("velarkin-golden-race-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(GoldenReplay, SavedLoadedAndReDrivenGivesTheSameRun) {
    const CarParams params = CarParams::gt_v10();
    const track::Track& track = golden::test_loop();
    std::vector<wire::WireInput> inputs = golden::golden_inputs();
    const Golden golden = read_golden();
    inputs.resize(std::min(checked_ticks, inputs.size()));
    const Drive d = drive(inputs, inputs.size());
    ASSERT_EQ(d.chain.size(), inputs.size());

    const Replay made = Replay::of_run(d.run, track, "gt_v10", "Golden Driver", "0123456789ab", inputs);
    EXPECT_EQ(made.track, "test_loop");
    EXPECT_EQ(made.track_hash, track.drive_hash);
    const auto path = folder_ / "best" / "test_loop.replay";
    ASSERT_TRUE(made.save(path));
    const Replay loaded = Replay::load(path);
    // The same inputs drive the same chain; re-driven, they end on its last
    // car with the same result.
    EXPECT_EQ(loaded, made);
    const common::Result<RunState> simulated = loaded.try_simulate(params, track);
    ASSERT_TRUE(simulated);
    EXPECT_EQ(wire::hash_car_state(simulated->car), golden.chain[inputs.size() - 1]);
    EXPECT_EQ(simulated->ticks, inputs.size());
    EXPECT_EQ(simulated->checkpoint_times, d.run.checkpoint_times);
    if (!whole_lap(inputs.size(), golden::golden_inputs())) return;
    EXPECT_EQ(made.finish_tick, golden.finish_tick);
    EXPECT_EQ(units(made.finish), golden.finish_time);
    expect_result(*simulated, golden, "simulated");
}

// The golden lap's replay as committed. Whichever compiler and standard
// library built this program (g++ with libstdc++, clang with libc++), it
// reads the committed bytes, finds the lap and the track build they name,
// re-drives them to the committed run and writes the very same bytes back:
// a replay saved by one build re-drives in the other.
std::filesystem::path committed_replay_path() {
    return golden::source_path("game/tests/golden/race_test_loop.replay");
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CommittedReplay, ReDrivesToTheCommittedRunAndIsWrittenTheSameByEveryBuild) {
    const CarParams params = CarParams::gt_v10();
    const track::Track& track = golden::test_loop();
    const std::vector<wire::WireInput> inputs = golden::golden_inputs();
    if (sim::car::step::testing::regenerating_golden()) {
        const Drive d = drive(inputs, inputs.size());
        const Replay made = Replay::of_run(d.run, track, "gt_v10", "Golden Driver", "0123456789ab", inputs);
        ASSERT_TRUE(made.save(committed_replay_path()));
        GTEST_SKIP() << "golden replay written";
    }
    const Golden golden = read_golden();
    const std::vector<std::uint8_t> bytes = file_bytes(committed_replay_path());
    ASSERT_FALSE(bytes.empty()) << "no golden replay at " << committed_replay_path();
    const common::Result<Replay> loaded = Replay::try_from_bytes(bytes);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->to_bytes(), bytes);
    EXPECT_EQ(loaded->version, replay_version);
    EXPECT_EQ(loaded->track, "test_loop");
    EXPECT_EQ(loaded->track_hash, track.drive_hash) << "test_loop's drive hash is not the committed one";
    EXPECT_EQ(loaded->inputs, inputs);
    EXPECT_EQ(loaded->finish_tick, golden.finish_tick);
    EXPECT_EQ(units(loaded->finish), golden.finish_time);

    // Debug builds re-drive the first stretch only.
    Replay stretch = *loaded;
    stretch.inputs.resize(std::min(checked_ticks, inputs.size()));
    const common::Result<RunState> simulated = stretch.try_simulate(params, track);
    ASSERT_TRUE(simulated) << simulated.error().message;
    ASSERT_EQ(simulated->ticks, stretch.inputs.size());
    EXPECT_EQ(wire::hash_car_state(simulated->car), golden.chain[stretch.inputs.size() - 1]);
    if (!whole_lap(stretch.inputs.size(), inputs)) return;
    expect_result(*simulated, golden, "re-driven from the committed replay");
    EXPECT_EQ(Replay::of_run(*simulated, track, "gt_v10", "Golden Driver", "0123456789ab", inputs), *loaded);
}

TEST(GoldenRace, IsTheSameWithOneTwoAndAllThreads) {
    const std::vector<wire::WireInput> inputs = golden::golden_inputs();
    const Golden golden = read_golden();
    const std::size_t ticks = std::min(thread_ticks, golden.chain.size());
    const std::vector<std::uint64_t> expected(golden.chain.begin(), golden.chain.begin() + ticks);
    for (const int threads : {1, 2, tbb::this_task_arena::max_concurrency()}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            sim::car::step::force_hull_search(sim::car::step::HullSearch::parallel);
            const Drive d = drive(inputs, ticks);
            sim::car::step::force_hull_search(sim::car::step::HullSearch::automatic);
            EXPECT_EQ(first_difference(d.chain, expected), ticks) << threads << " threads";
        });
    }
}

}  // namespace
}  // namespace game::race
