#include "client/session/seams.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "client/scene/map_render.hpp"
#include "common/panic.hpp"
#include "game/race/campaign.hpp"
#include "kelvane-impl/scene/light/directional.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::session {

CarLook CarLook::make(const kelvane_impl::scene::graph::Graph& graph, const MapNodes& nodes) {
    CarLook look;
    look.probes = nodes.probes;
    const auto* node = graph.try_get(nodes.sun.node);
    if (node == nullptr) common::panic("The handle must be valid!");
    const auto* light = node->cast<kelvane_impl::scene::light::directional::DirectionalLight>();
    if (light == nullptr)
        common::panic(
            fmt::format("the track's sun '{}' is not a directional light", node->base().name().text()));
    const auto color = *light->base_light.color;
    const float intensity = *light->base_light.intensity;
    const auto linear = [&](std::uint8_t c) -> float {
        return std::clamp(std::pow(static_cast<float>(c) / 255.0f, 2.2f), 0.0f, 1.0f) * intensity;
    };
    look.sun_color = {linear(color.r), linear(color.g), linear(color.b)};
    const glm::quat turn = glm::quat_cast(graph.isometric_global_transform(nodes.sun.node));
    const glm::vec3 up = glm::normalize(turn) * glm::vec3(0.0f, 1.0f, 0.0f);
    look.sun_direction = {up.x, up.y, up.z};
    return look;
}

CarNodes CarNodes::build(kelvane_impl::scene::graph::Graph& graph, const CarAppearance& appearance,
                         const CarLook&, std::string_view name, bool ghost) {
    namespace ks = kelvane_impl::scene;
    CarNodes nodes;
    nodes.root = ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(std::string(name))).build(graph);
    nodes.appearance = appearance;
    nodes.ghost = ghost;
    return nodes;
}

void CarNodes::remove(kelvane_impl::scene::graph::Graph& graph) const {
    if (graph.is_valid_handle(root)) graph.remove_node(root);
}

std::vector<CampaignMap>& campaign_maps() {
    static std::vector<CampaignMap> maps = [] {
        std::vector<CampaignMap> list;
        for (const auto& map : game::race::circuit::index().maps)
            list.push_back({map.id, "campaign/" + map.id, map.id});
        return list;
    }();
    return maps;
}

TrackFiles& track_files() {
    static TrackFiles files{[](const std::filesystem::path& path) -> std::optional<std::filesystem::path> {
                                std::error_code error;
                                if (std::filesystem::is_regular_file(path, error)) return path;
                                return std::nullopt;
                            },
                            [](std::string_view, std::string_view, const std::filesystem::path&) {}};
    return files;
}

AccountCalls& account_calls() {
    static AccountCalls calls;
    return calls;
}

}  // namespace client::session
