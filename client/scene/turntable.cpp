#include "client/scene/turntable.hpp"

#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/vec3.hpp>

#include "client/scene/map_render.hpp"
#include "client/scene/screens.hpp"
#include "common/log.hpp"
#include "common/words.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::scene::turntable {

namespace {

namespace ks = kelvane_impl::scene;
using ks::mesh::buffer::VertexAttributeUsage;

}  // namespace

Turning turning_of(const game::sim::movers::Mover& mover) {
    Turning out;
    out.spin = std::holds_alternative<game::sim::movers::Spin>(mover.motion);
    if (out.spin) out.rate = mover.pose(0, 0).angular_velocity.y.to_f64();
    return out;
}

common::Result<std::optional<Deck>> dress(std::string_view track, const Turning& mover,
                                          ks::graph::NodeHandle node, ks::graph::Graph& graph,
                                          const MaterialNames& names) {
    auto* found_node = graph.try_get_mut(node);
    if (found_node == nullptr)
        return common::fail(fmt::format("track '{}': a turntable's node is gone", track));
    const std::string name(found_node->base().name().text());
    if (!mover.spin || common::ascii_lower(name).find("turntable") == std::string::npos)
        return std::optional<Deck>{};
    const auto listed = names.find(name);
    if (listed == names.end())
        return common::fail(
            fmt::format("track '{}': the turntable '{}' has no materials in the file", track, name));
    auto* mesh = found_node->cast_mut<ks::mesh::Mesh>();
    if (mesh == nullptr)
        return common::fail(
            fmt::format("track '{}': the turntable '{}' is not a mesh: {}", track, name, "NotAMesh"));
    const std::vector<std::string>& materials = listed->second;
    if (mesh->surfaces().size() != materials.size())
        return common::fail(fmt::format("track '{}': the turntable '{}' has {} surfaces and {} materials",
                                        track, name, mesh->surfaces().size(), materials.size()));
    std::optional<std::size_t> top;
    for (std::size_t i = 0; i < materials.size() && !top; ++i)
        if (materials[i] == "metal") top = i;
    if (!top)
        return common::fail(fmt::format("track '{}': the turntable '{}' has no top in 'metal' among {}",
                                        track, name, materials));
    const ks::mesh::surface::SurfaceResource geometry = *mesh->surfaces()[*top].data;
    std::vector<ks::mesh::surface::Surface> kept;
    for (std::size_t i = 0; i < materials.size(); ++i)
        if (materials[i] != "metal" && materials[i] != "plastic_led_yellow")
            kept.push_back(mesh->surfaces()[i]);
    mesh->set_surfaces(std::move(kept));

    float radius = 0.0f;
    {
        auto data = geometry.data_ref();
        auto at = data->vertex_buffer.place_of<glm::vec3>(VertexAttributeUsage::Position);
        if (!at)
            return common::fail(fmt::format("track '{}': the turntable '{}' has no positions: {}", track,
                                            name, at.error().debug()));
        for (const auto& v : data->vertex_buffer.iter()) {
            const glm::vec3 p = v.read_at(*at);
            const float r = std::sqrt(p.x * p.x + p.z * p.z);
            if (r > radius) radius = r;
        }
    }
    if (!(radius > 6.0f))
        return common::fail(fmt::format("track '{}': the turntable '{}' has a top only {} m across", track,
                                        name, 2.0f * radius));
    const float turn = static_cast<float>(mover.rate) > 0.0f ? -1.0f : 1.0f;
    auto material = map_render::shader_material("turntable");
    screens::edit(material, [&](kelvane_material::Material& m) {
        m.set_property("turn", turn);
        m.set_property("arrows", 4.0f);
    });
    const auto screen =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name + "_screen"))
            .with_surfaces({ks::mesh::surface::SurfaceBuilder(geometry).with_material(material).build()})
            .with_render_path(ks::mesh::RenderPath::Forward)
            .build(graph);
    graph.link_nodes(screen, node);
    common::log::info(
        map_render::log_target,
        "track '{}': turntable '{}' drawn as an LED screen {:.1f} m across, its arrows turning {:+}", track,
        name, 2.0f * radius, static_cast<int>(turn));
    return std::optional<Deck>(Deck{material, radius});
}

}  // namespace client::scene::turntable
