#include "client/audio/ambience/tables/tables.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <span>

#include <fmt/format.h>

#include "client/audio/ambience/tables/texts.hpp"
#include "client/audio/voice_table/csv.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"

namespace client::audio::ambience::tables {

namespace tables_detail {

namespace csv = client::audio::voice_table;

constexpr std::string_view beds_name = "soundscapes.csv";
constexpr std::string_view sources_name = "sound_sources.csv";
constexpr std::string_view recordings_name = "data/ambience/ambience.json";

// The recordings list.
using P = game::json::PullParser;
template <class R>
using F = game::json::Field<R, P>;

const F<Recording> recording_fields[] = {
    {"name", [](P& p, Recording& r) { r.name = p.string(); }},
    {"file", [](P& p, Recording& r) { r.file = p.string(); }},
    {"sha256", [](P& p, Recording& r) { r.sha256 = p.string(); }},
};

struct RecordingList {
    std::vector<Recording> recordings;
};

const F<RecordingList> list_fields[] = {
    {"recordings",
     [](P& p, RecordingList& l) {
         if (!p.begin_array()) return;
         while (p.next_element()) {
             auto one = game::json::read_struct<Recording, P>(
                 p, "Recording", std::span<const F<Recording>>(recording_fields));
             if (!one) return;
             l.recordings.push_back(std::move(*one));
         }
     }},
};

common::Result<std::vector<Recording>> read_recordings(std::string_view text) {
    P p(text);
    auto read = game::json::read_struct<RecordingList, P>(p, "RecordingList",
                                                          std::span<const F<RecordingList>>(list_fields));
    if (read) p.finish();
    if (!read || !p.ok()) {
        const common::Error why = read ? p.error() : read.error();
        return common::fail(fmt::format("{} does not parse: {}", recordings_name, why.message));
    }
    return std::move(read->recordings);
}

// Reads the cells of one row, keeping the first broken rule's sentence; a
// value read after a failure is a harmless default.
class RowReader {
public:
    RowReader(std::string_view table, const csv::Row& row, const std::vector<Recording>& recordings)
        : table_(table), row_(row), recordings_(recordings) {}

    bool failed() const { return error_.has_value(); }
    common::Error error() const { return *error_; }

    void refuse(std::string sentence) {
        if (!error_) error_ = common::Error(fmt::format("{}: the row '{}' {}", table_, row_.line, sentence));
    }

    const std::string& text(std::string_view column) {
        static const std::string none;
        const auto found = row_.cells.find(column);
        if (found != row_.cells.end()) return found->second;
        if (!error_) error_ = common::Error(fmt::format("{} has no `{}` column", table_, column));
        return none;
    }

    float number(std::string_view column) {
        const std::string& cell = text(column);
        if (failed()) return 0;
        std::string_view s = cell;
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        // from_chars takes no plus sign; a sign before another sign is no number.
        std::string_view digits = s;
        if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
        const bool signed_twice =
            s.size() != digits.size() && !digits.empty() && (digits.front() == '+' || digits.front() == '-');
        double value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || signed_twice || end != digits.data() + digits.size() ||
            (ec != std::errc() && ec != std::errc::result_out_of_range)) {
            refuse(fmt::format("has '{}' for `{}`, not a number", cell, column));
            return 0;
        }
        // Out of range leaves the value alone: strtod gives the infinity or
        // the zero the digits round to.
        if (ec == std::errc::result_out_of_range) value = std::strtod(std::string(digits).c_str(), nullptr);
        const float f = static_cast<float>(value);
        if (!std::isfinite(f)) {
            refuse(fmt::format("has {} for `{}`", common::display_f32(f), column));
            return 0;
        }
        return f;
    }

    SoundRef sound() {
        const std::string& cell = text("sound");
        if (failed()) return Synth::wind;
        if (const auto kind = synth_named(cell)) return *kind;
        for (std::size_t i = 0; i < recordings_.size(); ++i)
            if (recordings_[i].name == cell) return RecordingRef{i};
        std::string kinds;
        for (const std::string_view k : synth_names)
            kinds += kinds.empty() ? std::string(k) : fmt::format(", {}", k);
        refuse(fmt::format(
            "names the sound '{}', which is neither a synthesised voice ({}) nor a recording of {}", cell,
            kinds, recordings_name));
        return Synth::wind;
    }

