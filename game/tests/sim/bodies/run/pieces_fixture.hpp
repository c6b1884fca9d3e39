#pragma once
// Loose pieces described in code for the run-state tests: boxes and balls,
// ropes and hinges, gathered into pieces of a `Pieces` description.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/shapes.hpp"

namespace game::sim::bodies::testing {

inline Vec3 at(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

inline BodySpec box_body(Vec3 half, double mass, Vec3 position) {
    BodySpec spec;
    spec.polytope = box_polytope(half.x, half.y, half.z);
    spec.shape = BodyShape::Box;
    spec.dims = {half.x, half.y, half.z, Fixed(0.0)};
    spec.name = std::make_shared<const std::string>("box");
    spec.mass = Fixed(mass);
    spec.inv_mass = Fixed(1.0) / Fixed(mass);
    const Fixed third = Fixed(mass) / Fixed(3.0);
    const auto sq = [](Fixed x) { return x * x; };
    spec.inv_inertia = {Fixed(1.0) / (third * (sq(half.y) + sq(half.z))),
                        Fixed(1.0) / (third * (sq(half.x) + sq(half.z))),
                        Fixed(1.0) / (third * (sq(half.x) + sq(half.y)))};
    spec.position = position;
    spec.orientation = Quat::identity();
    spec.material = Material::Wood;
    return spec;
}

inline BodySpec cube(double half, Vec3 position) {
    return box_body(at(half, half, half), 10.0, position);
}

// A rope from body `a`'s origin to a world point or to body `b`'s origin.
inline JointSpec rope_joint(std::size_t a, std::optional<std::size_t> b, Vec3 world_end, double length,
                            std::optional<Winch> winch = std::nullopt, std::uint32_t links = 0) {
    JointSpec joint;
    joint.name = std::make_shared<const std::string>("rope");
    joint.a = a;
    joint.b = b;
    RopeSpec rope;
    rope.length = Fixed(length);
    rope.winch = winch;
    if (links > 0) rope.links = RopeLinks{links, RopeLook::Rope, Fixed(0.5), Fixed(0.1), Fixed(0.02)};
    joint.kind = rope;
    joint.first = {Vec3{}, at(1, 0, 0), at(0, 0, 1)};
    joint.second = {b ? Vec3{} : world_end, at(1, 0, 0), at(0, 0, 1)};
    return joint;
}

inline JointSpec hinge_to_world(std::size_t a, Vec3 pivot) {
    JointSpec joint;
    joint.name = std::make_shared<const std::string>("hinge");
    joint.a = a;
    joint.kind = HingeSpec{};
    joint.first = {Vec3{}, at(0, 0, 1), at(1, 0, 0)};
    joint.second = {pivot, at(0, 0, 1), at(1, 0, 0)};
    return joint;
}

// Adds a piece of the given bodies and joints (the joints' body indices are
// the track's); gives its index.
inline std::size_t add_piece(Pieces& pieces, std::vector<BodySpec> bodies, std::vector<JointSpec> joints = {},
                             std::optional<Release> release = std::nullopt, bool held = false) {
    PieceSpec piece;
    piece.name = std::make_shared<const std::string>("piece");
    piece.kind = std::make_shared<const std::string>("props");
    piece.bodies = {pieces.bodies.size(), pieces.bodies.size() + bodies.size()};
    piece.joints = {pieces.joints.size(), pieces.joints.size() + joints.size()};
    piece.release = release;
    piece.held = held;
    for (BodySpec& b : bodies) {
        b.piece = pieces.pieces.size();
        pieces.bodies.push_back(std::move(b));
    }
    for (JointSpec& j : joints) {
        pieces.bodies.at(j.a).jointed = true;
        if (j.b) pieces.bodies.at(*j.b).jointed = true;
        pieces.joints.push_back(std::move(j));
    }
    pieces.features.floats.resize(pieces.bodies.size());
    pieces.pieces.push_back(std::move(piece));
    return pieces.pieces.size() - 1;
}

}  // namespace game::sim::bodies::testing
