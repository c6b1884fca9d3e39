#pragma once
// What the session uses of the campaign content and the track store: the
// campaign list with each track's folder and title, and where a track's
// files are found or fetched from. Tests may put an offline store of their
// own in place.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/content/campaign.hpp"
#include "client/content/track_store.hpp"
#include "client/scene/env_probes.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client::scene {
struct MapNodes;
}

namespace client::session {

// What the car's looks are built from.
struct CarAppearance {
    std::uint32_t color = 0;  // 0xAABBGGRR
    std::string name;
    std::string style;
    std::string flag;
    // The player's own look from the settings (decals, underglow and all);
    // other cars keep the plain style and wear `color`.
    std::optional<game::wire::style::CarStyle> car_style;
    bool operator==(const CarAppearance&) const = default;
};

// A campaign track as the content's catalogue lists it: the session reads
// its id, its folder under data/maps/ and its title.
using CampaignMap = client::content::CampaignMap;

// The campaign's tracks in order: the content's catalogue itself, the one
// list every campaign index names an entry of. The session records refer
// to it (`SessionRecords::campaign`), and every step that looks a campaign
// track up is handed that list.
const std::vector<CampaignMap>& campaign_maps();

// The track files and their download.
struct TrackFiles {
    // Where a map path is found (downloaded, carried or working copy), if anywhere.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> on_disk;
    // Starts the download of a track (website, records service, id, map
    // path) on a track store of its own; tests keep it offline by answering
    // none.
    std::function<std::optional<client::content::track_files::Fetch>(
        std::string_view site, std::optional<std::string_view> records, std::string_view id,
        const std::filesystem::path& path)>
        fetch;
};
TrackFiles& track_files();

}  // namespace client::session
