#pragma once
// The campaign: the fixed catalogue of solo tracks built into the program,
// read once per process into a read-only list. A campaign track is named by
// its position in that list (its track index) inside the client, and by its
// `id` in everything stored or sent.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/race/race_time.hpp"

namespace client::content {

// A track's four medal times.
struct Medals {
    game::race::RaceTime author;
    game::race::RaceTime gold;
    game::race::RaceTime silver;
    game::race::RaceTime bronze;

    bool operator==(const Medals&) const = default;

    // The medals of a track outside the campaign, from the medals.json beside
    // its map (read relative to the working directory). None when the path
    // has no folder, the file cannot be read, or it does not parse or holds
    // a time, given or derived, that no race time holds (both logged).
    static std::optional<Medals> load(const std::filesystem::path& map_path);
};

// One campaign track, as the catalogue lists it.
struct CampaignMap {
    std::string id;      // "0001": the key of the track in progress, likes and records
    std::string folder;  // "campaign/0001", relative to the maps folder
    std::string name;    // shown to the player; unique by its search key
    std::string style{};
    std::string length{};
    std::string difficulty{};  // a tier name
    std::uint32_t author_ms = 0;
    std::uint32_t gold_ms = 0;
    std::uint32_t silver_ms = 0;
    std::uint32_t bronze_ms = 0;
    std::uint32_t checkpoints = 0;
    std::string theme{};

    bool operator==(const CampaignMap&) const = default;

    // The medal times in race-time units (milliseconds × 10).
    Medals medals() const;
};

namespace map_names {

// The search key of a name: its letters and digits (Unicode), each in its
// full lower-case mapping; everything else dropped. "Crow's Flight" gives
// "crowsflight".
std::string key(std::string_view name);

}  // namespace map_names

namespace campaign {

// The tier names in tier order, as the catalogue's `difficulty` holds them.
inline constexpr std::string_view tier_names[] = {"easy", "medium", "hard", "expert", "extreme"};

// Reads a catalogue text and makes the checks the built-in one must pass:
// every entry with its twelve fields, names with letters and unique by key,
// every difficulty a tier. The error is the sentence the build stops with.
common::Result<std::vector<CampaignMap>> read_index(std::string_view text);

// The built-in catalogue, read on first use by whichever thread asks first;
// a built-in text that fails its checks stops the program. Later calls give
// the very same list.
const std::vector<CampaignMap>& maps();

// The track index of the campaign track whose folder holds the map file at
// `path` (data/maps/campaign/0001/map.glb and campaign/0001/map.glb both name
// 0001), or none.
std::optional<std::uint32_t> index_of_path(const std::filesystem::path& path);

// The track index of the campaign track with this id, or none.
std::optional<std::uint32_t> index_of_id(std::string_view id);

// The tier of a difficulty name, or none when it is not one.
std::optional<std::uint32_t> tier_of(std::string_view difficulty);

// "Easy" to "Extreme". Only tiers 0 to 4 exist; another stops the program.
std::string tier_name(std::uint32_t tier);

}  // namespace campaign

}  // namespace client::content
