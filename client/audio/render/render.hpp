#pragma once
// The offline render: a drive's car sound synthesized without a device,
// faster than real time, into a 16-bit stereo WAV file at 48000 Hz. Every
// failure stops the program with its sentence; the file is written only once
// the whole drive is synthesized.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "game/sim/car/params.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/sim/environment/surface_motion.hpp"

namespace game::race {
struct Replay;
struct RunState;
}  // namespace game::race
namespace game::track {
struct Track;
}

namespace client::audio::render {

// A scripted drive to be heard: its label, its track and car, how many ticks
// it lasts and the controls its driver gives each tick (called once a tick,
// in order, with the run as it stands before the tick).
struct ScriptedSource {
    std::string label;
    std::shared_ptr<const game::track::Track> track;
    game::sim::car::CarParams car;
    std::uint64_t ticks = 0;
    std::function<game::sim::Controls(const game::race::RunState&)> controls;
};
// Makes the scripted drive of a scenario's name; whoever knows the scenarios
// hands it in, and an unknown name stops the program there.
using ScenarioSource = std::function<ScriptedSource(const std::string& name)>;
// The centres of a map's round pinball bumpers among its surface zones, in
// the zones' order; whoever knows the bumpers' shapes hands it in.
using RoundBumpers = std::function<std::vector<glm::vec3>(std::span<const game::sim::SurfaceZone> zones)>;

// The four option values of `--render-audio`.
struct Options {
    std::filesystem::path wav;
    std::optional<std::filesystem::path> bumpers;  // a map file
    std::optional<std::filesystem::path> replay;
    std::optional<std::string> scenario;
    ScenarioSource scenario_source;  // needed with `scenario`
    RoundBumpers round_bumpers;      // needed with `bumpers`
    // Where "maps/<track>/map.glb" is found.
    std::filesystem::path data = "data";
};

void run(const Options& options);

// A replay already read, labelled by its path in every line and message.
void run_replay(const game::race::Replay& replay, std::string_view replay_path,
                const std::filesystem::path& wav, const std::filesystem::path& data);

// A scenario's drive, each tick's controls through the wire's packing as a
// recorded run would carry them. A restart asked for before the run's 11th
// tick is dropped; a later one stops the program, naming the scenario.
void run_scripted(const std::string& scenario, ScriptedSource& source, const std::filesystem::path& wav);

// The pops of the map's first three round pinball bumpers, each met by a
// car coasting up a level run-up at 6, 14 and 25 m/s.
void run_bumpers(const std::filesystem::path& map, const RoundBumpers& round_bumpers,
                 const std::filesystem::path& wav);

// The bytes of a WAV file of interleaved 16-bit stereo samples; stops the
// program when the sizes do not fit its 32-bit fields.
std::vector<std::uint8_t> wav_bytes(std::span<const std::int16_t> samples);
// Stops the program when a drive of `ticks` would not fit a WAV file.
void check_fits(std::uint64_t ticks);

// The drive labels of a replay render and of a scenario render (`ticks` the
// scenario's length, without the 240-tick tail).
std::string replay_label(std::string_view path, std::uint64_t ticks, std::string_view track);
std::string scenario_label(std::string_view name, std::uint64_t ticks, std::string_view track);
// A scenario's drive lasts its length and 1.2 s of tail.
inline constexpr std::uint64_t SCENARIO_TAIL_TICKS = 240;

}  // namespace client::audio::render
