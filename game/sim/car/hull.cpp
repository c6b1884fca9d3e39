#include "game/sim/car/hull.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/car/hull_geometry.hpp"
#include "game/sim/debug_form.hpp"

namespace game::sim::car {

namespace {

constexpr Fixed shortest_direction{5.960464477539063e-08};  // 2^-24

struct Section {
    Fixed z;
    Fixed half_width;
    Fixed floor;
    Fixed roof;
};

Fixed along_profile(std::span<const ProfilePoint> profile, Fixed z) {
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        const auto [z0, v0] = profile[i];
        const auto [z1, v1] = profile[i + 1];
        if (z0 <= z && z <= z1) return (v1 - v0) * ((z - z0) / (z1 - z0)) + v0;
    }
    common::panic(fmt::format("the body's profile {} does not reach {} m",
                              debug_text(std::vector<ProfilePoint>(profile.begin(), profile.end())),
                              z.display()));
}

// (x, y, z) divided by its length, or zero when the length is not above 2^-24.
Vec3 divided_by_length(Vec3 v) {
    const Fixed length = v.dot(v).sqrt();
    if (!(length > shortest_direction)) return {};
    return {v.x / length, v.y / length, v.z / length};
}

Plane plane_through(Vec3 raw_normal, Vec3 point) {
    const Vec3 n = divided_by_length(raw_normal);
    return {n, n.dot(point)};
}

void add_axis(std::vector<Vec3>& axes, Vec3 direction) {
    const Vec3 d = divided_by_length(direction);
    for (const Vec3& a : axes) {
        if (a.dot(d).abs() > Fixed(0.9999)) return;
    }
    axes.push_back(d);
}

}  // namespace

Hull Hull::loft(Fixed offset, std::span<const Fixed> stations, std::span<const ProfilePoint> half_width,
                std::span<const ProfilePoint> floor, std::span<const ProfilePoint> roof) {
    std::vector<Section> sections;
    for (const Fixed z : stations) {
        sections.push_back({z, along_profile(half_width, z), along_profile(floor, z) - offset,
                            along_profile(roof, z) - offset});
    }

    std::vector<Vec3> points;
    std::vector<Rung> rungs;
    for (const Section& s : sections) {
        if (!(s.half_width > Fixed(0.0)) || !(s.roof > s.floor)) {
            common::panic(fmt::format("hull section at z {} has no size", s.z.display()));
        }
        const Fixed w = s.half_width;
        points.push_back({w, s.floor, s.z});
        points.push_back({w, s.roof, s.z});
        points.push_back({-w, s.floor, s.z});
        points.push_back({-w, s.roof, s.z});
        rungs.push_back({s.floor, s.roof, w, s.z});
    }

    std::vector<Plane> faces;
    std::vector<Vec3> axes = {{Fixed(1.0), Fixed(0.0), Fixed(0.0)}, {Fixed(0.0), Fixed(1.0), Fixed(0.0)}};
    if (!sections.empty()) {
        faces.push_back({{Fixed(0.0), Fixed(0.0), Fixed(-1.0)}, -sections.front().z});
        faces.push_back({{Fixed(0.0), Fixed(0.0), Fixed(1.0)}, sections.back().z});
    }
    for (std::size_t i = 0; i + 1 < sections.size(); ++i) {
        const Section& s = sections[i];
        const Section& t = sections[i + 1];
        const Fixed dz = t.z - s.z;
        if (!(dz > Fixed(0.01))) common::panic("hull sections must rise in z by more than a centimetre");
        const Fixed dw = t.half_width - s.half_width;
        const Fixed dl = t.floor - s.floor;
        const Fixed dr = t.roof - s.roof;
        const Fixed zero(0.0);
        faces.push_back(plane_through({dz, zero, -dw}, {s.half_width, zero, s.z}));
        faces.push_back(plane_through({-dz, zero, -dw}, {-s.half_width, zero, s.z}));
        faces.push_back(plane_through({zero, dz, -dr}, {zero, s.roof, s.z}));
        faces.push_back(plane_through({zero, -dz, dl}, {zero, s.floor, s.z}));
        add_axis(axes, {dw, dr, dz});
        add_axis(axes, {-dw, dr, dz});
        add_axis(axes, {dw, dl, dz});
        add_axis(axes, {-dw, dl, dz});
    }

    for (const Vec3& p : points) {
        for (std::size_t k = 0; k < faces.size(); ++k) {
            if (faces[k].normal.dot(p) <= faces[k].offset + Fixed(1e-6)) continue;
            common::panic(
                fmt::format("hull loft is not convex: vertex {} is outside plane {}", p.debug(), k));
        }
    }
    return finish(std::move(points), std::move(faces), std::move(axes), std::move(rungs));
}

