#include "client/scene/looks/paint.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "client/scene/looks/cleared.hpp"
#include "client/scene/looks/helpers.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "game/scenery/world.hpp"
#include "game/track/node_name.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

#include "common/words.hpp"

namespace client::scene::surface_look {

namespace {

namespace ks = kelvane_impl::scene;
namespace km = kelvane_material;
using game::track::SurfaceKind;
using helpers::identity_of;
using helpers::narrowed;
using ks::graph::NodeHandle;
using ks::mesh::buffer::VertexAttributeUsage;

constexpr float cast_offset = 0.3f;  // m either side of the paint
constexpr float cast_reach = 0.36f;  // m
constexpr float farthest_above = 0.06f;
constexpr float least_cosine = 0.9f;
constexpr float taken_margin = 0.05f;  // m round every cleared box

float volume_depth(SurfaceKind kind) {
    const auto look = look_of_kind(kind);
    return look ? look->depth : 0.0f;
}

bool has_blades(SurfaceKind kind) {
    const auto look = look_of_kind(kind);
    return look && look->grass.has_value();
}

glm::vec3 point_through(const glm::mat4& m, glm::vec3 p) {
    const glm::vec4 h = m * glm::vec4(p, 1.0f);
    return h.w != 0.0f ? glm::vec3(h) / h.w : glm::vec3(h);
}

struct Ground {
    glm::vec3 lift{0.0f};
    std::optional<SurfaceKind> kind;
    float best = 0.0f;
};

struct PaintPass {
    ks::graph::Graph& graph;
    std::string_view map;
    const game::track::Track& track;
    const game::scenery::SurfaceMaterials& names;
    Cleared cleared;
    std::map<SurfaceKind, glm::vec3> colours;
    std::set<std::uint64_t> processed, lifted;
    std::map<std::uint64_t, std::vector<ks::mesh::surface::Surface>> blade_surfaces;
    std::map<std::pair<std::uint64_t, SurfaceKind>, km::MaterialResource> blade_materials;
    DetailShaders shaders;
    PaintSettled settled;
};

// The nodes both walks consider: meshes the map file names, last child first.
template <class F>
void walk(PaintPass& pass, NodeHandle root, F&& visit) {
    if (pass.names.empty()) return;
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        if (!pass.graph.is_valid_handle(handle)) continue;
        for (const NodeHandle child : pass.graph[handle].base().children) stack.push_back(child);
        auto* mesh = pass.graph[handle].cast_mut<ks::mesh::Mesh>();
        if (mesh == nullptr) continue;
        const std::string_view name = pass.graph[handle].base().name().text();
        const auto listed = pass.names.find(name);
        if (listed != pass.names.end()) visit(handle, *mesh, listed->second);
    }
}

// A kind's colour from the last material named exactly after it, else from
// the first whose name gives it.
void learn_colour(PaintPass& pass, const km::MaterialResource& material, std::string_view name) {
    const auto kind = game::track::from_material_name(name);
    if (!kind) return;
    const bool exact =
        common::ascii_lower(game::track::strip_blender_suffix(name)) == game::track::surface_name(*kind);
    if (pass.colours.contains(*kind) && !exact) return;
    auto guard = material.untyped.lock();
    const auto* m = guard->state.is_ok() ? dynamic_cast<const km::Material*>(guard->state.data()) : nullptr;
    const km::MaterialResourceBinding* binding = m != nullptr ? m->binding_ref("properties") : nullptr;
    const km::MaterialPropertyGroup* group = binding != nullptr ? binding->as_property_group() : nullptr;
    const km::MaterialProperty* p = group != nullptr ? group->property_ref("diffuseColor") : nullptr;
    const auto* c = p != nullptr ? std::get_if<km::material_property::Color>(p) : nullptr;
    if (c == nullptr) return;
    pass.colours[*kind] = glm::vec3(c->value.r, c->value.g, c->value.b) / 255.0f;
}

// The ground a cast meets, when it is ground the paint may settle on.
std::optional<std::pair<glm::vec3, SurfaceKind>> cast(const PaintPass& pass, glm::vec3 vertex, glm::vec3 from,
                                                      glm::vec3 along, glm::vec3 u) {
    const auto hit = pass.track.collision.raycast(game::sim::Vec3::from_f32(from.x, from.y, from.z),
                                                  game::sim::Vec3::from_f32(along.x, along.y, along.z),
                                                  game::sim::Fixed::from_f32(cast_reach));
    if (!hit || hit->surface == SurfaceKind::None) return std::nullopt;
    glm::vec3 m = narrowed(hit->normal);
    const float length = glm::length(m);
    if (!(length > 0.0f)) return std::nullopt;
    m /= length;
    float d = glm::dot(vertex - narrowed(hit->point), m);
    if (d < 0.0f) {
        m = -m;
        d = -d;
    }
    if (!(std::abs(glm::dot(u, m)) > least_cosine) || !(d <= farthest_above)) return std::nullopt;
    return std::pair{m, hit->surface};
}

common::Result<km::MaterialResource> blade_material(PaintPass& pass, const km::MaterialResource& paint,
                                                    std::string_view paint_name, SurfaceKind kind) {
    const auto key = std::pair{identity_of(paint.untyped), kind};
    if (const auto found = pass.blade_materials.find(key); found != pass.blade_materials.end())
        return found->second;
    std::optional<DetailLook> look = look_of_kind(kind);
    if (!look) common::panic("a kind with blades has a look");
    const auto colour = pass.colours.find(kind);
    if (colour == pass.colours.end()) {
        const std::string_view kind_name = game::track::surface_name(kind);
        return common::fail(
            fmt::format("{}: paint '{}' lies on {} but the map has no {} material to read its colour from",
                        pass.map, paint_name, kind_name, kind_name));
    }
    look = baked_against(*look, colour->second);
    const detail_textures::Shared texture = detail_textures::for_pattern(look->pattern, relief_of(*look));
    const bool cut = cut_out(paint, pass.map, paint_name);
    const auto& shader = pass.shaders.get(true, true, cut, double_sided(paint, pass.map, paint_name));
    km::MaterialResource made =
        detail_material(shader, paint, *look, *texture, pass.cleared.planes, pass.map, paint_name);
    pass.blade_materials.emplace(key, made);
    return made;
}

// One paint surface whose data no earlier node has settled; whether any
// vertex was lifted.
common::Result<bool> settle(PaintPass& pass, const glm::mat4& global, std::string_view node,
                            const ks::mesh::surface::Surface& surface, std::string_view paint_name,
                            std::vector<ks::mesh::surface::Surface>& gathered) {
    const std::uint64_t identity = identity_of(surface.data->untyped);
    auto locked = ks::mesh::lock_loaded(*surface.data);
    if (!locked) return false;
    ks::mesh::surface::SurfaceData& data = locked->data;

    std::vector<glm::vec3> p;
    p.reserve(data.vertex_buffer.vertex_count());
    for (const auto& vertex : data.vertex_buffer.iter()) {
        const auto position = vertex.read_vec3(VertexAttributeUsage::Position);
        if (!position)
            return common::fail(fmt::format("{}: mesh '{}' has no positions: {}", pass.map, node,
                                            position.error().to_string()));
        const glm::vec3 world = point_through(global, *position);
        if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z))
            return common::fail(fmt::format("{}: mesh '{}' of {} has a position that is not a number",
                                            pass.map, node, paint_name));
        p.push_back(world);
    }
    const std::vector<kelvane_math::TriangleDefinition> triangles = data.geometry_buffer.triangles();
    for (const auto& t : triangles)
        for (const std::uint32_t i : t.indices)
            if (i >= p.size())
                return common::fail(fmt::format("{}: mesh '{}' of {} has a triangle past its {} vertices",
                                                pass.map, node, paint_name, p.size()));

    // Each vertex takes its ground from the largest of its triangles whose
    // cast finds some; the earlier triangle stays between equal areas.
    std::vector<Ground> ground(p.size());
    for (const auto& t : triangles) {
        const glm::vec3 a = p[t.indices[0]], b = p[t.indices[1]], c = p[t.indices[2]];
        const glm::vec3 n = glm::cross(b - a, c - a);
        const float len = glm::length(n);
        if (len <= 1e-12f) continue;
        const float area = 0.5f * len;
        const glm::vec3 u = n / len;
        const glm::vec3 off = cast_offset * u;
        for (const std::uint32_t v : t.indices) {
            if (ground[v].best >= area) continue;
            auto found = cast(pass, p[v], p[v] + off, -u, u);
            if (!found) found = cast(pass, p[v], p[v] - off, u, u);
            if (!found) continue;
            ground[v] = Ground{found->first * volume_depth(found->second), found->second, area};
        }
    }

    std::vector<kelvane_math::TriangleDefinition> kept;
    std::map<SurfaceKind, std::vector<kelvane_math::TriangleDefinition>> blades;
    std::vector<bool> blade_vertex(p.size(), false);
    std::uint64_t taken = 0;
    for (const auto& t : triangles) {
        const auto [a, b, c] = t.indices;
        if (!pass.cleared.planes.empty() && pass.cleared.contains(p[a], taken_margin) &&
            pass.cleared.contains(p[b], taken_margin) && pass.cleared.contains(p[c], taken_margin)) {
            ++taken;
            continue;
        }
        const auto k = ground[a].kind;
        if (k && ground[b].kind == k && ground[c].kind == k && has_blades(*k)) {
            blades[*k].push_back(t);
            for (const std::uint32_t v : t.indices) blade_vertex[v] = true;
            continue;
        }
        kept.push_back(t);
    }

    if (glm::determinant(global) == 0.0f)
        return common::fail(fmt::format("{}: mesh '{}' of {} has a transform that cannot be inverted",
                                        pass.map, node, paint_name));
    const glm::mat4 inverse = glm::inverse(global);
    bool any_lifted = false;
    {
        const auto writer = data.vertex_buffer.modify();
        for (std::size_t v = 0; v < p.size(); ++v) {
            if (ground[v].lift == glm::vec3(0.0f) || blade_vertex[v]) continue;
            const auto vertex = writer.get_mut(v);
            const auto written = vertex ? vertex->write_vec3(VertexAttributeUsage::Position,
                                                             point_through(inverse, p[v] + ground[v].lift))
                                        : ks::mesh::buffer::FetchResult<void>{};
            if (!written)
                return common::fail(fmt::format("{}: mesh '{}' of {} cannot take a position: {}", pass.map,
                                                node, paint_name, written.error().to_string()));
            ++pass.settled.lifted_vertices;
            any_lifted = true;
        }
    }
    pass.settled.taken_triangles += taken;

    if (blades.empty()) {
        if (taken > 0) {
            const auto writer = data.geometry_buffer.modify();
            writer.clear();
            writer.push_triangles(kept);
        }
    } else {
        std::vector<ks::mesh::surface::Surface> made;
        for (const auto& [kind, list] : blades) {
            pass.settled.blade_triangles += list.size();
            auto material = blade_material(pass, *surface.material, paint_name, kind);
            if (!material) return std::unexpected(material.error());
            auto copy = std::make_unique<ks::mesh::surface::SurfaceData>(
                data.vertex_buffer, ks::mesh::buffer::TriangleBuffer(list));
            made.push_back(ks::mesh::surface::SurfaceBuilder(
                               ks::mesh::surface::SurfaceResource::new_embedded(std::move(copy)))
                               .with_material(*material)
                               .build());
        }
        const auto writer = data.geometry_buffer.modify();
        writer.clear();
        writer.push_triangles(kept);
        gathered.insert(gathered.end(), made.begin(), made.end());
        pass.blade_surfaces.emplace(identity, std::move(made));
    }
    if (any_lifted) pass.lifted.insert(identity);
    return any_lifted;
}

}  // namespace