    VoiceParams voice(bool with_sway) {
        VoiceParams v;
        v.level_db = number("level_db");
        v.low_hz = number("low_hz");
        v.high_hz = number("high_hz");
        v.pitch_hz = number("pitch_hz");
        v.rate_hz = number("rate_hz");
        v.length_secs = number("length_secs");
        if (with_sway) {
            v.sway_secs = number("sway_secs");
            v.sway_db = number("sway_db");
            v.width = number("width");
        }
        if (failed()) return v;
        if (!(v.level_db < 0))
            refuse(fmt::format("is at {} dB, and the ambience is always quiet",
                               common::display_f32(v.level_db)));
        else if (!(v.low_hz >= 0 && v.high_hz >= 0 && (v.high_hz == 0 || v.high_hz > v.low_hz)))
            refuse(fmt::format("has the band {} to {} Hz", common::display_f32(v.low_hz),
                               common::display_f32(v.high_hz)));
        else if (v.sway_db < 0 || v.pitch_hz < 0 || v.rate_hz < 0 || v.length_secs < 0 || v.sway_secs < 0)
            refuse("has a number under 0");
        else if (!(v.width >= 0 && v.width <= 1))
            refuse(fmt::format("is {} wide, and a width is 0 to 1", common::display_f32(v.width)));
        return v;
    }

    std::optional<Every> every() {
        const float lo = number("every_min_secs");
        const float hi = number("every_max_secs");
        if (failed() || (lo == 0 && hi == 0)) return std::nullopt;
        if (!(lo > 0 && hi >= lo))
            refuse(fmt::format("comes every {} to {} s, which is no wait", common::display_f32(lo),
                               common::display_f32(hi)));
        return Every{lo, hi};
    }

    // A row that sounds one event at a time: an event kind needs to be
    // allowed to come one at a time, and every event needs a length.
    void events(const SoundRef& sound, bool one_at_a_time, float length_secs) {
        if (failed()) return;
        const Synth* kind = std::get_if<Synth>(&sound);
        const bool event_kind = kind != nullptr && is_event(*kind);
        if (event_kind && !one_at_a_time) {
            refuse(fmt::format("plays the event '{}' on and on, and an event only comes one at a time",
                               name(*kind)));
            return;
        }
        if ((event_kind || one_at_a_time) && !(length_secs > 0))
            refuse("plays one event at a time, and its events last no time");
    }

private:
    std::string_view table_;
    const csv::Row& row_;
    const std::vector<Recording>& recordings_;
    std::optional<common::Error> error_;
};

constexpr std::array<std::string_view, 5> scope_words{"world", "sea", "theme", "sky", "air"};
constexpr std::array<std::string_view, 6> trigger_words{"passing", "now_and_then", "banking",
                                                        "moving",  "slam",         "knock"};

common::Result<BedRow> bed_row(const csv::Row& row, const std::vector<Recording>& recordings) {
    RowReader r(beds_name, row, recordings);
    BedRow out;
    const std::string& scope = r.text("for");
    const std::size_t colon = scope.find(':');
    const auto* kind = colon == std::string::npos
                           ? scope_words.end()
                           : std::find(scope_words.begin(), scope_words.end(), scope.substr(0, colon));
    if (!r.failed() && kind == scope_words.end())
        r.refuse(fmt::format("is for '{}', and a layer is for a world:, sea:, theme:, sky: or air:", scope));
    if (kind != scope_words.end())
        out.scope = Scope{static_cast<ScopeKind>(kind - scope_words.begin()), scope.substr(colon + 1)};

    const std::string& time = r.text("time");
    if (time == "any" || time == "day" || time == "night")
        out.time = time == "any" ? TimeOfDay::any : time == "day" ? TimeOfDay::day : TimeOfDay::night;
    else if (!r.failed())
        r.refuse(fmt::format("plays at the time '{}', and a time is any, day or night", time));

    const std::string& nature = r.text("nature");
    if (nature == "yes" || nature == "no")
        out.nature = nature == "yes";
    else if (!r.failed())
        r.refuse(fmt::format("has '{}' for nature, and it is yes or no", nature));

    if (!r.failed()) out.sound = r.sound();
    if (!r.failed()) out.voice = r.voice(true);
    if (!r.failed()) out.every = r.every();
    r.events(out.sound, out.every.has_value(), out.voice.length_secs);
    if (!r.failed()) out.layer = r.text("layer");
    if (r.failed()) return std::unexpected(r.error());
    return out;
}

common::Result<SourceRow> source_row(const csv::Row& row, const std::vector<Recording>& recordings) {
    RowReader r(sources_name, row, recordings);
    SourceRow out;
    const std::string& trigger = r.text("trigger");
    const auto* found = std::find(trigger_words.begin(), trigger_words.end(), trigger);
    if (found != trigger_words.end())
        out.trigger = static_cast<Trigger>(found - trigger_words.begin());
    else if (!r.failed())
        r.refuse(fmt::format(
            "has the trigger '{}', and a trigger is passing, now_and_then, banking, moving, slam or knock",
            trigger));

    if (!r.failed()) out.sound = r.sound();
    if (!r.failed()) out.voice = r.voice(false);
    if (!r.failed()) out.every = r.every();
    const bool event_trigger =
        out.trigger == Trigger::now_and_then || out.trigger == Trigger::slam || out.trigger == Trigger::knock;
    r.events(out.sound, event_trigger, out.voice.length_secs);
    if (!r.failed() && out.every.has_value() != (out.trigger == Trigger::now_and_then))
        r.refuse("comes now and then exactly when its trigger is now_and_then");

    if (!r.failed()) {
        out.near_m = r.number("near_m");
        out.far_m = r.number("far_m");
        out.full_at = r.number("full_at");
    }
    if (!r.failed() && !(out.near_m > 0 && out.far_m > out.near_m))
        r.refuse(fmt::format("is heard whole within {} m and not past {} m", common::display_f32(out.near_m),
                             common::display_f32(out.far_m)));
    const bool by_motion = out.trigger != Trigger::passing && out.trigger != Trigger::now_and_then;
    if (!r.failed() && by_motion && !(out.full_at > 0))
        r.refuse("is heard as it turns or moves, and needs full_at");
    if (!r.failed()) out.source = r.text("source");
    if (r.failed()) return std::unexpected(r.error());
    return out;
}

template <class Row>
common::Result<std::vector<Row>> read_table(std::string_view text, std::string_view table,
                                            const std::vector<Recording>& recordings,
                                            common::Result<Row> (*read)(const csv::Row&,
                                                                        const std::vector<Recording>&)) {
    auto lines = csv::rows(text, table, csv::LineQuote::single);
    if (!lines) return std::unexpected(lines.error());
    std::vector<Row> out;
    out.reserve(lines->size());
    for (const csv::Row& line : *lines) {
        auto row = read(line, recordings);
        if (!row) return std::unexpected(row.error());
        out.push_back(std::move(*row));
    }
    return out;
}

}  // namespace tables_detail

