#include "game/sim/bodies/assemble.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/text.hpp"
#include "game/sim/bodies/bat_outline.hpp"
#include "game/sim/bodies/joint_assembly.hpp"
#include "game/sim/bodies/shapes.hpp"
#include "game/sim/collision/subdivision.hpp"
#include "game/sim/collision/triangle.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::bodies::file {
namespace {

// The least radius, half length or half height of a body; a box side is
// twice this.
constexpr Fixed thinnest(0.02);
constexpr Fixed lightest(0.1);
constexpr Fixed heaviest(100000.0);
// A body's own world stays small: a body so large that cutting its faces to
// short triangles makes this many (a box of some 400 m) is refused.
constexpr std::uint64_t most_body_triangles = 4096;

std::string six(Fixed x) {
    return x.debug();
}
std::string two(Fixed x) {
    return common::fixed_decimals(x.to_f64(), 2);
}

// a + k in decimal, even past the largest 64-bit number.
std::string decimal_sum(std::uint64_t a, std::uint64_t k) {
    std::uint64_t sum = 0;
    if (!__builtin_add_overflow(a, k, &sum)) return std::to_string(sum);
    // 2^64 + sum, digit by digit.
    std::string digits = "18446744073709551616";
    std::string extra = std::to_string(sum);
    std::string out;
    int carry = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const int d = digits[digits.size() - 1 - i] - '0';
        const int e = i < extra.size() ? extra[extra.size() - 1 - i] - '0' : 0;
        const int s = d + e + carry;
        out.insert(out.begin(), static_cast<char>('0' + s % 10));
        carry = s / 10;
    }
    if (carry != 0) out.insert(out.begin(), '1');
    return out;
}

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// The piece's bodies in body order: by `body_index` when every body has one,
// in read order when none has.
common::Result<std::vector<const BodyNode*>> order_bodies(const PieceNode& piece) {
    std::vector<const BodyNode*> order;
    for (const BodyNode& b : piece.bodies) order.push_back(&b);
    const auto numbered =
        std::count_if(order.begin(), order.end(), [](const BodyNode* b) { return b->index; });
    if (numbered == 0) return order;
    if (static_cast<std::size_t>(numbered) != order.size()) {
        std::vector<std::string> bare;
        for (const BodyNode* b : order) {
            if (!b->index) bare.push_back(b->name);
        }
        return common::fail(fmt::format("piece '{}': some bodies carry `body_index` and these do not: {}",
                                        piece.name, joined(bare)));
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const BodyNode* a, const BodyNode* b) { return *a->index < *b->index; });
    const std::uint64_t first = *order.front()->index;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::uint64_t index = *order[k]->index;
        if (index - first != k) {
            return common::fail(fmt::format(
                "piece '{}': its bodies' numbers must run on with no gap or repeat, and '{}' is number {} "
                "where {} comes next",
                piece.name, order[k]->name, index, decimal_sum(first, k)));
        }
    }
    return order;
}

