#pragma once
// Who each row of the two ambience tables is: the soundscape rows by scope,
// place and layer, the sound-source rows by source, sound and trigger, in the
// tables' own order. A row's index is its identity everywhere else (its
// level knob, its gain, the selection); the rows' voice values are read with
// the tables themselves.

#include <array>
#include <cstddef>
#include <string_view>

namespace audio::ambience::tables {

inline constexpr std::size_t bed_row_count = 179;
inline constexpr std::size_t source_row_count = 76;

struct BedName {
    std::string_view scope;  // world, sea, theme, sky or air
    std::string_view place;
    std::string_view layer;
};
struct SourceName {
    std::string_view source;  // e.g. "life:airliner"
    std::string_view sound;   // a synthesized kind or a recording's name
    std::string_view trigger;
};

const std::array<BedName, bed_row_count>& bed_names();
const std::array<SourceName, source_row_count>& source_names();

}  // namespace audio::ambience::tables