DetailLook baked_against(DetailLook look, glm::vec3 g) {
    const glm::vec3 pull(look.colour_pull);
    const float amount = look.colour_pull.w;
    for (int c = 0; c < 3; ++c) {
        const float toward = look.colour_scale[c] * g[c];
        const float mixed = toward + (pull[c] - toward) * amount;
        look.colour_scale[c] = mixed / std::max(g[c], 0.001f);
    }
    look.colour_pull = glm::vec4(0.0f);
    return look;
}

common::Result<PaintSettled> settle_on_volumes(ks::graph::Graph& graph, NodeHandle root,
                                               std::span<const std::uint8_t> glb, std::string_view map,
                                               const game::track::Track& track) {
    auto names = game::scenery::surface_materials_from_gltf(glb, map);
    if (!names) return std::unexpected(names.error());
    auto cleared = Cleared::of(track, glb, map);
    if (!cleared) return std::unexpected(cleared.error());
    PaintPass pass{graph, map, track, *names, std::move(*cleared), {}, {}, {}, {}, {}, DetailShaders(), {}};

    walk(pass, root, [&](NodeHandle, ks::mesh::Mesh& mesh, const std::vector<std::string>& listed) {
        const std::size_t n = std::min(mesh.surfaces().size(), listed.size());
        for (std::size_t i = 0; i < n; ++i) learn_colour(pass, *mesh.surfaces()[i].material, listed[i]);
    });

    common::Result<void> fault;
    walk(pass, root, [&](NodeHandle handle, ks::mesh::Mesh& mesh, const std::vector<std::string>& listed) {
        if (!fault) return;
        mesh.local_bounding_box_dirty = true;
        const glm::mat4 global = graph[handle].base().global_transform;
        const std::string_view node = graph[handle].base().name().text();
        bool lifted = false;
        std::vector<ks::mesh::surface::Surface> gathered;
        const std::size_t n = std::min(mesh.surfaces().size(), listed.size());
        for (std::size_t i = 0; i < n; ++i) {
            const std::string paint_name = common::ascii_lower(game::track::strip_blender_suffix(listed[i]));
            if (!paint_name.starts_with("paint_")) continue;
            const ks::mesh::surface::Surface& surface = mesh.surfaces()[i];
            const std::uint64_t identity = identity_of(surface.data->untyped);
            if (pass.processed.insert(identity).second) {
                auto settled = settle(pass, global, node, surface, paint_name, gathered);
                if (!settled) {
                    fault = std::unexpected(settled.error());
                    return;
                }
                lifted = lifted || *settled;
            } else {
                lifted = lifted || pass.lifted.contains(identity);
                if (const auto made = pass.blade_surfaces.find(identity); made != pass.blade_surfaces.end())
                    gathered.insert(gathered.end(), made->second.begin(), made->second.end());
            }
        }
        if (lifted) graph[handle].base_mut().cast_shadows.set_value_and_mark(false);
        if (!gathered.empty()) {
            auto& surfaces = mesh.surfaces_mut();
            surfaces.insert(surfaces.end(), gathered.begin(), gathered.end());
            mesh.local_bounding_box_dirty = true;
        }
    });
    if (!fault) return std::unexpected(fault.error());
    return pass.settled;
}

}  // namespace client::scene::surface_look
