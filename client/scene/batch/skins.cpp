#include "client/scene/batch/skins.hpp"

#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "client/scene/batch/face_normals.hpp"
#include "client/scene/batch/make_room.hpp"
#include "client/scene/map_render.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace client::scene::map_batch {

namespace {

namespace ks = kelvane_impl::scene;
using kelvane_math::TriangleDefinition;
using ks::graph::NodeHandle;
using ks::mesh::buffer::VertexAttributeUsage;
using ks::mesh::vertex::AnimatedVertex;

std::uint32_t skin_offset(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max())
        common::panic("a skin holds at most 2^32 vertices");
    return static_cast<std::uint32_t>(count);
}

void append_stripe(std::pair<std::vector<AnimatedVertex>, std::vector<TriangleDefinition>>& entry,
                   const padded::Stripe& stripe, std::size_t look, std::uint8_t bone) {
    const std::uint32_t offset = skin_offset(entry.first.size());
    for (const padded::Corner& c : stripe.corners) {
        AnimatedVertex v;
        v.position = c.position;
        v.tex_coord = {static_cast<float>(look), 0.0f};
        v.normal = c.normal;
        v.tangent = glm::vec4(c.tangent, 1.0f);
        v.bone_weights = {1.0f, 0.0f, 0.0f, 0.0f};
        v.bone_indices = {bone, 0, 0, 0};
        entry.first.push_back(v);
    }
    append_raised(entry.second, stripe.triangles, offset);
}

bool padded_kind(std::string_view kind) {
    return kind == "rolling_barrels" || kind == "wrecking_ball" || kind == "boulder_run";
}

// The padded barrel of a body, when the track gives it one.
std::optional<padded::Cylinder> barrel_of(std::string_view name,
                                          const game::sim::bodies::Pieces& track_pieces,
                                          const padded::Knobs& knobs) {
    for (const auto& body : track_pieces.bodies) {
        if (!body.name || *body.name != name) continue;
        if (body.piece >= track_pieces.pieces.size()) return std::nullopt;
        const auto& piece = track_pieces.pieces[body.piece];
        if (!piece.kind || !padded_kind(*piece.kind)) return std::nullopt;
        if (body.shape != game::sim::bodies::BodyShape::Cylinder) return std::nullopt;
        return padded::cylinder(static_cast<float>(body.dims[0].to_f64()),
                                static_cast<float>(body.dims[1].to_f64()), knobs);
    }
    return std::nullopt;
}

}  // namespace

common::Result<void> skins_of(std::vector<Skin>& out, ks::graph::Graph& graph,
                              std::span<const NodeHandle> pieces,
                              const game::sim::bodies::Pieces& track_pieces, std::vector<Kind>& kinds,
                              std::string_view track, std::vector<Look>& looks, const padded::Knobs& knobs,
                              float padded_roughness) {
    Skin current;
    const auto close = [&] {
        current.number = out.size();
        out.push_back(std::move(current));
        current = Skin{};
    };
    for (const NodeHandle piece : pieces) {
        const ks::node::Node* piece_node = graph.try_get(piece);
        if (piece_node == nullptr) continue;
        std::vector<NodeHandle> bodies;
        for (const NodeHandle child : piece_node->base().children) {
            const ks::node::Node* node = graph.try_get(child);
            if (node != nullptr &&
                common::ascii_lower(node->base().name().text()).find("phys_body_") != std::string::npos)
                bodies.push_back(child);
        }
        if (bodies.empty()) continue;
        if (bodies.size() > skin_bones)
            return common::fail(fmt::format("{}: a piece has {} bodies, and a skin takes {}", track,
                                            bodies.size(), skin_bones));
        if (current.bones.size() + bodies.size() > skin_bones) close();
        for (const NodeHandle body : bodies) {
            const auto bone = static_cast<std::uint8_t>(current.bones.size());
            current.bones.push_back(body);
            auto* mesh = graph[body].cast_mut<ks::mesh::Mesh>();
            if (mesh == nullptr) continue;  // a body without a mesh has nothing to draw
            const std::string name(mesh->base.name().text());
            std::optional<padded::Cylinder> barrel = barrel_of(name, track_pieces, knobs);
            bool barrel_drawn = false;
            std::vector<ks::mesh::surface::Surface> kept;
            for (const auto& surface : mesh->surfaces()) {
                const std::optional<SurfaceLook> found = look_of(surface);
                // Bodies keep their own glTF looks (a double-sided one too);
                // pretty mode gives loose bodies no detail.
                if (!found || !(found->kind.starts_with("GLTFShader ") ||
                                found->kind.starts_with(fmt::format(
                                    "{} ", kelvane_impl::resource::gltf::double_sided_shader_name)))) {
                    kept.push_back(surface);
                    continue;
                }
                auto data = surface.data->data_ref();
                const auto& vertices = data->vertex_buffer;
                auto position = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
                auto normal = vertices.place_of<glm::vec3>(VertexAttributeUsage::Normal);
                auto tangent = vertices.place_of<glm::vec4>(VertexAttributeUsage::Tangent);
                // A body surface that cannot be skinned stays on its body, drawn as the map gave it.
                // One the map gave no normals (nor tangents) takes them from its faces, as the
                // batched track surfaces do: left on its body it drew black.
                if (!barrel && (!position || (normal && !tangent) || !data->index_problem().empty())) {
                    common::log::warn(
                        map_render::log_target,
                        "{}: a surface of body '{}' lacks positions, or tangents beside its normals, so it "
                        "is drawn unmerged",
                        track, name);
                    kept.push_back(surface);
                    continue;
                }
                const std::size_t kind = kind_number(kinds, found->kind, *surface.material);
                const std::size_t look = index_of(looks, found->look);
                auto& entry = current.geometry[kind];
                if (barrel) {
                    if (barrel_drawn) continue;
                    barrel_drawn = true;
                    const auto colours = padded::stripe_colours(found->look.colour);
                    const std::size_t a =
                        index_of(looks, Look{colours[0], 0.0f, padded_roughness, glm::vec3(0.0f)});
                    const std::size_t b =
                        index_of(looks, Look{colours[1], 0.0f, padded_roughness, glm::vec3(0.0f)});
                    append_stripe(entry, barrel->a, a, bone);
                    append_stripe(entry, barrel->b, b, bone);
                    continue;
                }
                const std::uint32_t offset = skin_offset(entry.first.size());
                make_room(entry.first, vertices.vertex_count());
                const std::vector<glm::vec3> faced = normal ? std::vector<glm::vec3>() : face_normals(*data);
                std::size_t index = 0;
                for (const auto& v : vertices.iter()) {
                    AnimatedVertex a;
                    a.position = v.read_at(*position);
                    a.tex_coord = {static_cast<float>(look), 0.0f};
                    a.normal = normal ? v.read_at(*normal) : faced[index];
                    a.tangent = normal ? v.read_at(*tangent) : tangent_across(a.normal);
                    ++index;
                    a.bone_weights = {1.0f, 0.0f, 0.0f, 0.0f};
                    a.bone_indices = {bone, 0, 0, 0};
                    entry.first.push_back(a);
                }
                append_raised(entry.second, data->geometry_buffer.triangles(), offset);
            }
            if (kept.size() != mesh->surfaces().size()) mesh->set_surfaces(std::move(kept));
        }
    }
    if (!current.geometry.empty()) close();
    return {};
}

}  // namespace client::scene::map_batch
