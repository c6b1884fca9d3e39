#include "server/tests/support/campaign_maps.hpp"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>

#include <zstd.h>

#include "game/race/campaign.hpp"
#include "game/tests/support/glb_builder.hpp"

namespace server::testing {
namespace {

using game::tests::GlbBuilder;
using game::tests::NodeDesc;

std::uint32_t node(GlbBuilder& glb, std::string name, std::optional<std::uint32_t> mesh,
                   game::tests::Vec3f at) {
    NodeDesc d;
    d.name = std::move(name);
    d.mesh = mesh;
    d.translation = at;
    return glb.add_node(d);
}

// Every released track's packed map, built once for the whole test program.
const std::map<std::string, std::vector<std::uint8_t>>& packed_maps() {
    static const auto maps = [] {
        std::map<std::string, std::vector<std::uint8_t>> out;
        for (const auto& map : game::race::circuit::index().maps)
            out[map.id] = zstd_pack(campaign_map(map.id));
        return out;
    }();
    return maps;
}

void write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::vector<std::uint8_t> campaign_map(std::string_view name) {
    // The road's size follows the name, so that every track hashes apart.
    float grow = 0;
    for (const char c : name) grow = grow * 1.5f + static_cast<float>(c - '0');
    GlbBuilder glb;
    const auto road = glb.add_plane_mesh(20.0f + grow / 64.0f, glb.add_material("Road.002"));
    const auto marker = glb.add_box_mesh({3.0f, 2.0f, 0.5f}, std::nullopt);
    node(glb, "Road", road, {0, 0, 0});
    node(glb, "Start", std::nullopt, {0, 0.5f, -10});
    node(glb, "Checkpoint_1", marker, {0, 2, 0});
    node(glb, "Finish", marker, {0, 2, 10});
    glb.set_scene_extras(R"({"time_of_day": "day"})");
    return glb.build();
}

std::vector<std::uint8_t> zstd_pack(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
    const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error(ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

CampaignRoot::CampaignRoot() {
    static std::atomic<int> made{0};
    path_ = std::filesystem::temp_directory_path() /
            ("velarkin-campaign-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    std::filesystem::remove_all(path_);
    for (const auto& [id, bytes] : packed_maps()) write(packed(id), bytes);
}

CampaignRoot::~CampaignRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path CampaignRoot::packed(std::string_view name) const {
    return path_ / "data/maps/campaign" / name / "map.glb.zst";
}

void CampaignRoot::restore(std::string_view name) const {
    write(packed(name), packed_maps().at(std::string(name)));
}

}  // namespace server::testing
