#include "client/scene/batch/map_batch.hpp"

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include "client/scene/batch/face_normals.hpp"
#include "client/scene/batch/make_room.hpp"
#include "client/scene/batch/palettes.hpp"
#include "client/scene/batch/skins.hpp"
#include "client/scene/map_render.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace client::scene::map_batch {

namespace {

namespace ks = kelvane_impl::scene;
using kelvane_math::TriangleDefinition;
using ks::graph::NodeHandle;
using ks::mesh::buffer::VertexAttributeUsage;
using ks::mesh::surface::Surface;
using ks::mesh::vertex::AnimatedVertex;
using ks::mesh::vertex::StaticVertex;

using Geometry = std::pair<std::vector<StaticVertex>, std::vector<TriangleDefinition>>;

// One merged surface of a static mesh, in world space.
struct Thing {
    std::vector<StaticVertex> vertices;
    std::vector<TriangleDefinition> triangles;
    std::size_t kind = 0;
    bool cast_shadows = true;
};

// A life mesh: the surfaces it keeps, and its look surfaces merged by kind
// in its own space.
struct Moved {
    std::vector<Surface> surfaces;
    NodeHandle node;
    std::map<std::size_t, Geometry> kinds;
};

using BatchKey = std::tuple<std::size_t, bool, std::int32_t, std::int32_t>;
using CellKey = std::pair<std::int32_t, std::int32_t>;

glm::vec3 unit(glm::vec3 v) {
    const float length = glm::length(v);
    return length > 0.0f ? v / length : v;
}

std::uint32_t index_base(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max())
        common::panic("a merged mesh holds at most 2^32 vertices");
    return static_cast<std::uint32_t>(count);
}

// A world transform for baking, or none for a life mesh's own space.
struct Baking {
    glm::mat4 m{1.0f};
    glm::mat3 a{1.0f};
    glm::mat3 n{1.0f};
};

// What a surface lacks to be merged: positions, or tangents beside its
// normals; empty when it has them and its triangles name its own vertices.
// A surface the map gave no normals (nor tangents) takes them from its
// faces when it is merged.
std::string lacking(const ks::mesh::surface::SurfaceData& data) {
    const auto& vertices = data.vertex_buffer;
    if (auto p = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position); !p)
        return fmt::format("has no Position: {}", p.error().debug());
    if (!vertices.place_of<glm::vec3>(VertexAttributeUsage::Normal)) return data.index_problem();
    if (auto t = vertices.place_of<glm::vec4>(VertexAttributeUsage::Tangent); !t)
        return fmt::format("has no tangents: {}", t.error().debug());
    return data.index_problem();
}

// The vertices of one surface with TexCoord0 = (look, 0), baked when asked,
// a zero tangent made across the normal.
// The surface has what `lacking` asks for.
void read_vertices(const ks::mesh::surface::SurfaceData& data, const std::optional<Baking>& baking,
                   std::size_t look, std::vector<StaticVertex>& out) {
    const auto& vertices = data.vertex_buffer;
    auto position = vertices.place_of<glm::vec3>(VertexAttributeUsage::Position);
    auto normal = vertices.place_of<glm::vec3>(VertexAttributeUsage::Normal);
    auto tangent = vertices.place_of<glm::vec4>(VertexAttributeUsage::Tangent);
    if (!position || (normal && !tangent))
        common::panic("a merged surface has positions, and tangents beside its normals");
    const std::vector<glm::vec3> faced = normal ? std::vector<glm::vec3>() : face_normals(data);
    std::size_t index = 0;
    auto second = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord1);
    auto third = vertices.place_of<glm::vec2>(VertexAttributeUsage::TexCoord2);
    const glm::vec2 palette(static_cast<float>(look), 0.0f);
    make_room(out, vertices.vertex_count());
    for (const auto& v : vertices.iter()) {
        StaticVertex s;
        const glm::vec3 p = v.read_at(*position);
        const glm::vec3 nn = normal ? v.read_at(*normal) : faced[index];
        const glm::vec4 t = tangent ? v.read_at(*tangent) : glm::vec4(0.0f);
        ++index;
        if (baking) {
            glm::vec4 w = baking->m * glm::vec4(p, 1.0f);
            if (w.w != 0.0f) w /= w.w;
            s.position = glm::vec3(w);
            s.normal = unit(baking->n * nn);
            s.tangent = glm::vec4(unit(baking->a * glm::vec3(t)), t.w);
        } else {
            s.position = p;
            s.normal = nn;
            s.tangent = t;
        }
        if (glm::vec3(s.tangent) == glm::vec3(0.0f)) s.tangent = tangent_across(s.normal);
        s.tex_coord = palette;
        if (second) s.second_tex_coord = v.read_at(*second);
        if (third) s.third_tex_coord = v.read_at(*third);
        out.push_back(s);
    }
}

