#include "server/ladder/ladder.hpp"

#include <cstdint>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/atomic_file.hpp"
#include "common/log.hpp"
#include "common/utf8.hpp"
#include "common/whole_file.hpp"
#include "server/identity/json_text.hpp"

namespace server::ladder {
namespace {

constexpr std::string_view LOG_TARGET = "server::session";

std::optional<std::string> utf8_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !common::is_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::function<void(const std::filesystem::path&)>& file_watch() {
    static std::function<void(const std::filesystem::path&)> watch;
    return watch;
}

void watch_open(const std::filesystem::path& file) {
    if (const auto& watch = file_watch()) watch(file);
}

common::Result<std::filesystem::path> home_folder() {
    auto home = utf8_variable("HOME");
    if (!home) home = utf8_variable("USERPROFILE");
    if (!home) return common::fail("HOME or USERPROFILE not set");
    return std::filesystem::path(*home);
}

common::Result<std::filesystem::path> base_folder() {
    // The home folder must be usable even when the base is given.
    auto home = home_folder();
    if (!home) return home;
    const char* config = std::getenv("RACING_CONFIG_DIR");
    if (config != nullptr && *config != '\0') return std::filesystem::path(config);
    return *home / ".racing";
}

// Where earlier builds kept the ladders when no base was given.
std::optional<std::filesystem::path> former_folder() {
    const char* config = std::getenv("RACING_CONFIG_DIR");
    if (config != nullptr && *config != '\0') return std::nullopt;
    auto home = home_folder();
    if (!home) return std::nullopt;
    return *home / ".velarkin" / "ladder";
}

// A track's name comes from its map file: it must name a file in the ladder
// folder and nothing else.
bool names_a_file(std::string_view track) {
    if (track.empty() || track == "." || track == "..") return false;
    for (const char c : track) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

// One entry a driver: even a million drivers' best times are about 60 MiB.
constexpr std::uint64_t MAX_LADDER_FILE_BYTES = std::uint64_t{256} << 20;

}  // namespace

common::Result<std::filesystem::path> Ladder::file(std::string_view track, const TrackHash& hash) {
    auto base = base_folder();
    if (!base) return std::unexpected(base.error());
    if (!names_a_file(track)) {
        return common::fail(
            fmt::format("the track name {} cannot name a ladder file", identity::json_string(track)));
    }
    std::string name(track);
    name += '_';
    for (std::size_t i = 0; i < 6; ++i) name += fmt::format("{:02x}", hash[i]);
    return *base / "ladder" / (name + ".json");
}

namespace {

common::Result<void> make_folder_of(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return common::fail(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    return {};
}

}  // namespace

common::Result<std::filesystem::path> Ladder::path(std::string_view track, const TrackHash& hash) {
    auto file = Ladder::file(track, hash);
    if (!file) return file;
    if (auto made = make_folder_of(*file); !made) return std::unexpected(made.error());
    return file;
}

ParsedLadder parse_ladder(std::string_view text, const std::string& path) {
    ParsedLadder out;
    if (!common::is_utf8(text)) {
        out.error = fmt::format("cannot read ladder {}: it is not UTF-8 text", path);
        return out;
    }
    const nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        out.error = fmt::format("ladder {} does not parse: it is not JSON", path);
        return out;
    }
    if (!value.is_object() || !value.contains("format_version") ||
        !value["format_version"].is_number_unsigned()) {
        out.error = fmt::format(
            "ladder {} has no format version (an older build wrote it, with times in milliseconds), this "
            "build reads format {}",
            path, FORMAT_VERSION);
        return out;
    }
    const std::uint64_t version = value["format_version"].get<std::uint64_t>();
    if (version != FORMAT_VERSION) {
        out.error =
            fmt::format("ladder {} has format {}, this build reads {}", path, version, FORMAT_VERSION);
        out.newer = version > FORMAT_VERSION;
        return out;
    }
    if (!value.contains("best") || !value["best"].is_object()) {
        out.error = fmt::format("ladder {} does not parse: \"best\" is missing or not an object", path);
        return out;
    }
    Ladder ladder;
    for (const auto& [name, time] : value["best"].items()) {
        if (!time.is_number_unsigned()) {
            out.error =
                fmt::format("ladder {} does not parse: the time of {} is not a whole number of 1/10000 s",
                            path, identity::json_string(name));
            return out;
        }
        ladder.best[name] = RaceTime{time.get<std::uint64_t>()};
    }
    out.ladder = std::move(ladder);
    return out;
}

Ladder Ladder::load(std::string_view track, const TrackHash& hash) {
    const auto file = path(track, hash);
    if (!file) {
        common::log::error(LOG_TARGET, "the ladder of track {} is kept in memory only: {}",
                           identity::json_string(track), file.error().message);
        return Ladder{{}, FORMAT_VERSION, true};
    }
    std::error_code error;
    std::filesystem::path source = *file;
    if (!std::filesystem::exists(source, error)) {
        // An earlier build's ladder of this track build, if any, carries on
        // here; the next write puts it in the new folder.
        const auto former = former_folder();
        if (!former || !std::filesystem::exists(*former / file->filename(), error)) return Ladder{};
        source = *former / file->filename();
    }
    watch_open(source);
    // A pipe, a device or a folder in the file's place is left alone and
    // not waited on: the ladder is kept in memory only, as for any file that
    // cannot be read.
    const auto read = common::read_named_text(source, common::NamedFile{"ladder", MAX_LADDER_FILE_BYTES});
    if (!read) {
        common::log::error(LOG_TARGET, "{}; it is kept in memory only", read.error().message);
        return Ladder{{}, FORMAT_VERSION, true};
    }
    const std::string& text = *read;
    ParsedLadder parsed = parse_ladder(text, source.string());
    if (parsed.ladder) {
        if (source != *file) {
            common::log::info(LOG_TARGET, "ladder {} is read from {}, where an earlier build kept it",
                              file->string(), source.string());
        }
        return std::move(*parsed.ladder);
    }
    if (source != *file) {
        // The former file is left where it is: this build writes the new one.
        common::log::error(LOG_TARGET, "{}; it is left where it is and the ladder starts empty",
                           parsed.error);
        return Ladder{};
    }
    if (parsed.newer) {
        // A newer build's ladder is left for that build; this one keeps its
        // times in memory.
        common::log::error(LOG_TARGET, "{}: its file stays as it is and this ladder is kept in memory only",
                           parsed.error);
        return Ladder{{}, FORMAT_VERSION, true};
    }
    std::filesystem::path aside = *file;
    aside += ".unreadable";
    std::filesystem::rename(*file, aside, error);
    if (error) {
        common::log::error(LOG_TARGET,
                           "{}; it cannot be put aside ({}), so this ladder is kept in memory only",
                           parsed.error, error.message());
        return Ladder{{}, FORMAT_VERSION, true};
    }
    common::log::error(LOG_TARGET, "{}; it is put aside as {} and the ladder starts empty", parsed.error,
                       aside.string());
    return Ladder{};
}

void Ladder::save(std::string_view track, const TrackHash& hash) const {
    if (memory_only) return;
    const auto file = Ladder::file(track, hash);
    if (!file) {
        common::log::error(LOG_TARGET, "cannot write the ladder of track {}: {}",
                           identity::json_string(track), file.error().message);
        return;
    }
    write_ladder_file(*file, ladder_text(*this));
}

bool write_ladder_file(const std::filesystem::path& file, std::string_view bytes) {
    if (auto made = make_folder_of(file); !made) {
        common::log::error(LOG_TARGET, "cannot write ladder {}: {}", file.string(), made.error().message);
        return false;
    }
    watch_open(file);
    if (auto written = common::write_file_atomic(file, bytes); !written) {
        common::log::error(LOG_TARGET, "cannot write ladder {}: {}", file.string(), written.error().message);
        return false;
    }
    return true;
}

void set_file_watch(std::function<void(const std::filesystem::path&)> watch) {
    file_watch() = std::move(watch);
}

bool Ladder::record(std::string_view driver, RaceTime time) {
    const auto found = best.find(std::string(driver));
    if (found != best.end() && found->second <= time) return false;
    best.insert_or_assign(std::string(driver), time);
    return true;
}

std::optional<RaceTime> Ladder::fastest() const {
    std::optional<RaceTime> least;
    for (const auto& [name, time] : best) {
        if (!least || time < *least) least = time;
    }
    return least;
}

std::string ladder_text(const Ladder& ladder) {
    std::string out = fmt::format("{{\n  \"format_version\": {},\n  \"best\": ", ladder.format_version);
    if (ladder.best.empty()) return out + "{}\n}";
    out += "{\n";
    std::size_t i = 0;
    for (const auto& [name, time] : ladder.best) {
        out += fmt::format("    {}: {}{}\n", identity::json_string(name), time.units,
                           ++i < ladder.best.size() ? "," : "");
    }
    return out + "  }\n}";
}

}  // namespace server::ladder
