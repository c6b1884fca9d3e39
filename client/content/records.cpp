#include "client/content/records.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "client/content/campaign.hpp"
#include "client/content/files.hpp"
#include "client/content/track_files.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/json/pull_parser.hpp"
#include "game/json/struct_reader.hpp"
#include "game/json/values.hpp"
#include "game/race/replay/replay.hpp"
#include "game/track/sha256.hpp"

namespace client::content {

namespace {

constexpr std::string_view records_log = "velarkin_client::records";
// A medals file holds four times.
constexpr std::uint64_t MEDALS_FILE_MAX_BYTES = std::uint64_t{1} << 20;
// The refused runs' list: one digest a line, far more lines than any player
// drives refused runs.
constexpr std::uint64_t REFUSED_LIST_MAX_BYTES = std::uint64_t{16} << 20;
constexpr std::string_view refused_name = "refused_runs.txt";

using game::race::RaceTime;
using game::race::Replay;

// What a kept personal-best file held.
enum class KeptState { none, unreadable, run };

struct Kept {
    KeptState state = KeptState::none;
    std::optional<Replay> run;
};

// Moves a kept best that cannot serve aside, so that the next finish can be
// kept and the old bytes are not lost. False when even that failed.
bool set_aside(const std::filesystem::path& path, std::string_view why) {
    auto bad = path;
    bad += ".bad";
    std::error_code error;
    std::filesystem::rename(path, bad, error);
    if (error) {
        common::log::warn(records_log, "personal best {} cannot be moved to {}: {}", path.string(),
                          bad.string(), error.message());
        return false;
    }
    common::log::warn(records_log, "personal best {} is kept as {}.bad: it {}", path.string(), path.string(),
                      why);
    return true;
}

Kept read_kept(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    auto bytes = content::read_bytes(path, game::race::max_replay_file_size);
    if (!bytes) {
        if (content::is_missing(bytes.error())) return {};
        common::log::warn(records_log, "cannot read personal best {}: {}", path.string(),
                          bytes.error().message);
        return {KeptState::unreadable, std::nullopt};
    }
    auto replay = Replay::try_from_bytes(*bytes);
    if (!replay) {
        return set_aside(path, replay.error().message) ? Kept{} : Kept{KeptState::unreadable, std::nullopt};
    }
    if (!replay->finish) {
        return set_aside(path, "has no finish time") ? Kept{} : Kept{KeptState::unreadable, std::nullopt};
    }
    return {KeptState::run, std::move(*replay)};
}

bool is_single_component(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Medals file fields.
struct MedalsFile {
    std::uint64_t author_ms = 0;
    std::optional<std::uint64_t> gold_ms;
    std::optional<std::uint64_t> silver_ms;
    std::optional<std::uint64_t> bronze_ms;
};

using MedalsField = game::json::Field<MedalsFile, game::json::PullParser>;

template <auto Member>
void read_medal_ms(game::json::PullParser& p, MedalsFile& file) {
    game::json::read_value(p, file.*Member);
}

constexpr std::array<MedalsField, 4> medals_fields{{
    {"author_ms", &read_medal_ms<&MedalsFile::author_ms>},
    {"gold_ms", &read_medal_ms<&MedalsFile::gold_ms>, &game::json::keep_default<MedalsFile>},
    {"silver_ms", &read_medal_ms<&MedalsFile::silver_ms>, &game::json::keep_default<MedalsFile>},
    {"bronze_ms", &read_medal_ms<&MedalsFile::bronze_ms>, &game::json::keep_default<MedalsFile>},
}};

common::Result<MedalsFile> parse_medals(std::string_view text) {
    game::json::PullParser p(text);
    if (p.peek() != game::json::Kind::object) {
        if (p.ok()) p.invalid_type("struct MedalsFile");
        return p.failure();
    }
    auto file = game::json::read_struct<MedalsFile, game::json::PullParser>(p, "MedalsFile", medals_fields);
    if (!file) return file;
    p.finish();
    if (!p.ok()) return p.failure();
    return file;
}

__extension__ using u128 = unsigned __int128;

// A millisecond count from a file in race-time units; none when the product
// does not fit a race time.
std::optional<RaceTime> from_ms(std::uint64_t ms) {
    if (ms > std::numeric_limits<std::uint64_t>::max() / 10) return std::nullopt;
    return RaceTime{ms * 10};
}

// `RaceTime::scaled`, but none where that would stop the program: a file's
// author time may be one whose medals no race time holds.
std::optional<RaceTime> scaled_within(RaceTime time, std::uint64_t num, std::uint64_t den) {
    if (static_cast<u128>(time.units) * num / den > std::numeric_limits<std::uint64_t>::max())
        return std::nullopt;
    return time.scaled(num, den);
}

// The file's four medals. A time that no race time holds, given or derived,
// refuses the whole file, as a file that does not parse is refused: the
// track then has no medals rather than stopping the game.
common::Result<Medals> medals_of(const MedalsFile& file) {
    const std::optional<RaceTime> author = from_ms(file.author_ms);
    if (!author)
        return common::fail(fmt::format("its author_ms of {} ms overflows a race time", file.author_ms));
    const auto medal = [&](std::string_view name, const std::optional<std::uint64_t>& ms, std::uint64_t num,
                           std::uint64_t den) -> common::Result<RaceTime> {
        if (ms) {
            if (auto time = from_ms(*ms)) return *time;
            return common::fail(fmt::format("its {}_ms of {} ms overflows a race time", name, *ms));
        }
        if (auto time = scaled_within(*author, num, den)) return *time;
        return common::fail(fmt::format(
            "its {} medal, derived from an author_ms of {} ms, overflows a race time", name, file.author_ms));
    };
    auto gold = medal("gold", file.gold_ms, 11, 10);
    if (!gold) return std::unexpected(gold.error());
    auto silver = medal("silver", file.silver_ms, 5, 4);
    if (!silver) return std::unexpected(silver.error());
    auto bronze = medal("bronze", file.bronze_ms, 3, 2);
    if (!bronze) return std::unexpected(bronze.error());
    return Medals{*author, *gold, *silver, *bronze};
}

}  // namespace

std::optional<Medals> Medals::load(const std::filesystem::path& map_path) {
    const auto folder = map_path.parent_path();
    if (folder.empty()) return std::nullopt;
    const auto path = folder / "medals.json";
    const auto text = content::read_text(path, MEDALS_FILE_MAX_BYTES);
    if (!text) {
        if (!content::is_missing(text.error()))
            common::log::warn(records_log, "cannot read {}: {}", path.string(), text.error().message);
        return std::nullopt;
    }
    const auto file = parse_medals(*text);
    if (!file) {
        common::log::warn(records_log, "{} does not parse: {}", path.string(), file.error().message);
        return std::nullopt;
    }
    auto medals = medals_of(*file);
    if (!medals) {
        common::log::warn(records_log, "{} is passed over: {}", path.string(), medals.error().message);
        return std::nullopt;
    }
    return *medals;
}

namespace records {

std::filesystem::path records_dir(const std::filesystem::path& config_dir) {
    auto folder = config_dir / "records";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) common::panic(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    return folder;
}

common::Result<std::filesystem::path> record_path(const std::filesystem::path& config_dir,
                                                  std::string_view track, const game::race::TrackHash& hash) {
    if (!is_single_component(track)) {
        return common::fail(
            fmt::format("the track name {} is not a single folder name, so no personal best of it is kept",
                        common::debug_quoted(track)));
    }
    return records_dir(config_dir) / fmt::format("{}_{}.replay", track, sha_hex(hash).substr(0, 12));
}

std::string replay_hash(std::span<const std::uint8_t> bytes) {
    return sha_hex(game::track::sha256(bytes));
}

bool offer_personal_best(const std::filesystem::path& config_dir, const Replay& run) {
    if (!run.finish) return false;
    const auto path = record_path(config_dir, run.track, run.track_hash);
    if (!path) {
        common::log::warn(records_log, "{}", path.error().message);
        return false;
    }
    const Kept kept = read_kept(*path);
    if (kept.state == KeptState::unreadable) return false;  // its bytes stay where they are
    if (kept.run && *kept.run->finish <= *run.finish) return false;
    if (auto saved = run.save(*path); !saved) common::panic(saved.error().message);
    return true;
}

std::optional<Replay> load_personal_best(const std::filesystem::path& config_dir, std::string_view track,
                                         const game::race::TrackHash& hash) {
    const auto path = record_path(config_dir, track, hash);
    if (!path) {
        common::log::warn(records_log, "{}", path.error().message);
        return std::nullopt;
    }
    Kept kept = read_kept(*path);
    if (!kept.run) return std::nullopt;
    common::log::info(records_log, "personal best for '{}': {} ({})", track, *kept.run->finish,
                      path->string());
    return std::move(kept.run);
}

std::vector<Replay> saved_bests(const std::filesystem::path& config_dir) {
    const auto folder = records_dir(config_dir);
    std::vector<Replay> out;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        common::log::warn(records_log, "the records folder {} cannot be listed: {}", folder.string(),
                          error.message());
        return out;
    }
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) break;
        const auto& path = entries->path();
        if (content::extension_of(path.filename().string()) != "replay") continue;
        const auto bytes = content::read_bytes(path, game::race::max_replay_file_size);
        if (!bytes) {
            common::log::info(records_log, "personal best {} is passed over: it cannot be read: {}",
                              path.string(), bytes.error().message);
            continue;
        }
        auto replay = Replay::try_from_bytes(*bytes);
        if (!replay) {
            common::log::info(records_log, "personal best {} is passed over: it {}", path.string(),
                              replay.error().message);
            continue;
        }
        out.push_back(std::move(*replay));
    }
    if (error) {
        common::log::warn(records_log, "the records folder {} cannot be listed: {}", folder.string(),
                          error.message());
    }
    return out;
}

