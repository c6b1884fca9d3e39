#pragma once
// A track: the immutable, drivable form of one map file. Reading a map is a
// pure function of its bytes, in three steps that callers also run one by
// one: `gather` walks the file into a Builder, `DriveHasher::of` hashes what
// was gathered, and `build` makes the collision worlds and movers. A map is
// outside input: whatever its bytes hold, reading it gives a Track or an
// error whose message lists every problem of the map, one per line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/environment/air.hpp"
#include "game/sim/movers/mover.hpp"
#include "game/track/builder.hpp"
#include "game/track/checkpoint.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/effect_zone.hpp"
#include "game/track/obb.hpp"
#include "game/track/sha256.hpp"

namespace game::track {

// The most movers a track may have: a mover's contacts carry its place in
// the car's list of movers and bodies plus one in a byte, where 255 is taken.
inline constexpr std::size_t max_track_movers = 254;

// The largest map file a track is read from.
inline constexpr std::uint64_t max_map_file_size = std::uint64_t{256} << 20;

// The fastest a mover's surface may move, m/s.
inline constexpr double top_mover_speed = 80.0;

struct Track {
    std::string name;
    sim::collision::CollisionWorld collision;  // static; carries the water and the belt and bumper zones
    std::vector<Checkpoint> checkpoints;       // checkpoint 1 first
    std::vector<EffectZone> effect_zones;      // walk order
    std::vector<sim::movers::Mover> movers;    // walk order
    sim::bodies::Pieces pieces;
    std::vector<sim::AirZone> air_zones;  // walk order
    Sha256Digest file_hash{};             // of the file's bytes
    DriveHash drive_hash{};
    Start start;
    Obb finish;
    sim::collision::Box bounds;  // the static world's, grown by every mover's
    std::uint64_t dropped = 0;   // degenerate triangles the static world left out
    std::optional<Sun> sun;

    // Reads the file and names the track after the folder that holds it;
    // what is not a regular file, or is larger than `max_map_file_size`, is
    // refused with "cannot read track {path}: {reason}".
    static common::Result<Track> load(const std::filesystem::path& path);
    // All three steps on bytes in memory; `source` says where they came from
    // in messages.
    static common::Result<Track> from_glb(std::vector<std::uint8_t> bytes, std::string_view name,
                                          std::string_view source);
    // The node walk and the checks of the whole map.
    static common::Result<Gathered> gather(std::span<const std::uint8_t> bytes, std::string_view name,
                                           std::string_view source);
    // The collision worlds, the movers, start, finish and bounds.
    static common::Result<Track> build(Gathered gathered, const Sha256Digest& file_hash,
                                       const DriveHash& drive_hash, std::string_view name,
                                       std::string_view source);
};

}  // namespace game::track
