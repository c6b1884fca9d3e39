// The offline render of a recorded drive: the WAV file's bytes, the level
// lines, the same file whatever the thread count, and the refusals.

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/audio/params.hpp"
#include "client/audio/render/render.hpp"
#include "client/scenario/scripted_drive.hpp"
#include "client/tests/audio/spectrum.hpp"
#include "common/panic.hpp"
#include "common/tests/support/temp_folder.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::audio::render {
namespace {

namespace fs = std::filesystem;

std::string source(const std::string& relative) {
    return std::string(VELARKIN_SOURCE_DIR) + "/" + relative;
}

const game::race::Replay& golden() {
    static const auto replay = game::race::Replay::load(source("game/tests/golden/race_test_loop.replay"));
    return replay;
}

game::race::Replay first_ticks(std::size_t n) {
    auto r = golden();
    r.inputs.resize(std::min(n, r.inputs.size()));
    return r;
}

// A fresh folder for each file (a test asks whether its file was written),
// all in one of this program's, removed when the program ends.
fs::path scratch(const std::string& name) {
    static const common::testing::TempFolder all("velarkin-render");
    static int made = 0;
    const auto dir = all / std::to_string(made++);
    fs::create_directories(dir);
    return dir / name;
}

std::vector<char> read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u32_at(const std::vector<char>& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t u16_at(const std::vector<char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::string panic_of(const std::function<void()>& f) {
    common::PanicCatcher catcher;
    try {
        f();
    } catch (const common::PanicCaught& caught) {
        return caught.what();
    }
    return "no stop";
}

TEST(Render, AThousandTicksOfTheGoldenDrive) {
    const auto wav = scratch("a.wav");
    ::testing::internal::CaptureStdout();
    run_replay(first_ticks(1000), "r.replay", wav, source("data"));
    const std::string printed = ::testing::internal::GetCapturedStdout();

    const auto bytes = read(wav);
    ASSERT_EQ(bytes.size(), 960044u);
    EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
    EXPECT_EQ(u32_at(bytes, 4), 960036u);
    EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
    EXPECT_EQ(u16_at(bytes, 20), 1);
    EXPECT_EQ(u16_at(bytes, 22), 2);
    EXPECT_EQ(u32_at(bytes, 24), 48000u);
    EXPECT_EQ(u32_at(bytes, 28), 192000u);
    EXPECT_EQ(u16_at(bytes, 32), 4);
    EXPECT_EQ(u16_at(bytes, 34), 16);
    EXPECT_EQ(std::string(bytes.data() + 36, 4), "data");
    EXPECT_EQ(u32_at(bytes, 40), 960000u);

    for (const char* at :
         {"[LEVELS]   1.0 s", "[LEVELS]   2.0 s", "[LEVELS]   3.0 s", "[LEVELS]   4.0 s", "[LEVELS]   5.0 s"})
        EXPECT_NE(printed.find(at), std::string::npos) << at << " in\n" << printed;
    // Once the car moves the wind is heard against the engine.
    const auto last = printed.find("[LEVELS]   5.0 s");
    ASSERT_NE(last, std::string::npos);
    const std::string line = printed.substr(last, printed.find('\n', last) - last);
    EXPECT_EQ(line.find("silent"), std::string::npos) << line;
    EXPECT_NE(line.find(" dB against the engine"), std::string::npos) << line;
    EXPECT_NE(printed.find("rendered r.replay (5.0 s of 'test_loop') to " + wav.string() + ": peak "),
              std::string::npos)
        << printed;

    // Left and right are the same, and the engine is heard once it runs.
    double energy = 0;
    for (std::size_t i = 44; i + 3 < bytes.size(); i += 4) {
        ASSERT_EQ(u16_at(bytes, i), u16_at(bytes, i + 2));
        const auto s = static_cast<std::int16_t>(u16_at(bytes, i));
        energy += static_cast<double>(s) * s;
    }
    EXPECT_GT(std::sqrt(energy / 240000.0), 300.0);
}

TEST(Render, OneOrFourThreadsWriteTheSameFile) {
    const auto one = scratch("one.wav");
    const auto four = scratch("four.wav");
    const auto replay = first_ticks(400);
    ::testing::internal::CaptureStdout();
    {
        tbb::global_control only(tbb::global_control::max_allowed_parallelism, 1);
        run_replay(replay, "r.replay", one, source("data"));
    }
    {
        tbb::global_control up_to(tbb::global_control::max_allowed_parallelism, 4);
        run_replay(replay, "r.replay", four, source("data"));
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(read(one), read(four));
}

// A scripted drive is heard as a recorded run of its controls is: each
// tick's controls packed for the wire and read back. A restart asked for
// before the run's 11th tick is dropped; later it stops the render.
TEST(Render, AScriptedDriveSoundsAsTheRecordedRunOfItsControls) {
    auto loaded = game::track::Track::load(source("data/maps/test_loop/map.glb"));
    ASSERT_TRUE(loaded.has_value());
    const auto track = std::make_shared<const game::track::Track>(std::move(*loaded));
    constexpr std::uint64_t TICKS = 400;
    // Between the wire's steps, so the packing has something to round.
    const auto asked = [](std::uint64_t tick) {
        game::sim::Controls c;
        c.throttle = tick < 300 ? 0.7013f : 0.0f;
        c.brake = tick < 300 ? 0.0f : 0.4567f;
        c.steer = 0.123456f;
        return c;
    };
    const auto scripted = [&](std::optional<std::uint64_t> restart_at) {
        ScriptedSource s;
        s.label = scenario_label("drive", TICKS - SCENARIO_TAIL_TICKS, "test_loop");
        s.track = track;
        s.car = game::sim::car::CarParams::gt_v10();
        s.ticks = TICKS;
        s.controls = [asked, restart_at](const game::race::RunState& run) {
            game::sim::Controls c = asked(run.ticks);
            c.flag_4 = restart_at == run.ticks;
            return c;
        };
        return s;
    };

    game::race::Replay recorded = first_ticks(TICKS);
    for (std::uint64_t t = 0; t < TICKS; ++t)
        recorded.inputs[static_cast<std::size_t>(t)] = asked(t).to_wire();
    const auto from_replay = scratch("replay.wav");
    ::testing::internal::CaptureStdout();
    run_replay(recorded, "r.replay", from_replay, source("data"));
    ::testing::internal::GetCapturedStdout();

    struct Case {
        std::optional<std::uint64_t> restart_at;
        std::string stop;  // empty: renders the recorded run's sound
    };
    const std::vector<Case> cases = {
        {std::nullopt, ""},
        {5, ""},
        {10, ""},
        {11, "scenario 'drive' restarts its run at tick 11, which an offline drive cannot follow"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.restart_at ? std::to_string(*k.restart_at) : "no restart");
        const auto wav = scratch("scripted.wav");
        ScriptedSource s = scripted(k.restart_at);
        ::testing::internal::CaptureStdout();
        const std::string stop = panic_of([&] { run_scripted("drive", s, wav); });
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (!k.stop.empty()) {
            EXPECT_EQ(stop, k.stop);
            EXPECT_FALSE(fs::exists(wav)) << "no file before the whole drive is heard";
            continue;
        }
        EXPECT_EQ(stop, "no stop");
        EXPECT_EQ(read(wav), read(from_replay));
        EXPECT_NE(
            printed.find("rendered scenario drive (2.0 s of 'test_loop') to " + wav.string() + ": peak "),
            std::string::npos)
            << printed;
    }
}

// A scenario's drive is known by its exact name only.
TEST(Render, AnUnknownScenarioIsRefusedWithTheNamesKnown) {
    const std::string stop = panic_of([] { client::scenario::scripted_source("Lap"); });
    EXPECT_TRUE(stop.starts_with("unknown scenario 'Lap'. Known: [\"wheel_effects\", \"idle\", ")) << stop;
    EXPECT_TRUE(stop.ends_with(", \"rounds_room\"]")) << stop;
}

TEST(Render, RefusesWhatItCannotRender) {
    const auto wav = scratch("x.wav");
    auto other = first_ticks(10);
    other.track_hash[0] ^= 1;
    EXPECT_EQ(panic_of([&] { run_replay(other, "x.replay", wav, source("data")); }),
              "replay x.replay is for another build of track 'test_loop'");

    auto climbing = first_ticks(10);
    climbing.track = "../test_loop";
    EXPECT_EQ(panic_of([&] { run_replay(climbing, "x.replay", wav, source("data")); }),
              "replay x.replay names no track folder: '../test_loop'");

    // Too long for a WAV file: refused before the first tick is driven.
    auto endless = first_ticks(1);
    endless.inputs.resize(4'473'925, endless.inputs[0]);
    EXPECT_EQ(
        panic_of([&] { run_replay(endless, "x.replay", wav, source("data")); }),
        "a drive of 4473925 ticks makes a WAV file too large for its 32-bit sizes: arithmetic overflow");
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_NO_FATAL_FAILURE(check_fits(4'473'924));

    const std::string needs =
        "--render-audio needs one of --render-bumpers <map.glb>, --replay <file> or --test-scenario <name>";
    EXPECT_EQ(panic_of([&] {
                  Options o;
                  o.wav = wav;
                  run(o);
              }),
              needs);
    EXPECT_EQ(panic_of([&] {
                  Options o;
                  o.wav = wav;
                  o.replay = "r.replay";
                  o.scenario = "lap";
                  run(o);
              }),
              needs);
}

}  // namespace
}  // namespace client::audio::render

namespace client::audio::render {
namespace {

// The rendered engine's firing order follows the drive's revs: at each
// second's middle the spectrum of the rendered file peaks near the firing
// frequency the run's engine speed gives.
TEST(Render, TheRenderedEngineFollowsTheRevs) {
    const auto replay = first_ticks(1000);
    auto loaded = game::track::Track::load(source("data/maps/test_loop/map.glb"));
    ASSERT_TRUE(loaded.has_value());
    const auto car = game::sim::car::CarParams::gt_v10();
    auto run = game::race::RunState::at_start(car, *loaded);
    std::vector<float> rpm;
    for (const auto& input : replay.inputs) {
        game::race::tick(car, *loaded, run, input.decode());
        rpm.push_back(static_cast<float>(run.car.engine.omega.to_f64() * rpm_per_rad_s));
    }
    const auto wav = scratch("revs.wav");
    ::testing::internal::CaptureStdout();
    run_replay(replay, "r.replay", wav, source("data"));
    ::testing::internal::GetCapturedStdout();
    const auto bytes = read(wav);
    for (const double at : {1.5, 2.5, 3.5, 4.5}) {
        const auto mid = static_cast<std::size_t>(at * 200);
        const double firing = rpm[mid] / 60.0 * 2.5;
        std::vector<float> window(8192);
        const std::size_t first = static_cast<std::size_t>(at * 48000) - window.size() / 2;
        for (std::size_t i = 0; i < window.size(); ++i)
            window[i] =
                static_cast<float>(static_cast<std::int16_t>(u16_at(bytes, 44 + 4 * (first + i)))) / 32768.0f;
        const auto mag = audio::testing::spectrum(window);
        const double floor = audio::testing::floor_between(mag, 48000, 40, 3000);
        EXPECT_GT(audio::testing::level_near(mag, 48000, firing, 0.04), 4 * floor)
            << at << " s, " << rpm[mid] << " rpm";
        EXPECT_GT(floor, 0.0) << "an engine, not silence";
    }
}

}  // namespace
}  // namespace client::audio::render
