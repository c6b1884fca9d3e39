#pragma once
// The best-times ladder: every driver's best time on one build of one track,
// kept by the room server in a small JSON file per track build,
//
//     <base>/ladder/<track>_<first 6 bytes of the drive hash in hex>.json
//
// where <base> is RACING_CONFIG_DIR when set and not empty, else ".racing"
// in the home folder, the folder the game's own settings use, so that a
// client hosting a server shares it. A ladder that earlier builds kept under
// ".velarkin" in the home folder is read from there while ".racing" has none
// for that track build; it is written to ".racing". A new build of a track
// gets a new, empty ladder.
//
// No fault of a ladder stops the server: a file that is not a format-2
// ladder is put aside (".unreadable") and the ladder starts empty; a newer
// build's file is left alone and the ladder is kept in memory only; a write
// that fails is logged and the times stay in memory. Files are written
// atomically, so a failed write leaves the old file whole.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/messages/track_hash.hpp"

namespace server::ladder {

using game::race::RaceTime;
using game::wire::messages::TrackHash;

inline constexpr std::uint32_t FORMAT_VERSION = 2;

struct Ladder {
    std::map<std::string, RaceTime> best;  // names in byte order
    std::uint32_t format_version = FORMAT_VERSION;
    // A newer build's file lies at the path: it is never overwritten.
    bool memory_only = false;

    // The file of a track build, its folder made; an error when no base
    // folder can be found or made, or the track's name cannot name a file.
    static common::Result<std::filesystem::path> path(std::string_view track, const TrackHash& hash);
    // The same without touching the disk: the folder is made by the write.
    static common::Result<std::filesystem::path> file(std::string_view track, const TrackHash& hash);

    // The track build's ladder: the file's, or an empty one (see above).
    static Ladder load(std::string_view track, const TrackHash& hash);

    // Writes the whole ladder; a failure is logged, never stops the server.
    void save(std::string_view track, const TrackHash& hash) const;

    // Offers a time: only a strictly faster one replaces a driver's entry.
    // Whether the ladder changed.
    bool record(std::string_view driver, RaceTime time);

    // The least time of all drivers, if any.
    std::optional<RaceTime> fastest() const;
    std::size_t drivers() const { return best.size(); }
};

// The file's bytes: pretty-printed with two spaces, "format_version" first,
// no line break after the closing brace.
std::string ladder_text(const Ladder& ladder);

// The ladder a file's text holds, or why it holds none. A newer format is
// the error "ladder … has format N, this build reads 2" with `newer` set.
struct ParsedLadder {
    std::optional<Ladder> ladder;
    std::string error;
    bool newer = false;
};
ParsedLadder parse_ladder(std::string_view text, const std::string& path);

// Writes a ladder's bytes to its file atomically, the folder made first;
// a failure is logged ("cannot create …", "cannot write ladder …") and
// answered false.
bool write_ladder_file(const std::filesystem::path& file, std::string_view bytes);

// Test hook: told of every ladder file opened to be read or written, on the
// thread that opens it. Set it while no server runs.
void set_file_watch(std::function<void(const std::filesystem::path&)> watch);

}  // namespace server::ladder
