#include "game/track/mesh.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/log_name.hpp"

#include "game/track/node_name.hpp"
#include "gltf/accessor.hpp"
#include "gltf/drawing.hpp"
#include "gltf/triangles.hpp"

namespace game::track {

namespace {

std::string mesh_label(const gltf::Document& doc, std::uint32_t mesh) {
    const std::string& name = doc.meshes[mesh].name;
    return name.empty() ? fmt::format("mesh {}", mesh) : fmt::format("mesh '{}'", common::log::name(name));
}

std::string surface_list() {
    std::string out;
    for (const SurfaceKind kind : all_surface_kinds) {
        if (!out.empty()) out += ", ";
        out += surface_name(kind);
    }
    return out;
}

// The surface the last "material_<surface>" tag of a key names, if any does.
std::optional<SurfaceKind> tagged_surface(std::string_view key) {
    static constexpr std::string_view tag = "material_";
    std::optional<SurfaceKind> found;
    for (std::size_t at = key.find(tag); at != std::string_view::npos; at = key.find(tag, at + 1)) {
        if (const auto kind = from_material_name(key.substr(at + tag.size()))) found = kind;
    }
    return found;
}

}  // namespace

common::Result<MeshData> read_mesh(const gltf::Document& doc, std::uint32_t mesh,
                                   std::span<const std::uint8_t> bin) {
    if (mesh >= doc.meshes.size()) return common::fail(fmt::format("mesh {} does not exist", mesh));
    MeshData out;
    const auto& primitives = doc.meshes[mesh].primitives;
    for (std::size_t p = 0; p < primitives.size(); ++p) {
        const gltf::Primitive& primitive = primitives[p];
        const auto where = [&] { return fmt::format("primitive {} of {}", p, mesh_label(doc, mesh)); };

        std::vector<std::array<float, 3>> positions;
        if (const auto accessor = primitive.attribute("POSITION")) {
            auto read = gltf::read_vec3(doc, bin, *accessor);
            if (!read) return common::fail(fmt::format("{}: {}", where(), read.error().message));
            positions = std::move(*read);
        }

        std::vector<std::uint32_t> indices;
        if (primitive.indices) {
            auto read = gltf::read_indices(doc, bin, *primitive.indices);
            if (!read) return common::fail(fmt::format("{}: {}", where(), read.error().message));
            indices = std::move(*read);
        } else {
            indices.resize(positions.size());
            for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
        }

        std::string material;
        if (primitive.material && *primitive.material < doc.materials.size()) {
            material = std::string(strip_blender_suffix(doc.materials[*primitive.material].name));
        }
        const std::optional<SurfaceKind> surface = from_material_name(material);

        out.triangles.reserve(out.triangles.size() + indices.size() / 3);
        for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
            for (std::size_t k = t; k < t + 3; ++k) {
                if (indices[k] >= positions.size()) {
                    return common::fail(fmt::format("{} has vertex index {}, past its {} positions", where(),
                                                    indices[k], positions.size()));
                }
            }
            out.triangles.push_back({positions[indices[t]], positions[indices[t + 1]],
                                     positions[indices[t + 2]], surface, material});
        }
        out.positions.insert(out.positions.end(), positions.begin(), positions.end());
    }
    return out;
}

std::optional<std::string> undrivable_primitive(const gltf::Document& doc, std::uint32_t mesh) {
    if (mesh >= doc.meshes.size()) return fmt::format("mesh {} does not exist", mesh);
    const auto& primitives = doc.meshes[mesh].primitives;
    for (std::size_t p = 0; p < primitives.size(); ++p) {
        if (primitives[p].mode == gltf::mode_triangles) continue;
        return fmt::format(
            "{}: primitive {} is drawn in {} mode, but the car drives on triangle lists only. Export the "
            "mesh triangulated, or name it `no_col_` if it is decoration.",
            mesh_label(doc, mesh), p, gltf::mode_name(primitives[p].mode));
    }
    return std::nullopt;
}

std::optional<std::string> undrawable_primitive(const gltf::Document& doc, std::uint32_t mesh,
                                                std::span<const std::uint8_t> bin) {
    if (mesh >= doc.meshes.size()) return fmt::format("mesh {} does not exist", mesh);
    const auto& primitives = doc.meshes[mesh].primitives;
    const gltf::BufferSource buffers = gltf::BufferSource::glb_chunk(bin);
    for (std::size_t p = 0; p < primitives.size(); ++p) {
        if (auto refused = gltf::undrawable(doc, primitives[p], buffers))
            return fmt::format("{}: primitive {} {}", mesh_label(doc, mesh), p, refused->reason);
    }
    return std::nullopt;
}

