#pragma once
// The player's own records, kept in the settings folder's "records": the
// best finished run of every track build as a replay file, and the runs the
// records service refused ("refused_runs.txt", one SHA-256 per line), so
// that they are never sent again. Every call takes the settings folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/race/replay/replay.hpp"

namespace client::content::records {

// The records folder, created with any missing parent; a folder that cannot
// be created stops the program.
std::filesystem::path records_dir(const std::filesystem::path& config_dir);

// The personal-best file of a track build: "{track}_{first 12 hex digits of
// the hash}.replay" in the records folder. A track name that is not one
// plain path component ("", ".", "..", or with a "/") has no file.
common::Result<std::filesystem::path> record_path(const std::filesystem::path& config_dir,
                                                  std::string_view track, const game::race::TrackHash& hash);

// The 64-digit SHA-256 text of encoded replay bytes.
std::string replay_hash(std::span<const std::uint8_t> bytes);

// Keeps a finished run as its track build's personal best when no faster or
// equal run is kept; true when it was written. A kept file that does not
// decode or has no finish is moved aside to "{path}.bad" first.
bool offer_personal_best(const std::filesystem::path& config_dir, const game::race::Replay& run);

// The kept best of a track build, or none (no file, or one moved aside as
// above).
std::optional<game::race::Replay> load_personal_best(const std::filesystem::path& config_dir,
                                                     std::string_view track,
                                                     const game::race::TrackHash& hash);

// Every replay file of the records folder that decodes, in listing order.
// A folder that cannot be listed gives nothing; an unreadable or undecodable
// file is passed over. Both are logged.
std::vector<game::race::Replay> saved_bests(const std::filesystem::path& config_dir);

// Whether the refused-runs file lists these encoded replay bytes. A file that
// cannot be read is logged and answers false.
bool was_refused(const std::filesystem::path& config_dir, std::span<const std::uint8_t> bytes);

// Adds the bytes' hash to the refused-runs file unless it is listed already.
// A failure to write is logged; the run may then be offered once more.
void note_refused(const std::filesystem::path& config_dir, std::span<const std::uint8_t> bytes);

}  // namespace client::content::records
