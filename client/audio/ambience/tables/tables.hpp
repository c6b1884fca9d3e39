#pragma once
// The ambience tables: the soundscape rows (the bed layers of every kind of
// world, sea, theme, sky and air), the sound-source rows (what is heard from
// the things on and around a track) and the list of recordings, read once
// from the texts built into the program and read-only afterwards.
//
// A row's index is its identity everywhere else: its level knob
// (`SoundTune::bed_db[row]`, `source_db[row]`), its gain, the selection.
// Every row is checked when the tables are read; the built-in texts must pass
// every check, and a broken one stops the program with a sentence naming the
// table and the row:
//
//   const Tables& t = tables();
//   for (std::size_t row : bed_rows(t.scapes, place)) play(t.scapes[row]);

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "client/audio/ambience/tables/scape.hpp"
#include "client/audio/ambience/tables/synth.hpp"
#include "common/error.hpp"

namespace client::audio::ambience::tables {

// The sound knobs keep a level for this many rows of each table.
inline constexpr std::size_t max_bed_rows = 256;
inline constexpr std::size_t max_source_rows = 128;

// What a row plays: a synthesized kind or a recording (its index in
// `Tables::recordings`).
struct RecordingRef {
    std::size_t index = 0;
    bool operator==(const RecordingRef&) const = default;
};
using SoundRef = std::variant<Synth, RecordingRef>;

enum class ScopeKind : std::uint8_t { world, sea, theme, sky, air };

// Which part of a place a soundscape row belongs to, with the name of that
// kind of world, sea, theme, sky or air.
struct Scope {
    ScopeKind kind = ScopeKind::world;
    std::string name;
    bool operator==(const Scope&) const = default;
};
std::string_view word(ScopeKind kind);  // "world", "sea", ...
// World("city"), as one sentence shows a scope.
std::string debug_text(const Scope& scope);

enum class TimeOfDay : std::uint8_t { any, day, night };

enum class Trigger : std::uint8_t { passing, now_and_then, banking, moving, slam, knock };
std::string_view word(Trigger trigger);

// The voice of a row; source rows have no sway and no width (0).
struct VoiceParams {
    float level_db = 0;     // dB of the voice's RMS level, always below 0
    float low_hz = 0;       // Hz, the band's high-pass; 0 = none
    float high_hz = 0;      // Hz, the band's low-pass; 0 = none
    float pitch_hz = 0;     // Hz of tonal voices
    float rate_hz = 0;      // Hz of pulses, drops, beats or modulation
    float length_secs = 0;  // s of one event or one piece of a recording
    float sway_secs = 0;    // s, the period of the layer's swell
    float sway_db = 0;      // dB, its depth
    float width = 0;        // 0..1, the layer's stereo width
};

// The wait between events, in seconds.
struct Every {
    float min_secs = 0, max_secs = 0;
};

struct BedRow {
    Scope scope;
    std::string layer;
    SoundRef sound;
    std::optional<Every> every;
    VoiceParams voice;
    bool nature = false;  // an outdoor sound of nature
    TimeOfDay time = TimeOfDay::any;
};

struct SourceRow {
    std::string source;  // the kind of thing, e.g. "life:gull"
    SoundRef sound;
    std::optional<Every> every;
    VoiceParams voice;
    float near_m = 0;   // m, heard whole within
    float far_m = 0;    // m, silent beyond
    float full_at = 0;  // the motion (m/s, or m/s² when banking) its trigger needs
    Trigger trigger = Trigger::passing;
};

struct Recording {
    std::string name;    // the key `sound` cells use
    std::string file;    // its file name under data/ambience/
    std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Tables {
    std::vector<BedRow> scapes;
    std::vector<SourceRow> sources;
    std::vector<Recording> recordings;

    // The name a row's sound goes by: its kind's or its recording's.
    std::string_view sound_name(const SoundRef& sound) const;
};

// The tables read from the three texts: the recordings list first, then the
// soundscape table, then the sound-source table, then the checks over whole
// tables. The first broken rule gives its sentence.
common::Result<Tables> read_tables(std::string_view recordings_json, std::string_view soundscapes_csv,
                                   std::string_view sound_sources_csv);

// The built-in tables, read on the first call from any thread; a broken
// built-in text stops the program.
const Tables& tables();

// The rows of `beds` that apply to `place`, in increasing order: the row's
// scope name equals the place's name for that scope (byte for byte) and its
// time fits (any always, day by day, night at night).
std::vector<std::size_t> bed_rows(const std::vector<BedRow>& beds, const Scape& place);

}  // namespace client::audio::ambience::tables
