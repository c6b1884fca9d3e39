#pragma once
// A small world of loose bodies built in code for the solver's tests: a
// square floor of two triangles, bodies and joints added one by one, and a
// substep driven the way the car step drives it when the car touches none of
// the bodies.

#include <algorithm>
#include <memory>
#include <vector>

#include "game/sim/bodies/dynamics.hpp"
#include "game/sim/bodies/shapes.hpp"
#include "game/sim/bodies/substep.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/num/sym3.hpp"

namespace game::sim::bodies::testing {

inline Vec3 v(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

struct BodyScene {
    Pieces pieces;
    collision::CollisionWorld floor;
    car::CarParams params = car::CarParams::gt_v10();
    Solver solver;

    BodyScene() {
        // 20 m square at y = 0; the shared diagonal is smooth.
        std::vector<collision::Triangle> tris;
        const Vec3 a = v(-10, 0, -10), b = v(-10, 0, 10), c = v(10, 0, 10), d = v(10, 0, -10);
        tris.push_back(*collision::make_triangle(a, b, c, track::SurfaceKind{}));
        tris.push_back(*collision::make_triangle(a, c, d, track::SurfaceKind{}));
        tris[0].sharp[2] = false;
        tris[1].sharp[0] = false;
        floor = collision::CollisionWorld::hierarchy(std::move(tris));
    }

    Dynamics dynamics() { return {pieces, &floor, {}, {}, params, solver}; }

    // A box of half extents (a, b, c) and mass m at rest at p; returns its slot.
    std::uint32_t add_box(Vec3 half, Fixed mass, Vec3 p, Quat q = Quat::identity()) {
        BodySpec spec;
        spec.polytope = box_polytope(half.x, half.y, half.z);
        spec.shape = BodyShape::Box;
        spec.mass = mass;
        spec.inv_mass = Fixed(1.0) / mass;
        const Fixed third = mass / Fixed(3.0);
        const auto sq = [](Fixed x) { return x * x; };
        spec.inv_inertia = {Fixed(1.0) / (third * (sq(half.y) + sq(half.z))),
                            Fixed(1.0) / (third * (sq(half.x) + sq(half.z))),
                            Fixed(1.0) / (third * (sq(half.x) + sq(half.y)))};
        spec.position = p;
        spec.orientation = q;
        spec.material = Material::Wood;
        return add(std::move(spec));
    }

    std::uint32_t add_ball(Fixed radius, Fixed mass, Vec3 p) {
        BodySpec spec;
        spec.polytope = sphere_polytope(radius);
        spec.shape = BodyShape::Sphere;
        spec.mass = mass;
        spec.inv_mass = Fixed(1.0) / mass;
        const Fixed i = Fixed(1.0) / ((Fixed(0.4) * mass) * (radius * radius));
        spec.inv_inertia = {i, i, i};
        spec.position = p;
        spec.orientation = Quat::identity();
        spec.material = Material::Rubber;
        return add(std::move(spec));
    }

    // A joint of body slot `a` to `b` (none: to the world), both frames given
    // in their own bodies' axes (the world's for none).
    void add_joint(std::uint32_t a, std::optional<std::uint32_t> b, JointSpecKind kind, JointFrame first,
                   JointFrame second, Fixed length = Fixed(0.0)) {
        JointSpec spec;
        spec.a = solver.slots[a].body;
        if (b) spec.b = solver.slots[*b].body;
        spec.kind = std::move(kind);
        spec.first = first;
        spec.second = second;
        pieces.joints.push_back(std::move(spec));
        ActiveJoint joint;
        joint.joint = pieces.joints.size() - 1;
        joint.slot = a;
        joint.other = b;
        joint.length = length;
        joint.row_count = std::holds_alternative<RopeSpec>(pieces.joints.back().kind) ? 1 : 10;
        solver.joints.push_back(joint);
    }

    // Every body's shape placed where it is, as each substep starts.
    void place_all() {
        for (std::size_t j = 0; j < solver.slots.size(); ++j) {
            const BodySpec& spec = pieces.bodies[solver.slots[j].body];
            solver.slots[j].placed.place(spec.polytope, solver.bodies[j].position,
                                         solver.bodies[j].orientation);
        }
    }

    // One substep of the bodies alone, in the order the car step calls them.
    void substep() {
        Dynamics d = dynamics();
        const Fixed push = params.body_solver.contact_max_push;
        begin_substep(d, {});
        body_iterations(d, true, [] {});
        solve_own_contacts(solver, true, push);
        integrate(d);
        body_iterations(d, false, [] {});
        solve_own_contacts(solver, false, push);
        end_substep(d);
    }

private:
    std::uint32_t add(BodySpec spec) {
        const auto slot = static_cast<std::uint32_t>(solver.slots.size());
        solver::Body body;
        body.orientation = spec.orientation;
        body.position = spec.position;
        body.inv_mass = spec.inv_mass;
        body.inv_inertia_local = spec.inv_inertia;
        body.inv_inertia = Sym3::rotated_diagonal(spec.orientation, spec.inv_inertia);
        Slot s;
        s.body = pieces.bodies.size();
        s.reach = spec.polytope.radius;
        s.triangles = {0, 1};
        for (std::uint32_t other = 0; other < slot; ++other) solver.pairs.emplace_back(other, slot);
        std::sort(solver.pairs.begin(), solver.pairs.end());
        pieces.bodies.push_back(std::move(spec));
        pieces.features.floats.resize(pieces.bodies.size());
        solver.slots.push_back(std::move(s));
        solver.bodies.push_back(body);
        solver.slot_of.push_back(slot);
        solver.active_count = static_cast<std::uint32_t>(solver.slots.size());
        return slot;
    }
};

}  // namespace game::sim::bodies::testing