// A surface that cannot be merged is drawn on its own, as the map gave it.
bool mergeable(const ks::mesh::surface::SurfaceData& data, std::string_view track, std::string_view node) {
    const std::string missing = lacking(data);
    if (missing.empty()) return true;
    common::log::warn(map_render::log_target, "{}: a surface of '{}' {}, so it is drawn unmerged", track,
                      node, missing);
    return false;
}

glm::vec2 palette_coordinate(float look, std::size_t looks) {
    return {(look + 0.5f) / static_cast<float>(looks), 0.5f};
}

template <class Vertex>
ks::mesh::surface::SurfaceResource geometry_of(std::vector<Vertex> vertices,
                                               std::vector<TriangleDefinition> triangles) {
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(std::span<const Vertex>(vertices));
    if (!buffer) {
        if constexpr (std::is_same_v<Vertex, StaticVertex>)
            common::panic("the static vertex layout is valid");
        else
            common::panic("the animated vertex layout is valid");
    }
    return ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
        std::move(*buffer), ks::mesh::buffer::TriangleBuffer(std::move(triangles))));
}

void add_mesh(ks::graph::Graph& graph, NodeHandle root, const std::string& name, bool shadows,
              Surface surface) {
    std::vector<Surface> surfaces;
    surfaces.push_back(std::move(surface));
    const NodeHandle made =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(name).with_cast_shadows(shadows))
            .with_surfaces(std::move(surfaces))
            .build(graph);
    graph.link_nodes(made, root);
}

bool collectable(const ks::mesh::Mesh& mesh) {
    return mesh.render_path() == ks::mesh::RenderPath::Deferred &&
           mesh.batching_mode() == ks::mesh::BatchingMode::None && mesh.blend_shapes->empty();
}

struct Walk {
    std::vector<NodeHandle> statics, lives, pieces;
};

Walk walk(const ks::graph::Graph& graph, NodeHandle root) {
    Walk out;
    std::vector<NodeHandle> stack{root};
    while (!stack.empty()) {
        const NodeHandle handle = stack.back();
        stack.pop_back();
        const ks::node::Node* node = graph.try_get(handle);
        if (node == nullptr || !node->base().visibility()) continue;
        const std::string_view name = node->base().name().text();
        const std::string lowered = common::ascii_lower(name);
        if (lowered.find("mover_") != std::string::npos) continue;
        if (lowered.find("phys_piece_") != std::string::npos) {
            out.pieces.push_back(handle);
            continue;
        }
        const auto& children = node->base().children;
        for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(*child);
        const auto* mesh = node->cast<ks::mesh::Mesh>();
        if (mesh == nullptr || !collectable(*mesh)) continue;
        (name.find("_life_") != std::string_view::npos ? out.lives : out.statics).push_back(handle);
    }
    return out;
}

}  // namespace

Knobs knobs() {
    const settings::look_tune::LookTune look = settings::look_tune::look();
    Knobs out;
    out.padded = padded::Knobs{look.padded_band, look.padded_seam_dip, look.padded_wedges};
    out.padded_roughness = look.padded_roughness;
    return out;
}