Hull Hull::finish(std::vector<Vec3> points, std::vector<Plane> faces, std::vector<Vec3> axes,
                  std::vector<Rung> rungs) {
    if (points.empty()) common::panic("a hull needs at least one point");
    if (faces.size() > max_hull_faces) {
        common::panic(fmt::format("a hull with {} faces can clip a triangle to more than {} points",
                                  faces.size(), max_hull_points));
    }
    Hull h;
    h.from = h.to = points.front();
    for (const Vec3& p : points) {
        h.from = {h.from.x.min(p.x), h.from.y.min(p.y), h.from.z.min(p.z)};
        h.to = {h.to.x.max(p.x), h.to.y.max(p.y), h.to.z.max(p.z)};
    }
    for (const Vec3& p : points) {
        bool on_rung = false;
        for (const Rung& r : rungs) {
            for (const Vec3& c : rung_corners(r)) on_rung = on_rung || c == p;
        }
        if (!on_rung) common::panic(fmt::format("hull corner {} is on no rung", p.debug()));
    }
    for (const Rung& r : rungs) {
        for (const Vec3& c : rung_corners(r)) {
            bool listed = false;
            for (const Vec3& p : points) listed = listed || c == p;
            if (!listed) common::panic(fmt::format("hull rung corner {} is not a corner", c.debug()));
        }
    }
    for (const Plane& face : faces) h.extents.push_back(rung_interval(rungs, face.normal));
    h.points = std::move(points);
    h.faces = std::move(faces);
    h.axes = std::move(axes);
    h.rungs = std::move(rungs);
    h.radius = Fixed(0.0);
    h.core = h.points;
    return h;
}

void Hull::round(Fixed by) {
    if (by < Fixed(0.0)) {
        common::panic(fmt::format("a hull cannot be rounded by a negative radius {}", by.display()));
    }
    radius = by;
    if (by == Fixed(0.0)) {
        core = points;
        return;
    }

    std::vector<Plane> shrunk;
    for (const Plane& face : faces) {
        const Plane s{face.normal, face.offset - by};
        bool repeated = false;
        for (const Plane& kept : shrunk) {
            if (s.normal.dot(kept.normal) > Fixed(0.999999999999) &&
                (s.offset - kept.offset).abs() < Fixed(1e-9)) {
                repeated = true;
                break;
            }
        }
        if (!repeated) shrunk.push_back(s);
    }

    // Every corner of the shrunk hull is where three of its faces meet.
    std::vector<Vec3> corners;
    for (std::size_t i = 0; i < shrunk.size(); ++i) {
        for (std::size_t j = i + 1; j < shrunk.size(); ++j) {
            for (std::size_t k = j + 1; k < shrunk.size(); ++k) {
                const Plane& a = shrunk[i];
                const Plane& b = shrunk[j];
                const Plane& c = shrunk[k];
                const Vec3 bc = b.normal.cross(c.normal);
                const Fixed det = a.normal.dot(bc);
                if (det.abs() < Fixed(1e-9)) continue;
                const Vec3 ca = c.normal.cross(a.normal);
                const Vec3 ab = a.normal.cross(b.normal);
                const Vec3 sum = (bc * a.offset + ca * b.offset) + ab * c.offset;
                const Vec3 x{sum.x / det, sum.y / det, sum.z / det};
                bool inside = true;
                for (const Plane& f : shrunk) inside = inside && f.normal.dot(x) <= f.offset + Fixed(1e-9);
                if (!inside) continue;
                bool known = false;
                for (const Vec3& p : corners) known = known || (p - x).length_squared() < Fixed(1e-18);
                if (!known) corners.push_back(x);
            }
        }
    }
    if (corners.size() < 4) {
        common::panic(fmt::format(
            "a hull from {} to {} is too thin to round by {} m: shrunk by it on every face, nothing is left",
            from.debug(), to.debug(), by.display()));
    }
    core = std::move(corners);
}

Fixed Hull::project(std::span<const Rung> rungs, Vec3 n) {
    return rung_interval(rungs, n).first;
}

Fixed Hull::rounded_low(Vec3 n) const {
    Fixed low = far_away;
    for (const Vec3& p : core) low = low.min(n.dot(p));
    return low - radius;
}

void debug_fields(DebugForm& f, const Plane& p) {
    f.record("Plane").field("normal", p.normal).field("offset", p.offset).end();
}

void debug_fields(DebugForm& f, const Rung& r) {
    f.record("Rung")
        .field("y_low", r.y_low)
        .field("y_high", r.y_high)
        .field("half_width", r.half_width)
        .field("z", r.z)
        .end();
}

void debug_fields(DebugForm& f, const Hull& h) {
    f.record("Hull")
        .field("points", h.points)
        .field("faces", h.faces)
        .field("axes", h.axes)
        .field("from", h.from)
        .field("to", h.to)
        .field("rungs", h.rungs)
        .field("extents", h.extents)
        .field("radius", h.radius)
        .field("core", h.core)
        .end();
}

}  // namespace game::sim::car
