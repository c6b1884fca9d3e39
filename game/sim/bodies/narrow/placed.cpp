#include "game/sim/bodies/narrow/placed.hpp"

#include "common/panic.hpp"

namespace game::sim::bodies::narrow {

void Placed::place(const Polytope& shape, Vec3 position, Quat rotation) {
    verts.clear();
    normals.clear();
    offsets.clear();
    dirs.clear();
    for (const Vec3& v : shape.verts) verts.push_back(rotation.rotate(v) + position);
    for (const Face& face : shape.faces) {
        const Vec3 n = rotation.rotate(face.normal);
        normals.push_back(n);
        offsets.push_back(n.dot(position) + face.offset);
    }
    for (const Vec3& d : shape.dirs) dirs.push_back(rotation.rotate(d));
    centre = position;
}

Flat Flat::make(const collision::Triangle& triangle, Vec3 body_centre) {
    Flat f;
    const Vec3 a = triangle.a;
    const Vec3 b = triangle.b;
    const Vec3 c = triangle.c;
    f.corners = {a, b, c};
    f.face_normal = triangle.normal;
    f.sharp = triangle.sharp;
    f.normal = triangle.normal;
    if ((body_centre - a).dot(triangle.normal) < Fixed(0.0)) {
        f.normal = -triangle.normal;
        f.order = {0, 2, 1};
    }
    const std::array<Vec3, 3> edges{b - a, c - b, a - c};
    for (std::size_t k = 0; k < 3; ++k) {
        if (triangle.sharp[k]) f.edge_dirs[f.dir_count++] = edges[k].normalized();
    }
    f.offset = (a.x * f.normal.x + a.y * f.normal.y) + a.z * f.normal.z;
    const Fixed third(0.3333333333333333);
    f.centroid = ((b + a) + c) * third;
    return f;
}

bool Flat::admits(Vec3 d) const {
    const Vec3 m = face_normal;
    const Vec3 g = d - m * d.dot(m);
    if (g.length_squared() < Fixed(1e-12)) return true;
    const std::array<Fixed, 3> reach{corners[0].dot(d), corners[1].dot(d), corners[2].dot(d)};
    const Fixed s = reach[0].max(reach[1]).max(reach[2]) - Fixed(1e-6);
    const std::array<bool, 3> support{reach[0] >= s, reach[1] >= s, reach[2] >= s};
    const int count = int(support[0]) + int(support[1]) + int(support[2]);
    if (count == 3) return true;
    if (count == 2) {
        if (support[0] && support[1]) return sharp[0];
        if (support[0] && support[2]) return sharp[2];
        return sharp[1];
    }
    if (count == 0) common::panic("a corner nearest the body");
    const std::size_t i = support[0] ? 0 : (support[1] ? 1 : 2);
    const std::array<std::size_t, 2> near_edges{i, i == 0 ? 2 : i - 1};
    for (const std::size_t k : near_edges) {
        if (sharp[k]) continue;
        const Vec3 u = (corners[k == 2 ? 0 : k + 1] - corners[k]).normalized();
        if (g.dot(u.cross(m)) > Fixed(1e-9)) return false;
    }
    return true;
}

}  // namespace game::sim::bodies::narrow
