#pragma once
// Campaign tracks as a rotation server finds them: each released track's map
// packed as one Zstandard frame at data/maps/campaign/<name>/map.glb.zst
// under the server's data root (the working directory). None ship with the
// program; an operator puts them there.
//
// Loading reads, unpacks and builds one track. It runs on a loader thread
// while the server loop goes on serving, so every failure is an error
// sentence for the caller to deal with, never a stop.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/track/track.hpp"
#include "server/session/session.hpp"

namespace server::rotation {

// The most a packed map may unpack to: what a map file may hold.
inline constexpr std::uint64_t MAX_MAP_BYTES = game::track::max_map_file_size;

// "data/maps/campaign/<name>/map.glb": the name clients are told.
std::string campaign_key(std::string_view name);

// Where the packed map of a campaign track lies under the data root.
std::filesystem::path packed_path(std::string_view name, const std::filesystem::path& root);

// Whether the name is one of the campaign's released tracks.
bool released(std::string_view name);

// The content of one Zstandard frame, at most MAX_MAP_BYTES (and never more
// than the frame says it holds). Errors: "the packed map is not a zstd
// frame: …" and "the packed map does not unpack: …".
common::Result<std::vector<std::uint8_t>> unpack_map(std::span<const std::uint8_t> packed);

// Reads, unpacks and builds the released track `name`. A name the campaign
// does not release is refused before any path is made from it. Errors read
// "campaign track <name> cannot be read: …".
common::Result<session::LoadedTrack> load_campaign_track(std::string_view name,
                                                         const std::filesystem::path& root);

// Whether every released track's packed file opens and starts a Zstandard
// frame; the first that does not, with the sentence its load would give.
common::Result<void> check_campaign_files(const std::filesystem::path& root);

}  // namespace server::rotation
