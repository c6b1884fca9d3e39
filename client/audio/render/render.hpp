#pragma once
// The offline render: a drive's car sound synthesized without a device,
// faster than real time, into a 16-bit stereo WAV file at 48000 Hz. Every
// failure stops the program with its sentence; the file is written only once
// the whole drive is synthesized.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game::race {
struct Replay;
}

namespace audio::render {

// The four option values of `--render-audio`.
struct Options {
    std::filesystem::path wav;
    std::optional<std::filesystem::path> bumpers;  // a map file
    std::optional<std::filesystem::path> replay;
    std::optional<std::string> scenario;
    // Where "maps/<track>/map.glb" is found.
    std::filesystem::path data = "data";
};

void run(const Options& options);

// A replay already read, labelled by its path in every line and message.
void run_replay(const game::race::Replay& replay, std::string_view replay_path,
                const std::filesystem::path& wav, const std::filesystem::path& data);

// The pops of the map's first three round pinball bumpers, each met by a
// car coasting up a level run-up at 6, 14 and 25 m/s.
void run_bumpers(const std::filesystem::path& map, const std::filesystem::path& wav);

// The bytes of a WAV file of interleaved 16-bit stereo samples; stops the
// program when the sizes do not fit its 32-bit fields.
std::vector<std::uint8_t> wav_bytes(std::span<const std::int16_t> samples);
// Stops the program when a drive of `ticks` would not fit a WAV file.
void check_fits(std::uint64_t ticks);

// The drive label of a replay render.
std::string replay_label(std::string_view path, std::uint64_t ticks, std::string_view track);

}  // namespace audio::render
