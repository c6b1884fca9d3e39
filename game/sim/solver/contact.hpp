#pragma once
// One contact point between a body A and either the world or another body:
// a normal row, two friction rows, an optional spring, a bounce and a
// tyre-like slip model. Built by the collision code with its geometry and
// parameters, prepared once per substep, solved for the owner's iterations,
// optionally bounced, then dropped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/softness.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::solver {

struct Restitution {
    Fixed coefficient;  // bounce share
    Fixed threshold;    // m/s: approach speed above which it bounces
    Fixed target;       // m/s: set by prepare

    friend constexpr bool operator==(const Restitution&, const Restitution&) = default;
};

struct Contact {
    // The other side: none for the world, else an index into the bodies list.
    std::optional<std::uint64_t> other;
    Vec3 anchor_b;  // contact point on the other body, in its frame
    Vec3 origin_b;  // world point of the other side when the contact was made
    Vec3 arm_b;     // set by prepare
    std::optional<Restitution> restitution;
    Vec3 normal;            // unit, from the other side towards A
    Vec3 surface_velocity;  // velocity of the world surface (belts, movers)
    std::array<Vec3, 2> tangents{};
    std::array<Fixed, 2> friction{};  // 0 switches a direction off
    // A's contact point in A's frame, or, with world_arm, already A's world
    // lever arm.
    Vec3 anchor_a;
    Vec3 origin_a;      // world point of A when the contact was made
    Fixed separation0;  // negative when penetrating
    Fixed stiffness;    // above 0 makes the contact a spring
    Fixed damping;
    std::array<Fixed, 2> slip_stiffness{};  // above 0 makes that direction soft
    Fixed reference_speed;                  // m/s: slip is measured against it
    std::array<Fixed, 2> slip_target{};     // m/s: driven belt or wheel
    std::array<Fixed, 2> slide_start{};     // slip at which sliding begins
    Fixed sliding_grip;                     // share of friction left when fully sliding
    Fixed slide_full;                       // normalised slip at which sliding is full
    // Caps of the friction budget and of the accumulated normal impulse; a
    // fresh contact is uncapped (2^31).
    Fixed max_friction{2147483648.0};
    Fixed max_impulse{2147483648.0};
    std::array<Fixed, 3> impulse{};  // normal, then along t1 and t2
    Vec3 arm_a;                      // set by prepare
    Fixed separation;                // set by prepare
    std::array<Fixed, 3> k{};        // inverse effective masses, set by prepare
    std::array<Fixed, 3> mass{};
    Softness soft = Softness::rigid();
    // Bits 24 to 31: 0 for a static triangle, i + 1 for entry i of the car
    // step's movers and nearby bodies; bits 0 to 23: the triangle (0 for a sphere).
    std::uint32_t feature = 0;
    // The first friction direction acts on A's centre only, and friction is
    // clamped per direction instead of elliptically.
    bool linear_first_tangent = false;
    bool world_arm = false;
    track::SurfaceKind surface{};

    // Lever arms, separation, effective masses and softness; warm starts both
    // sides with the stored impulses and sets the bounce target. `soft` is
    // the caller's softness for a contact without a spring of its own.
    void prepare(Body& a, std::span<Body> bodies, Softness soft);

    // One iteration over the normal row and the two friction rows.
    void solve(Body& a, std::span<Body> bodies, bool use_bias, Fixed max_bias_velocity);

    // The restitution pass towards the given normal speed.
    void bounce(Body& a, std::span<Body> bodies, Fixed target);

    // The share of the friction budget left at a relative velocity.
    Fixed slide_share(Vec3 relative_velocity) const;

    friend constexpr bool operator==(const Contact&, const Contact&) = default;
};

}  // namespace game::sim::solver
