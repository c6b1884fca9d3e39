#include "game/sim/bodies/polytope.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "common/panic.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::bodies {
namespace {

// Corners closer to the plane than this belong to the face.
constexpr Fixed on_plane(1e-5);
// Edges whose directions agree this closely are one family.
constexpr Fixed parallel(0.999999);

// Orders a face's corners counter-clockwise about its normal by their angle
// round the centre, seen in a frame of two axes square to the normal.
void round_the_normal(std::vector<std::uint16_t>& corners, const std::vector<Vec3>& verts, Vec3 n) {
    Vec3 sum{};
    for (std::uint16_t i : corners) sum += verts[i];
    const Vec3 c = sum * (Fixed(1.0) / Fixed(static_cast<double>(corners.size())));
    const Vec3 w = n.x.abs() < Fixed(0.9) ? Vec3{Fixed(1.0), Fixed(0.0), Fixed(0.0)}
                                          : Vec3{Fixed(0.0), Fixed(1.0), Fixed(0.0)};
    const Vec3 t1 = (w - w.dot(n) * n).normalized();
    const Vec3 t2 = n.cross(t1);

    struct Keyed {
        Fixed key;
        std::uint16_t index;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(corners.size());
    for (std::uint16_t i : corners) {
        const Vec3 d = verts[i] - c;
        keyed.push_back({dmath::atan2(t2.dot(d), t1.dot(d)), i});
    }
    // Corners arrive in ascending index order, so a stable sort breaks equal
    // angles by the smaller index.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key.cmp(b.key) < 0; });
    for (std::size_t k = 0; k < keyed.size(); ++k) corners[k] = keyed[k].index;
}

}  // namespace

Polytope Polytope::from_planes(std::vector<Vec3> verts, const std::vector<Vec3>& normals) {
    common::Result<Polytope> p = try_from_planes(std::move(verts), normals);
    if (!p) common::panic(p.error().message);
    return *std::move(p);
}

common::Result<Polytope> Polytope::try_from_planes(std::vector<Vec3> verts,
                                                   const std::vector<Vec3>& normals) {
    if (verts.size() > max_polytope_corners) {
        return common::fail("a polytope has at most " + std::to_string(max_polytope_corners) + " corners");
    }
    Polytope p;
    p.verts = std::move(verts);
    const auto& v = p.verts;

    for (const Vec3& n : normals) {
        Fixed offset(-2147483648.0);
        for (const Vec3& x : v) {
            const Fixed d = n.dot(x);
            if (d > offset) offset = d;
        }
        Face face{{}, n, offset};
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (offset - n.dot(v[i]) < on_plane) face.corners.push_back(static_cast<std::uint16_t>(i));
        }
        if (face.corners.size() < 3) {
            return common::fail("a face along " + n.debug() + " has " + std::to_string(face.corners.size()) +
                                " corners, not a face");
        }
        round_the_normal(face.corners, v, n);
        p.faces.push_back(std::move(face));
    }

    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    for (const Face& face : p.faces) {
        const std::size_t k = face.corners.size();
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint16_t a = face.corners[i];
            const std::uint16_t b = face.corners[(i + 1) % k];
            const auto edge = std::minmax(a, b);
            if (seen.insert(edge).second) p.edges.emplace_back(edge.first, edge.second);
        }
    }

    for (const auto& [a, b] : p.edges) {
        const Vec3 e = (v[b] - v[a]).normalized();
        const bool known = std::any_of(p.dirs.begin(), p.dirs.end(),
                                       [&](const Vec3& f) { return e.dot(f).abs() > parallel; });
        if (!known) p.dirs.push_back(e);
    }

    for (const Vec3& x : v) {
        const Fixed r = x.length();
        if (r > p.radius) p.radius = r;
    }
    return p;
}

}  // namespace game::sim::bodies
