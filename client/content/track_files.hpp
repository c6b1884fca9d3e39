#pragma once
// Where a data file lies. In a working tree every data path (data/...) is
// read relative to the working directory. A store build, marked by a
// "bundled" folder in the working directory, carries its own files under
// that folder and keeps whatever it fetches later in the settings folder's
// "downloads". Every lookup looks at the disk afresh; nothing is cached.

#include <filesystem>
#include <string>

#include "common/error.hpp"
#include "game/track/sha256.hpp"

namespace client::content {

namespace track_files {

// Whether "bundled" in the working directory is a folder.
bool is_store_build();

// Where the game keeps its own copy of the file at the data path `rel`: the
// settings folder's downloads in a store build, else `rel` itself. Creates
// nothing.
std::filesystem::path kept_path(const std::filesystem::path& rel, const std::filesystem::path& config_dir);

// Where to read the file at `rel`: a downloaded copy first, then the copy
// this game carries, else where a download of it would be kept. The file
// named may not exist.
std::filesystem::path on_disk(const std::filesystem::path& rel, const std::filesystem::path& config_dir);

// The same two with the player's settings folder, which is only asked for
// (and so made) in a store build.
std::filesystem::path kept_path(const std::filesystem::path& rel);
std::filesystem::path on_disk(const std::filesystem::path& rel);

// Removes a downloaded copy that the carried one has made stale; a missing
// one is left be. A copy that cannot be removed stops the program.
void drop_stale_copy(const std::filesystem::path& path);
// The same for a worker that must go on: the sentence when the copy cannot
// be removed.
common::Result<void> try_drop_stale_copy(const std::filesystem::path& path);

}  // namespace track_files

// A digest as 64 lower-case hexadecimal digits.
std::string sha_hex(const game::track::Sha256Digest& digest);

}  // namespace client::content