std::string_view word(ScopeKind kind) {
    return tables_detail::scope_words[static_cast<std::size_t>(kind)];
}

std::string_view word(Trigger trigger) {
    return tables_detail::trigger_words[static_cast<std::size_t>(trigger)];
}

std::string debug_text(const Scope& scope) {
    static constexpr std::array<std::string_view, 5> variants{"World", "Sea", "Theme", "Sky", "Air"};
    return fmt::format("{}({})", variants[static_cast<std::size_t>(scope.kind)],
                       common::debug_quoted(scope.name));
}

std::string_view Tables::sound_name(const SoundRef& sound) const {
    if (const Synth* kind = std::get_if<Synth>(&sound)) return name(*kind);
    return recordings[std::get<RecordingRef>(sound).index].name;
}

common::Result<Tables> read_tables(std::string_view recordings_json, std::string_view soundscapes_csv,
                                   std::string_view sound_sources_csv) {
    using namespace tables_detail;
    Tables out;
    auto recordings = read_recordings(recordings_json);
    if (!recordings) return std::unexpected(recordings.error());
    out.recordings = std::move(*recordings);
    auto beds = read_table<BedRow>(soundscapes_csv, beds_name, out.recordings, bed_row);
    if (!beds) return std::unexpected(beds.error());
    out.scapes = std::move(*beds);
    auto sources = read_table<SourceRow>(sound_sources_csv, sources_name, out.recordings, source_row);
    if (!sources) return std::unexpected(sources.error());
    out.sources = std::move(*sources);

    const auto too_many = [](std::string_view table, std::size_t rows, std::size_t most) {
        return common::fail(fmt::format("{} has {} rows, and the tuning panel keeps a level for {} at most",
                                        table, rows, most));
    };
    if (out.scapes.size() > max_bed_rows) return too_many(beds_name, out.scapes.size(), max_bed_rows);
    if (out.sources.size() > max_source_rows)
        return too_many(sources_name, out.sources.size(), max_source_rows);
    for (std::size_t i = 0; i < out.scapes.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (out.scapes[j].scope == out.scapes[i].scope && out.scapes[j].layer == out.scapes[i].layer)
                return common::fail(fmt::format("{}: {} has two layers called '{}'", beds_name,
                                                debug_text(out.scapes[i].scope), out.scapes[i].layer));
    return out;
}

const Tables& tables() {
    static const Tables built = [] {
        auto read = read_tables(ambience_json(), soundscapes_csv(), sound_sources_csv());
        if (!read) common::panic(read.error().message);
        return std::move(*read);
    }();
    return built;
}

std::vector<std::size_t> bed_rows(const std::vector<BedRow>& beds, const Scape& place) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < beds.size(); ++i) {
        const BedRow& row = beds[i];
        const std::string* name = nullptr;
        switch (row.scope.kind) {
            case ScopeKind::world:
                name = &place.world;
                break;
            case ScopeKind::sea:
                name = &place.sea;
                break;
            case ScopeKind::theme:
                name = &place.theme;
                break;
            case ScopeKind::sky:
                name = &place.sky;
                break;
            case ScopeKind::air:
                name = &place.air;
                break;
        }
        const bool in_time = row.time == TimeOfDay::any || (row.time == TimeOfDay::night) == place.night;
        if (name != nullptr && *name == row.scope.name && in_time) out.push_back(i);
    }
    return out;
}

}  // namespace client::audio::ambience::tables
