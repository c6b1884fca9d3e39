#pragma once
// A recorded run: the build and the track it was driven on, who drove which
// car, the controls of every tick, the result and the assist settings in
// force. The race step is deterministic, so the controls alone give back the
// whole run; a replay stores no car states.
//
// A replay file is the body's length (u32, little-endian) followed by one
// LZ4 block holding the body, the record encoding of the replay. Files of
// format versions 3 to 6 are still read and converted to the current one.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/wire_input.hpp"

namespace game::sim::car {
struct CarParams;
}

namespace game::track {
struct Track;
}

namespace game::race {

struct RunState;

// The format every replay this build writes or decodes is in.
inline constexpr std::uint32_t replay_version = 7;
// The oldest format this build still reads.
inline constexpr std::uint32_t oldest_replay_version = 3;

// The longest run a replay file holds: four hours of ticks, four times the
// hour a server keeps of one run. A file that claims a longer body is refused
// before anything of that size is allocated.
inline constexpr std::uint64_t max_replay_ticks = 4 * 3600 * 200;
// The largest body a replay file may hold: seven bytes for every tick of the
// longest run, and a mebibyte for the names, the splits and the assist
// changes beside them.
inline constexpr std::uint64_t max_replay_body_size = max_replay_ticks * 7 + (std::uint64_t{1} << 20);
// The largest replay file: that body in one LZ4 block (which may grow by a
// 255th of what it holds, and sixteen bytes), and a kibibyte for the header.
inline constexpr std::uint64_t max_replay_file_size =
    max_replay_body_size + max_replay_body_size / 255 + 16 + 1024;

// One set of assist settings and the tick from which it holds. Assists are
// for a viewer only: the recorded controls already carry their effect.
struct AssistChange {
    std::uint32_t tick = 0;
    float throttle_cap = 1.0f;  // share of full throttle allowed
    float steer_cap = 1.0f;     // share of full lock allowed
    bool auto_clutch = false;
    float speed_steer = 0.0f;        // share steering eases off with speed (keys, stick)
    float wheel_speed_steer = 0.0f;  // the same for a steering wheel
    float half_steer_speed = 0.0f;   // m/s at which steering has eased off halfway
    float top_speed_steer = 0.0f;    // share of the lock left at the highest speeds
    float stick_linear = 0.0f;       // how linearly a stick turns the wheels
    float handbrake_strength = 1.0f;
    float half_handbrake = 0.5f;  // share of the strength the half-handbrake pulls

    bool operator==(const AssistChange&) const = default;
};

using Assists = std::vector<AssistChange>;

// The six-byte input of formats 3 and 4: steering, three axes, and flags
// whose bit 0 held the on/off state of what is now the fourth axis.
struct WireInputV4 {
    std::array<std::uint8_t, 6> bytes{};

    bool operator==(const WireInputV4&) const = default;

    // The seven-byte input: steering and the three axes kept, the fourth axis
    // 255 when bit 0 was set (else 0), the flags with bit 0 cleared.
    wire::WireInput upgraded() const;
};

using TrackHash = std::array<std::uint8_t, 32>;

struct Replay {
    std::uint32_t version = replay_version;
    std::string build;       // the recording build's 12-character identifier
    std::string track;       // the track's name
    TrackHash track_hash{};  // the track's drive hash
    std::string car;
    std::string driver;
    std::vector<wire::WireInput> inputs;  // every tick from the first countdown tick
    std::optional<std::uint32_t> finish_tick;
    std::optional<RaceTime> finish;
    std::vector<std::optional<RaceTime>> splits;  // per checkpoint in track order
    Assists assists;

    bool operator==(const Replay&) const = default;

    // The replay of a run as it stands, normally just after the finish,
    // taking over the run's inputs. `build` is the recording build's
    // identifier. Assists are left empty for the caller to fill in.
    static Replay of_run(const RunState& run, const track::Track& track, std::string car, std::string driver,
                         std::string_view build, std::vector<wire::WireInput> inputs);

    // Re-drives the inputs on the track until they are used up or the race
    // step says the run cannot go on, and gives back the run. For replays
    // from outside (files, the records service): a replay of another build of
    // the track, or one that carries a restart, is refused with a message.
    common::Result<RunState> try_simulate(const sim::car::CarParams& params, const track::Track& track) const;

    // The same, asking `after_tick` after every tick the run went on with
    // whether to go on (a server's re-drive compares hashes and stops at the
    // finish this way).
    using TickHook = std::function<bool(const RunState&)>;
    common::Result<RunState> try_simulate(const sim::car::CarParams& params, const track::Track& track,
                                          const TickHook& after_tick) const;

    // The same for a replay the caller has already checked: a wrong track or
    // a restart stops the program.
    RunState simulate(const sim::car::CarParams& params, const track::Track& track) const;

    // The file bytes in the current format.
    std::vector<std::uint8_t> to_bytes() const;

    // The replay of any readable format, converted to the current one, or a
    // message that follows a subject naming the replay ("is corrupt: …").
    static common::Result<Replay> try_from_bytes(std::span<const std::uint8_t> bytes);

    // For bytes the caller vouches for: a failure stops the program with
    // "replay {label} {message}".
    static Replay from_bytes(std::span<const std::uint8_t> bytes, std::string_view label);

    // Reads the whole file and decodes it as `from_bytes` does, labelled with
    // the path. An unreadable or bad file stops the program; so does one that
    // is not a regular file or is larger than `max_replay_file_size`.
    static Replay load(const std::filesystem::path& path);
    // The same for a reader that goes on without the file: the sentence that
    // `load` stops with, as the error.
    static common::Result<Replay> try_load(const std::filesystem::path& path,
                                           std::string_view kind = "replay");

    // Writes the file atomically, creating its folder first. A failure leaves
    // any old file whole and is returned.
    common::Result<void> save(const std::filesystem::path& path) const;
};

}  // namespace game::race
