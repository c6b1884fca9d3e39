#pragma once
// Stand-ins for what the session uses of work that has not landed: the car
// look and the car's nodes (car-on-track), the campaign list with each
// track's folder and title and the track download (campaign content and the
// track store), and the account's ghost requests. Each is the least the
// session's flow needs; the lead replaces them at the merge.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/scene/env_probes.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace client {
struct MapNodes;
}

namespace client::session {

// The car shader's look on one track: the track's sun and its probes.
struct CarLook {
    std::shared_ptr<env_probes::EnvProbes> probes;
    std::array<float, 3> sun_direction{0.0f, 1.0f, 0.0f};
    std::array<float, 3> sun_color{};

    // From the loaded track's sun node and probes; a sun that is not a
    // directional light stops the program.
    static CarLook make(const kelvane_impl::scene::graph::Graph& graph, const MapNodes& nodes);
};

// What the car's looks are built from.
struct CarAppearance {
    std::uint32_t color = 0;  // 0xAABBGGRR
    std::string name;
    std::string style;
    std::string flag;
    bool operator==(const CarAppearance&) const = default;
};

// A car's nodes in the scene: a pivot named after the car, its parts below.
struct CarNodes {
    kelvane_impl::scene::graph::NodeHandle root;
    CarAppearance appearance;
    bool ghost = false;

    static CarNodes build(kelvane_impl::scene::graph::Graph& graph, const CarAppearance& appearance,
                          const CarLook& look, std::string_view name, bool ghost);
    // Takes the nodes out of the scene.
    void remove(kelvane_impl::scene::graph::Graph& graph) const;
};

// A campaign track: its id, its folder under data/maps/ and its title.
struct CampaignMap {
    std::string id;
    std::string folder;
    std::string name;
};

// The campaign list in order; tests may replace it.
std::vector<CampaignMap>& campaign_maps();

// The track files and their download.
struct TrackFiles {
    // Where a map path is found: the working folder yet.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> on_disk;
    // Starts a download of a track (site, id, map path); nothing downloads yet.
    std::function<void(std::string_view site, std::string_view id, const std::filesystem::path& path)> fetch;
};
TrackFiles& track_files();

// The account's requests the session starts: GETs through the account and
// asks for a track's record ghost. Kept as lines until the account lands.
struct AccountCalls {
    std::vector<std::string> gets;
    std::vector<std::string> record_ghosts;
};
AccountCalls& account_calls();

}  // namespace client::session
