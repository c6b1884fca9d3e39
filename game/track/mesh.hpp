#pragma once
// A map node's mesh turned into what the simulation uses: its vertices, its
// triangles with the surfaces their materials name, the world-space surfaced
// triangles of a node, and the oriented box around a marker mesh.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/track/node_matrix.hpp"
#include "game/track/obb.hpp"
#include "game/track/surface_kind.hpp"
#include "game/track/surfaced_triangle.hpp"
#include "gltf/document.hpp"

namespace game::track {

// One triangle of a mesh in the mesh's own frame, vertices in index order.
struct MeshTriangle {
    Point3f a{};
    Point3f b{};
    Point3f c{};
    std::optional<SurfaceKind> surface;
    std::string material;  // the material's name without its numeric suffix

    friend bool operator==(const MeshTriangle&, const MeshTriangle&) = default;
};

struct MeshData {
    // Every vertex of every primitive, primitives one after another.
    std::vector<Point3f> positions;
    // Primitives in order, each primitive's triangles in index order.
    std::vector<MeshTriangle> triangles;
};

// Reads every primitive of a mesh as a triangle list: indices three at a
// time (a trailing one or two are ignored), or the vertices in order when it
// has none. `bin` is the map's binary chunk. An index past its primitive's
// positions, a position that is not finite or data outside the chunk is
// refused. Markers take only the positions; a mesh the car drives on is first
// held to `undrivable_primitive`, and every mesh to `undrawable_primitive`,
// so that no triangle is read otherwise than the drawing makes it.
common::Result<MeshData> read_mesh(const gltf::Document& doc, std::uint32_t mesh,
                                   std::span<const std::uint8_t> bin);

// Why the car cannot drive on a mesh: a primitive that is no triangle list.
// The drawing makes a strip's or a fan's triangles otherwise than three
// indices at a time, and none of points or lines, so reading them as a list
// would give the car other triangles than those drawn.
std::optional<std::string> undrivable_primitive(const gltf::Document& doc, std::uint32_t mesh);

// Why the drawing would refuse a mesh: the first of its primitives that
// `gltf::undrawable` turns down (no positions, bones past a byte, attributes
// that run out before the positions, a count of indices that makes no
// triangles in its mode, an index past the positions), as a sentence that
// names the mesh. Every mesh of the file is drawn, whether the car meets it
// or not, so every mesh is held to it. `bin` is the map's binary chunk.
std::optional<std::string> undrawable_primitive(const gltf::Document& doc, std::uint32_t mesh,
                                                std::span<const std::uint8_t> bin);

// Places a mesh node's triangles in the world and gives each its surface: a
// key containing "invisible_col" makes every triangle a wall; else the last
// "material_<surface>" tag of the key that names a surface; else the
// triangle's own material. A triangle left without a surface is an error that
// names the node and the material. A mirroring matrix reverses the winding.
common::Result<std::vector<SurfacedTriangle>> surfaced_triangles(std::string_view node_name,
                                                                 std::string_view key,
                                                                 const NodeMatrix& world,
                                                                 const std::vector<MeshTriangle>& triangles);

// Appends the surfaced triangles of a node and of its whole subtree (a moving
// part of the track), the node's own before its children's, depth first.
// Children whose key contains "no_col" are skipped with their subtrees. The
// first error ends the collection.
common::Result<void> collect_mover_triangles(const gltf::Document& doc, std::uint32_t node,
                                             const NodeMatrix& world, std::span<const std::uint8_t> bin,
                                             std::vector<SurfacedTriangle>& out);

// The oriented box of a mesh's vertices placed by a world matrix: the local
// bounds' centre placed as a point, the matrix's axes as the box's axes (unit
// length, or zero when shorter than 2^-24) and the half extents scaled by the
// axes' lengths. The caller passes at least one position.
common::Result<Obb> mesh_obb(std::span<const Point3f> positions, const NodeMatrix& m);

}  // namespace game::track
