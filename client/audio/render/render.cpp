#include "client/audio/render/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "client/audio/params.hpp"
#include "client/audio/synth/synth.hpp"
#include "common/atomic_file.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::audio::render {

namespace {

constexpr float render_rate = 48000.0f;
constexpr std::uint32_t frames_per_tick = 240;
constexpr std::uint64_t bytes_per_tick = frames_per_tick * 4;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) {
    out.insert(out.end(), tag.begin(), tag.end());
}

double db(double energy, std::uint64_t n) {
    return 10.0 * std::log10(std::max(energy / static_cast<double>(std::max<std::uint64_t>(n, 1)), 1e-12));
}

// A track name from a replay file names a folder of the data: nothing that
// could climb out of it or reach elsewhere.
bool plain_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples) {
    const auto bytes = wav_bytes(samples);
    if (auto written = common::write_file_atomic(path, std::as_bytes(std::span(bytes))); !written)
        common::panic(fmt::format("cannot write {}: {}", path.string(), written.error().message));
}

// One tick's frames of `synth` at `master`, kept as 16-bit stereo in
// `samples`, with the loudest sample and the clipped ones counted.
void take_tick(synth::Synth& synth, float master, std::vector<std::int16_t>& samples, float& peak,
               std::uint64_t& clipped) {
    for (std::uint32_t f = 0; f < frames_per_tick; ++f) {
        const float s = synth.sample() * master;
        if (std::fabs(s) > peak) peak = std::fabs(s);
        if (std::fabs(s) >= 1.0f) ++clipped;
        const auto v = static_cast<std::int16_t>(
            std::trunc(std::clamp(std::clamp(s, -1.0f, 1.0f) * 32767.0f, -32768.0f, 32767.0f)));
        const std::int16_t out = std::isnan(s) ? std::int16_t{0} : v;
        samples.push_back(out);
        samples.push_back(out);
    }
}

// The car sound of a drive of `ticks` ticks, each tick's controls from
// `controls_of` (tick counted from 1, the run before the tick), written to
// `wav` once the whole drive is heard.
template <class ControlsOf>
void render_drive(const std::string& label, const game::track::Track& track,
                  const game::sim::car::CarParams& car, std::uint64_t ticks, ControlsOf controls_of,
                  const std::filesystem::path& wav) {
    auto run = game::race::RunState::at_start(car, track);
    synth::Synth synth(render_rate);
    AudioParams params;
    params.master = 1.0f;
    std::vector<std::int16_t> samples;
    samples.reserve(static_cast<std::size_t>(ticks) * frames_per_tick * 2);
    float peak = 0;
    std::uint64_t clipped = 0;
    float top_speed = 0;
    double engine_total = 0, wind_total = 0;
    std::uint64_t count_total = 0;

    for (std::uint64_t t = 1; t <= ticks; ++t) {
        const game::sim::CarInput controls = controls_of(t, run);
        if (game::race::tick(car, track, run, controls))
            common::panic("a rendered drive never carries a restart");
        params.follow_run(run, car);
        params.throttle_input = static_cast<float>(controls.throttle.to_f64());
        synth.begin_block(params);
        params.clear_events();
        take_tick(synth, params.master, samples, peak, clipped);
        top_speed = std::max(top_speed, params.speed);
        if (t % 200 == 0 || t == ticks) {
            const auto lv = synth.levels;
            synth.levels = {};
            const double engine = db(lv.engine_energy, lv.samples);
            const std::string wind = lv.wind_energy > 0
                                         ? fmt::format("{:+6.1f} dB", db(lv.wind_energy, lv.samples) - engine)
                                         : std::string("  silent");
            std::printf("%s\n",
                        fmt::format("[LEVELS] {:5.1f} s, up to {:5.1f} m/s: engine {:6.1f} dBFS, wind {} "
                                    "against the engine",
                                    static_cast<double>(t) * 0.005, top_speed, engine, wind)
                            .c_str());
            count_total += lv.samples;
            engine_total += lv.engine_energy;
            wind_total += lv.wind_energy;
            top_speed = 0;
        }
    }
    write_wav(wav, samples);
    const double engine = db(engine_total, count_total);
    std::printf("%s\n",
                fmt::format("rendered {} to {}: peak {:.3f}, {} clipped samples; over the whole drive the "
                            "engine is {:.1f} dBFS and the wind {:+.1f} dB against it",
                            label, wav.string(), peak, clipped, engine, db(wind_total, count_total) - engine)
                    .c_str());
    std::fflush(stdout);
}

}  // namespace

