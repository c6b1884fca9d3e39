#pragma once
// Campaign maps for rotation tests: a small map built in code for every
// released track (each a little different, so that each has a hash of its
// own), packed as the server finds them under a data root.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace server::testing {

// The map of the released track `name`, unpacked.
std::vector<std::uint8_t> campaign_map(std::string_view name);

// One Zstandard frame holding the bytes.
std::vector<std::uint8_t> zstd_pack(std::span<const std::uint8_t> bytes);

// A fresh folder holding data/maps/campaign/<id>/map.glb.zst for every
// released id; removed with everything in it when it goes.
class CampaignRoot {
public:
    CampaignRoot();
    ~CampaignRoot();
    CampaignRoot(const CampaignRoot&) = delete;
    CampaignRoot& operator=(const CampaignRoot&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Where the packed map of a track lies.
    std::filesystem::path packed(std::string_view name) const;
    // Writes the track's packed file again (after a test broke it).
    void restore(std::string_view name) const;

private:
    std::filesystem::path path_;
};

}  // namespace server::testing