std::optional<std::string> shape_problem(const BodyNode& b) {
    const auto& d = b.dims;
    switch (b.shape) {
        case BodyShape::Box:
            if (d[0] < thinnest || d[1] < thinnest || d[2] < thinnest) {
                const Fixed two_x(2.0);
                return fmt::format("a box must be at least {} m on every side, not {}", six(thinnest * two_x),
                                   Vec3{d[0] * two_x, d[1] * two_x, d[2] * two_x}.debug());
            }
            return std::nullopt;
        case BodyShape::Cylinder:
            if (d[0] < thinnest || d[1] < thinnest) {
                return fmt::format("a cylinder needs a radius and a half length of at least {} m",
                                   six(thinnest));
            }
            if (b.sides < fewest_sides || b.sides > most_sides) {
                return fmt::format("a cylinder has {} to {} sides, not {}", fewest_sides, most_sides,
                                   b.sides);
            }
            return std::nullopt;
        case BodyShape::Sphere:
            if (d[0] < thinnest)
                return fmt::format("a sphere needs a radius of at least {} m", six(thinnest));
            return std::nullopt;
        case BodyShape::Bat:
            if (d[0] < thinnest || d[1] < thinnest || d[3] < thinnest) {
                return fmt::format(
                    "a bat needs end radii and a half height of at least {} m, not {}, {} and {}",
                    six(thinnest), six(d[0]), six(d[1]), six(d[3]));
            }
            if ((d[0] - d[1]).abs() >= d[2]) {
                return fmt::format(
                    "a bat's end circles must stand further apart than their radii differ, not {} m apart "
                    "for "
                    "radii {} and {}",
                    six(d[2]), six(d[0]), six(d[1]));
            }
            if (b.sides % 2 != 0 || b.sides < fewest_sides || b.sides > most_sides) {
                return fmt::format("a bat's ends have an even {} to {} sides, not {}", fewest_sides,
                                   most_sides, b.sides);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::string describe(const BodyNode& b) {
    const auto& d = b.dims;
    const Fixed x2(2.0);
    switch (b.shape) {
        case BodyShape::Box:
            return fmt::format("box {} x {} x {} m", two(d[0] * x2), two(d[1] * x2), two(d[2] * x2));
        case BodyShape::Cylinder:
            return fmt::format("cylinder {} m across, {} m long, {} sides", two(d[0] * x2), two(d[1] * x2),
                               b.sides);
        case BodyShape::Sphere:
            return fmt::format("sphere {} m across", two(d[0] * x2));
        case BodyShape::Bat:
            return fmt::format(
                "bat {} m across at its root, {} m at its tip, {} m between them, {} m tall, {} sides",
                two(d[0] * x2), two(d[1] * x2), two(d[2]), two(d[3] * x2), b.sides);
    }
    return {};
}

ShapePlanes planes_of(const BodyNode& b) {
    const auto& d = b.dims;
    switch (b.shape) {
        case BodyShape::Box:
            return box_planes(d[0], d[1], d[2]);
        case BodyShape::Cylinder:
            return cylinder_planes(d[0], d[1], b.sides);
        case BodyShape::Sphere:
            return sphere_planes(d[0]);
        case BodyShape::Bat:
            return bat_planes(d[0], d[1], d[2], d[3], b.sides);
    }
    common::panic("a body has a shape of no known kind");
}

// The fan of every face: (c0, c[i-1], c[i]) for i = 2 … k − 1.
std::vector<std::array<std::uint16_t, 3>> fan(const Polytope& p) {
    std::vector<std::array<std::uint16_t, 3>> out;
    for (const Face& f : p.faces) {
        for (std::size_t i = 2; i < f.corners.size(); ++i)
            out.push_back({f.corners[0], f.corners[i - 1], f.corners[i]});
    }
    return out;
}

common::Result<std::shared_ptr<const collision::CollisionWorld>> world_of(
    const BodyNode& b, const Polytope& p, const std::vector<std::array<std::uint16_t, 3>>& fans) {
    const track::SurfaceKind surface = info(b.material).surface;
    std::vector<track::SurfacedTriangle> triangles;
    triangles.reserve(fans.size());
    for (const auto& t : fans) triangles.push_back({p.verts[t[0]], p.verts[t[1]], p.verts[t[2]], surface});

    // Counted here with the build's own rules, so that a body whose every
    // face is too thin is reported rather than left to the build, which
    // needs something to collide with.
    std::uint64_t degenerate = 0;
    const auto cut =
        collision::subdivide(triangles, most_body_triangles, [&](const track::SurfacedTriangle& t) {
            if (!collision::make_triangle(t.a, t.b, t.c, t.surface)) ++degenerate;
        });
    if (!cut) return common::fail(fmt::format("body '{}': {}", b.name, cut.error().message));
    if (degenerate != 0) {
        return common::fail(
            fmt::format("body '{}': its {} has {} degenerate faces", b.name, describe(b), degenerate));
    }
    auto built = collision::CollisionWorld::build(std::move(triangles));
    if (!built) return common::fail(fmt::format("body '{}': {}", b.name, built.error().message));
    return std::make_shared<const collision::CollisionWorld>(std::move(built->world));
}

Vec3 inertia_of(const BodyNode& b) {
    const auto& d = b.dims;
    const Fixed m = b.mass;
    switch (b.shape) {
        case BodyShape::Box: {
            const Fixed third = m / Fixed(3.0);
            const Fixed xx = d[0] * d[0];
            const Fixed yy = d[1] * d[1];
            const Fixed zz = d[2] * d[2];
            return {(yy + zz) * third, (zz + xx) * third, (xx + yy) * third};
        }
        case BodyShape::Cylinder: {
            const Fixed r = d[0];
            const Fixed h = d[1];
            const Fixed across = ((h * Fixed(4.0)) * h + (r * r) * Fixed(3.0)) * m / Fixed(12.0);
            return {across, ((r * r) * Fixed(0.5)) * m, across};
        }
        case BodyShape::Sphere: {
            const Fixed i = ((m * d[0]) * d[0]) * Fixed(0.4);
            return {i, i, i};
        }
        case BodyShape::Bat: {
            const BatOutline o = bat_outline(b.sides, d[0], d[1], d[2]);
            const Fixed t = d[3];
            const Fixed base = ((m * t) * t) / Fixed(3.0);
            const Fixed k = m / o.area;
            const auto [sx, sz] = o.moments;
            return {base + k * sz, (sz + sx) * k, base + k * sx};
        }
    }
    common::panic("a body has a shape of no known kind");
}

common::Result<BodySpec> body_spec(const BodyNode& b, std::size_t piece) {
    if (const auto problem = shape_problem(b))
        return common::fail(fmt::format("body '{}': {}", b.name, *problem));
    if (b.mass > heaviest || b.mass < lightest) {
        return common::fail(fmt::format(
            "body '{}': a mass of {} kg is not one a body can have (0.1 to 100000)", b.name, six(b.mass)));
    }
    BodySpec spec;
    common::Result<Polytope> polytope = shape_polytope(planes_of(b));
    if (!polytope) {
        return common::fail(fmt::format("body '{}': its {} cannot be given faces: {}", b.name, describe(b),
                                        polytope.error().message));
    }
    spec.polytope = std::move(*polytope);
    auto world = world_of(b, spec.polytope, fan(spec.polytope));
    if (!world) return std::unexpected(world.error());
    spec.world = std::move(*world);
    spec.shape = b.shape;
    spec.sides = b.sides;
    spec.dims = b.dims;
    spec.name = std::make_shared<const std::string>(b.name);
    spec.piece = piece;
    spec.mass = b.mass;
    const Vec3 inertia = inertia_of(b);
    const Fixed one(1.0);
    spec.inv_inertia = {one / inertia.x, one / inertia.y, one / inertia.z};
    spec.inv_mass = one / b.mass;
    spec.position = b.placement.position;
    spec.orientation = b.placement.orientation.normalized();
    spec.material = b.material;
    return spec;
}

Float float_of(const BodySpec& body) {
    Float out;
    out.triangles = fan(body.polytope);
    out.scale = Fixed(1.0);
    if (body.shape == BodyShape::Sphere) {
        const Fixed r = body.dims[0];
        out.volume = ((r * Fixed(4.1887902047863905)) * r) * r;
        out.area = (Fixed(3.141592653589793) * r) * r;
    } else {
        const auto& v = body.polytope.verts;
        Fixed six_volume(0.0);
        Fixed twice_area(0.0);
        for (const auto& t : out.triangles) {
            const Vec3 a = v[t[0]];
            const Vec3 b = v[t[1]];
            const Vec3 c = v[t[2]];
            six_volume += a.dot(b.cross(c));
            twice_area += (b - a).cross(c - a).length();
        }
        out.volume = six_volume / Fixed(6.0);
        out.area = twice_area * Fixed(0.125);
    }
    if (!(out.volume > Fixed(0.0))) {
        common::panic(
            fmt::format("body '{}': its faces enclose no volume ({} m³)", *body.name, out.volume.display()));
    }
    return out;
}

}  // namespace

common::Result<Pieces> assemble(std::vector<PieceNode> nodes) {
    Pieces out;
    for (std::size_t p = 0; p < nodes.size(); ++p) {
        const PieceNode& node = nodes[p];
        if (node.bodies.empty())
            return common::fail(fmt::format("piece '{}' has no `phys_body_` node", node.name));
        auto order = order_bodies(node);
        if (!order) return std::unexpected(order.error());

        const std::size_t first_body = out.bodies.size();
        for (const BodyNode* b : *order) {
            auto spec = body_spec(*b, p);
            if (!spec) return std::unexpected(spec.error());
            out.bodies.push_back(std::move(*spec));
        }
        const std::size_t first_joint = out.joints.size();
        const std::span<const BodySpec> bodies(out.bodies.data() + first_body, order->size());
        auto joints = resolve_joints(node.joints, node.name, first_body, *order, bodies, out.joints);
        if (!joints) return std::unexpected(joints.error());

        PieceSpec piece;
        if (node.release) piece.release = Release{*node.release, node.delay};
        piece.name = std::make_shared<const std::string>(node.name);
        piece.kind = std::make_shared<const std::string>(node.kind);
        piece.bodies = {first_body, out.bodies.size()};
        piece.joints = {first_joint, out.joints.size()};
        out.pieces.push_back(std::move(piece));
    }
    nodes.clear();

    mark_jointed(out.bodies, out.joints);
    if (auto checked = final_checks(out.bodies, out.joints, out.pieces); !checked) {
        return std::unexpected(checked.error());
    }
    out.features.floats.reserve(out.bodies.size());
    for (const BodySpec& b : out.bodies) out.features.floats.push_back(float_of(b));
    return out;
}

}  // namespace game::sim::bodies::file