bool was_refused(const std::filesystem::path& config_dir, std::span<const std::uint8_t> bytes) {
    const auto wanted = replay_hash(bytes);
    const auto path = records_dir(config_dir) / refused_name;
    const auto text = content::read_text(path, REFUSED_LIST_MAX_BYTES);
    if (!text) {
        if (!content::is_missing(text.error())) {
            common::log::warn(records_log, "cannot read {}: {}", path.string(), text.error().message);
        }
        return false;
    }
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        constexpr std::string_view space = " \t\r\n\v\f";
        const auto first = line.find_first_not_of(space);
        if (first == std::string_view::npos) continue;
        line = line.substr(first, line.find_last_not_of(space) - first + 1);
        if (line == wanted) return true;
    }
    return false;
}

void note_refused(const std::filesystem::path& config_dir, std::span<const std::uint8_t> bytes) {
    if (was_refused(config_dir, bytes)) return;
    const auto path = records_dir(config_dir) / refused_name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        common::log::warn(records_log, "cannot open {}: {}", path.string(), std::strerror(errno));
        return;
    }
    const std::string line = replay_hash(bytes) + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        const auto got = ::write(fd, line.data() + written, line.size() - written);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            common::log::warn(records_log, "cannot write {}: {}", path.string(),
                              got < 0 ? std::strerror(errno) : "nothing was written");
            break;
        }
        written += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

}  // namespace records

}  // namespace client::content