void check_fits(std::uint64_t ticks) {
    const std::uint64_t most = std::numeric_limits<std::uint32_t>::max();
    if (ticks > (most - 36) / bytes_per_tick)
        common::panic(fmt::format(
            "a drive of {} ticks makes a WAV file too large for its 32-bit sizes: arithmetic overflow",
            ticks));
}

std::vector<std::uint8_t> wav_bytes(std::span<const std::int16_t> samples) {
    const std::uint64_t data = 2 * static_cast<std::uint64_t>(samples.size());
    if (data + 36 > std::numeric_limits<std::uint32_t>::max())
        common::panic(fmt::format(
            "a WAV file of {} data bytes does not fit its 32-bit sizes: arithmetic overflow", data));
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(data) + 44);
    put_tag(out, "RIFF");
    put32(out, static_cast<std::uint32_t>(data + 36));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, 2);
    put32(out, 48000);
    put32(out, 192000);
    put16(out, 4);
    put16(out, 16);
    put_tag(out, "data");
    put32(out, static_cast<std::uint32_t>(data));
    for (const std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

std::string replay_label(std::string_view path, std::uint64_t ticks, std::string_view track) {
    return fmt::format("{} ({:.1f} s of '{}')", path, static_cast<double>(ticks) / 200.0, track);
}

void run_replay(const game::race::Replay& replay, std::string_view replay_path,
                const std::filesystem::path& wav, const std::filesystem::path& data) {
    if (!plain_folder_name(replay.track))
        common::panic(fmt::format("replay {} names no track folder: '{}'", replay_path, replay.track));
    const auto map = data / "maps" / replay.track / "map.glb";
    if (!std::filesystem::is_regular_file(map))
        common::panic(fmt::format("replay {} names no track folder: '{}'", replay_path, replay.track));
    auto loaded = game::track::Track::load(map);
    if (!loaded) common::panic(loaded.error().message);
    const auto& track = *loaded;
    if (!std::equal(track.drive_hash.begin(), track.drive_hash.end(), replay.track_hash.begin(),
                    replay.track_hash.end()))
        common::panic(fmt::format("replay {} is for another build of track '{}'", replay_path, replay.track));

    const std::uint64_t ticks = replay.inputs.size();
    check_fits(ticks);
    const std::string label = replay_label(replay_path, ticks, replay.track);

    render_drive(
        label, track, game::sim::car::CarParams::gt_v10(), ticks,
        [&replay](std::uint64_t t, const game::race::RunState&) {
            return replay.inputs[static_cast<std::size_t>(t - 1)].decode();
        },
        wav);
}

std::string scenario_label(std::string_view name, std::uint64_t ticks, std::string_view track) {
    return fmt::format("scenario {} ({:.1f} s of '{}')", name,
                       static_cast<double>(ticks + SCENARIO_TAIL_TICKS) / 200.0, track);
}

void run_scripted(const std::string& scenario, ScriptedSource& source, const std::filesystem::path& wav) {
    if (!source.track) common::panic("a scripted drive needs its track");
    check_fits(source.ticks);
    render_drive(
        source.label, *source.track, source.car, source.ticks,
        [&](std::uint64_t, const game::race::RunState& run) {
            // Packed for the wire and read back: the drive a recorded run
            // of these controls would give.
            game::sim::Controls asked = source.controls(run);
            if (asked.flag_4) {
                if (run.ticks >= 11)
                    common::panic(fmt::format(
                        "scenario '{}' restarts its run at tick {}, which an offline drive cannot follow",
                        scenario, run.ticks));
                asked.flag_4 = false;
            }
            return asked.to_wire().decode();
        },
        wav);
}

void run(const Options& o) {
    const int sources = (o.bumpers ? 1 : 0) + (o.replay ? 1 : 0) + (o.scenario ? 1 : 0);
    if (sources != 1)
        common::panic(
            "--render-audio needs one of --render-bumpers <map.glb>, --replay <file> or --test-scenario "
            "<name>");
    if (o.replay) {
        const auto replay = game::race::Replay::load(*o.replay);
        run_replay(replay, o.replay->string(), o.wav, o.data);
    } else if (o.scenario) {
        if (!o.scenario_source) common::panic("--test-scenario has no scenarios to drive in this render");
        ScriptedSource source = o.scenario_source(*o.scenario);
        run_scripted(*o.scenario, source, o.wav);
    } else {
        if (!o.round_bumpers) common::panic("--render-bumpers has no bumper shapes in this render");
        run_bumpers(*o.bumpers, o.round_bumpers, o.wav);
    }
}

}  // namespace client::audio::render