std::int32_t cell_of(float offset) {
    const float c = std::floor(offset * (1.0f / cell_size));
    if (std::isnan(c)) return 0;
    if (c >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (c <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(c);
}

namespace {

// The looks and kinds met so far, in the order met: a look's index is its
// palette slot, a kind's its kind number.
struct Registry {
    std::vector<Look> looks;
    std::vector<Kind> kinds;
};

// One static mesh's look surfaces baked into world space, the posts' triangles
// cut out; the mesh keeps what was not merged, and one merged whole is
// emptied. Gives whether it was emptied.
common::Result<bool> gather_static(ks::graph::Graph& graph, NodeHandle handle, std::string_view track,
                                   std::span<const BumperPost> posts, Registry& registry,
                                   std::vector<Thing>& things, std::vector<PostCut>& cuts) {
    auto* node = graph.try_get_mut(handle);
    if (node == nullptr) return false;
    auto& mesh = *node->cast_mut<ks::mesh::Mesh>();
    const std::string name(mesh.base.name().text());
    const glm::mat4& m = mesh.base.global_transform;
    const glm::mat3 a(m);
    const float det = glm::determinant(a);
    if (!(det > 0.0f))
        return common::fail(
            fmt::format("{}: mesh '{}' is mirrored, which the exporter forbids", track, name));
    const Baking baking{m, a, glm::transpose(glm::inverse(a))};
    const bool shadows = *mesh.base.cast_shadows;
    std::vector<Surface> keep;
    for (const Surface& surface : mesh.surfaces()) {
        const std::optional<SurfaceLook> look = look_of(surface);
        if (!look) {
            keep.push_back(surface);
            continue;
        }
        auto data = surface.data->data_ref();
        if (!mergeable(*data, track, name)) {
            keep.push_back(surface);
            continue;
        }
        Thing thing;
        thing.kind = kind_number(registry.kinds, look->kind, *surface.material);
        thing.cast_shadows = shadows;
        const std::size_t slot = index_of(registry.looks, look->look);
        read_vertices(*data, baking, slot, thing.vertices);
        thing.triangles = data->geometry_buffer.triangles();
        if (!posts.empty()) cut_posts(thing.triangles, thing.vertices, posts, cuts, name, look->look);
        things.push_back(std::move(thing));
    }
    if (keep.size() == mesh.surfaces().size()) return false;
    if (!keep.empty()) {
        mesh.set_surfaces(std::move(keep));
        return false;
    }
    // What hangs below an emptied mesh stays: the node stays without surfaces.
    if (mesh.base.children.empty())
        graph.remove_node(handle);
    else
        mesh.set_surfaces({});
    return true;
}

// A life mesh's look surfaces merged by kind in its own space; the node is
// changed only once the kinds' materials are made.
Moved gather_life(const ks::graph::Graph& graph, NodeHandle handle, std::string_view track,
                  Registry& registry) {
    Moved life;
    life.node = handle;
    const auto* node = graph.try_get(handle);
    const auto& mesh = *node->cast<ks::mesh::Mesh>();
    const std::string name(mesh.base.name().text());
    for (const Surface& surface : mesh.surfaces()) {
        const std::optional<SurfaceLook> look = look_of(surface);
        if (!look) {
            life.surfaces.push_back(surface);
            continue;
        }
        auto data = surface.data->data_ref();
        if (!mergeable(*data, track, name)) {
            life.surfaces.push_back(surface);
            continue;
        }
        const std::size_t kind = kind_number(registry.kinds, look->kind, *surface.material);
        const std::size_t slot = index_of(registry.looks, look->look);
        Geometry& entry = life.kinds[kind];
        const std::uint32_t base = index_base(entry.first.size());
        read_vertices(*data, std::nullopt, slot, entry.first);
        append_raised(entry.second, data->geometry_buffer.triangles(), base);
    }
    return life;
}

// The static triangles sorted into batches by kind, shadow and ground cell,
// the cells counted from the track's least x and z. A vertex shared by
// triangles of two cells is copied into both.
std::map<BatchKey, Geometry> into_cells(const std::vector<Thing>& things) {
    float x0 = std::numeric_limits<float>::max(), z0 = std::numeric_limits<float>::max();
    for (const Thing& thing : things)
        for (const StaticVertex& v : thing.vertices) {
            x0 = std::min(x0, v.position.x);
            z0 = std::min(z0, v.position.z);
        }
    std::map<BatchKey, Geometry> batches;
    for (const Thing& thing : things) {
        std::map<CellKey, std::vector<std::uint32_t>> remaps;
        CellKey last_cell{0, 0};
        std::vector<std::uint32_t>* remap = nullptr;
        Geometry* into = nullptr;
        for (const TriangleDefinition& t : thing.triangles) {
            const glm::vec3 c = (thing.vertices[t[0]].position + thing.vertices[t[1]].position +
                                 thing.vertices[t[2]].position) /
                                3.0f;
            const CellKey cell{cell_of(c.x - x0), cell_of(c.z - z0)};
            if (remap == nullptr || cell != last_cell) {
                last_cell = cell;
                auto [at, fresh] = remaps.try_emplace(cell);
                if (fresh)
                    at->second.assign(thing.vertices.size(), std::numeric_limits<std::uint32_t>::max());
                remap = &at->second;
                const auto batch_at =
                    batches.try_emplace(BatchKey{thing.kind, thing.cast_shadows, cell.first, cell.second})
                        .first;
                into = &batch_at->second;
                make_room(into->first, thing.vertices.size());
                make_room(into->second, thing.triangles.size());
            }
            TriangleDefinition out{};
            for (int i = 0; i < 3; ++i) {
                std::uint32_t& to = (*remap)[t[i]];
                if (to == std::numeric_limits<std::uint32_t>::max()) {
                    to = index_base(into->first.size());
                    into->first.push_back(thing.vertices[t[i]]);
                }
                out[i] = to;
            }
            into->second.push_back(out);
        }
    }
    return batches;
}

// One shadow-only mesh per cell, of every batch that casts shadows.
void add_shadow_meshes(ks::graph::Graph& graph, NodeHandle root,
                       const std::map<BatchKey, Geometry>& batches) {
    std::map<CellKey, Geometry> shadows;
    for (const auto& [key, geometry] : batches) {
        if (!std::get<1>(key)) continue;
        Geometry& cell = shadows[{std::get<2>(key), std::get<3>(key)}];
        const std::uint32_t base = index_base(cell.first.size());
        cell.first.insert(cell.first.end(), geometry.first.begin(), geometry.first.end());
        append_raised(cell.second, geometry.second, base);
    }
    if (shadows.empty()) return;
    const kelvane_material::MaterialResource caster = map_render::shader_material("shadow_caster");
    for (auto& [cell, geometry] : shadows)
        add_mesh(graph, root, fmt::format("shadow_{}_{}", cell.first, cell.second), true,
                 ks::mesh::surface::SurfaceBuilder(
                     geometry_of(std::move(geometry.first), std::move(geometry.second)))
                     .with_material(caster)
                     .build());
}

// One mesh per batch, through its kind's material and the palettes; its
// shadow comes from the shadow meshes.
void add_batch_meshes(ks::graph::Graph& graph, NodeHandle root, std::map<BatchKey, Geometry>& batches,
                      std::span<const kelvane_material::MaterialResource> materials, std::size_t looks) {
    for (auto& [key, geometry] : batches) {
        const auto& [kind, cast, cx, cz] = key;
        for (StaticVertex& v : geometry.first) v.tex_coord = palette_coordinate(v.tex_coord.x, looks);
        add_mesh(graph, root, fmt::format("batch_{}_{}_{}{}", kind, cx, cz, cast ? "" : "_no_shadow"), false,
                 ks::mesh::surface::SurfaceBuilder(
                     geometry_of(std::move(geometry.first), std::move(geometry.second)))
                     .with_material(materials[kind])
                     .build());
    }
}

// The life meshes' surfaces replaced: the kept ones first, then one per kind.
void remerge_lives(ks::graph::Graph& graph, std::vector<Moved>& moved,
                   std::span<const kelvane_material::MaterialResource> materials, std::size_t looks) {
    for (Moved& life : moved) {
        auto* node = graph.try_get_mut(life.node);
        if (node == nullptr) continue;
        for (auto& [kind, geometry] : life.kinds) {
            for (StaticVertex& v : geometry.first) v.tex_coord = palette_coordinate(v.tex_coord.x, looks);
            life.surfaces.push_back(ks::mesh::surface::SurfaceBuilder(
                                        geometry_of(std::move(geometry.first), std::move(geometry.second)))
                                        .with_material(materials[kind])
                                        .build());
        }
        node->cast_mut<ks::mesh::Mesh>()->set_surfaces(std::move(life.surfaces));
    }
}

// The pieces' skinned meshes, one per skin and kind.
void add_skins(ks::graph::Graph& graph, NodeHandle root, std::vector<Skin>& skins,
               std::span<const kelvane_material::MaterialResource> materials, std::size_t looks) {
    for (Skin& skin : skins)
        for (auto& [kind, geometry] : skin.geometry) {
            for (AnimatedVertex& v : geometry.first) v.tex_coord = palette_coordinate(v.tex_coord.x, looks);
            add_mesh(graph, root, fmt::format("piece_skin_{}_{}", skin.number, kind), true,
                     ks::mesh::surface::SurfaceBuilder(
                         geometry_of(std::move(geometry.first), std::move(geometry.second)))
                         .with_material(materials[kind])
                         .with_bones(skin.bones)
                         .build());
        }
}

}  // namespace

common::Result<BatchReport> batch(ks::graph::Graph& graph, NodeHandle root, std::string_view track,
                                  std::span<const BumperPost> posts, const game::sim::bodies::Pieces& pieces,
                                  const Knobs& knobs) {
    BatchReport report;
    report.cuts.resize(posts.size());
    graph.update_hierarchical_data_for(root);

    // 1: the walk.
    const Walk found = walk(graph, root);

    // 2: the static meshes, baked into world space.
    Registry registry;
    std::vector<Thing> things;
    for (const NodeHandle handle : found.statics) {
        auto emptied = gather_static(graph, handle, track, posts, registry, things, report.cuts);
        if (!emptied) return std::unexpected(emptied.error());
        if (*emptied) ++report.emptied;
    }
    report.surfaces = things.size();

    // 3: the life meshes, in their own space.
    std::vector<Moved> moved;
    for (const NodeHandle handle : found.lives)
        if (graph.try_get(handle) != nullptr) moved.push_back(gather_life(graph, handle, track, registry));

    // 4: the physics pieces' skins.
    std::vector<Skin> skins;
    if (auto skinned = skins_of(skins, graph, found.pieces, pieces, registry.kinds, track, registry.looks,
                                knobs.padded, knobs.padded_roughness);
        !skinned)
        return std::unexpected(skinned.error());

    // 5: nothing drawn through a palette: no palette, material or node.
    if (registry.looks.empty() || (things.empty() && moved.empty() && skins.empty())) {
        report.surfaces = 0;
        return report;
    }

    // 6: the ground cells.
    std::map<BatchKey, Geometry> batches = into_cells(things);
    report.meshes = batches.size();
    report.looks = registry.looks.size();
    report.kinds = registry.kinds.size();

    // 7: the palettes and the kinds' materials.
    const Palettes made = palettes(registry.looks);
    const std::vector<kelvane_material::MaterialResource> materials =
        kind_materials(registry.kinds, made, track);

    // 8–11: the shadow meshes, the batch meshes, the life meshes and the skins.
    const std::size_t n = registry.looks.size();
    add_shadow_meshes(graph, root, batches);
    add_batch_meshes(graph, root, batches, materials, n);
    remerge_lives(graph, moved, materials, n);
    add_skins(graph, root, skins, materials, n);
    return report;
}

void append_raised(std::vector<TriangleDefinition>& to, std::span<const TriangleDefinition> from,
                   std::uint32_t offset) {
    make_room(to, from.size());
    for (TriangleDefinition t : from) {
        for (int i = 0; i < 3; ++i) {
            if (t[i] > std::numeric_limits<std::uint32_t>::max() - offset)
                common::panic("a merged triangle's index overflows");
            t[i] += offset;
        }
        to.push_back(t);
    }
}

}  // namespace client::scene::map_batch