common::Result<std::vector<SurfacedTriangle>> surfaced_triangles(std::string_view node_name,
                                                                 std::string_view key,
                                                                 const NodeMatrix& world,
                                                                 const std::vector<MeshTriangle>& triangles) {
    const std::optional<SurfaceKind> node_surface = tagged_surface(key);
    const bool invisible_wall = key.find("invisible_col") != std::string_view::npos;
    std::vector<SurfacedTriangle> out;
    if (triangles.empty()) return out;
    const bool mirrored = handedness(world) < 0.0f;
    out.reserve(triangles.size());
    for (const MeshTriangle& t : triangles) {
        std::optional<SurfaceKind> surface = t.surface;
        if (invisible_wall) {
            surface = SurfaceKind::Wall;
        } else if (node_surface) {
            surface = node_surface;
        }
        if (!surface) {
            return common::fail(
                fmt::format("mesh '{}' uses material '{}', which names no surface. Name the material after a "
                            "surface ({}), tag "
                            "the mesh `material_<surface>`, or name it `no_col_` if it is decoration.",
                            common::log::name(node_name), common::log::name(t.material), surface_list()));
        }
        auto a = transform_point(world, t.a);
        auto b = transform_point(world, t.b);
        auto c = transform_point(world, t.c);
        for (const auto* v : {&a, &b, &c}) {
            if (!*v)
                return common::fail(
                    fmt::format("mesh '{}': {}", common::log::name(node_name), v->error().message));
        }
        if (mirrored) {
            out.push_back({*a, *c, *b, *surface});
        } else {
            out.push_back({*a, *b, *c, *surface});
        }
    }
    return out;
}

common::Result<void> collect_mover_triangles(const gltf::Document& doc, std::uint32_t node,
                                             const NodeMatrix& world, std::span<const std::uint8_t> bin,
                                             std::vector<SurfacedTriangle>& out) {
    if (node >= doc.nodes.size()) return common::fail(fmt::format("node {} does not exist", node));
    const gltf::Node& n = doc.nodes[node];
    if (n.mesh) {
        if (auto undrivable = undrivable_primitive(doc, *n.mesh))
            return common::fail(fmt::format("'{}': {}", common::log::name(n.name), *undrivable));
        auto mesh = read_mesh(doc, *n.mesh, bin);
        if (!mesh)
            return common::fail(
                fmt::format("mesh '{}': {}", common::log::name(n.name), mesh.error().message));
        auto triangles = surfaced_triangles(n.name, node_key(n.name), world, mesh->triangles);
        if (!triangles) return std::unexpected(triangles.error());
        out.insert(out.end(), triangles->begin(), triangles->end());
    }
    for (const std::uint32_t child : n.children) {
        if (child >= doc.nodes.size()) return common::fail(fmt::format("node {} does not exist", child));
        if (node_key(doc.nodes[child].name).find("no_col") != std::string::npos) continue;
        const NodeMatrix child_world = mat_mul(world, local_matrix(doc.nodes[child]));
        if (auto below = collect_mover_triangles(doc, child, child_world, bin, out); !below) return below;
    }
    return {};
}

common::Result<Obb> mesh_obb(std::span<const Point3f> positions, const NodeMatrix& m) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    Point3f lo{inf, inf, inf};
    Point3f hi{-inf, -inf, -inf};
    for (const Point3f& p : positions) {
        for (std::size_t i = 0; i < 3; ++i) {
            // A not-a-number component compares false and keeps the bound.
            if (p[i] < lo[i]) lo[i] = p[i];
            if (p[i] > hi[i]) hi[i] = p[i];
        }
    }
    Point3f centre{};
    Point3f half{};
    for (std::size_t i = 0; i < 3; ++i) {
        centre[i] = (lo[i] + hi[i]) * 0.5f;
        half[i] = (hi[i] - lo[i]) * 0.5f;
    }
    auto center = transform_point(m, centre);
    if (!center) return std::unexpected(center.error());
    if (!std::isfinite(half[0]) || !std::isfinite(half[1]) || !std::isfinite(half[2])) {
        return common::fail("the box of the mesh is too large for single precision");
    }

    Obb box;
    box.center = *center;
    sim::Vec3* axes[] = {&box.axis0, &box.axis1, &box.axis2};
    sim::Fixed* halves[] = {&box.half0, &box.half1, &box.half2};
    const Point3f units[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto v = transform_dir(m, units[i]);
        if (!v) return std::unexpected(v.error());
        const sim::Fixed length = v->length();
        *axes[i] = v->normalized();
        *halves[i] = sim::Fixed::from_f32(half[i]) * length;
    }
    return box;
}

}  // namespace game::track
