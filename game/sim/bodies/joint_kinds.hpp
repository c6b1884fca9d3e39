#pragma once
// What each kind of joint carries, as a map describes it and as the solver
// keeps it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies {

struct Limits {
    Fixed least;  // rad for a hinge, m for a slider
    Fixed greatest;

    friend bool operator==(const Limits&, const Limits&) = default;
};

struct Spring {
    Fixed stiffness;
    Fixed rest;  // rad for a hinge, m for a slider
    Fixed damping;

    friend bool operator==(const Spring&, const Spring&) = default;
};

struct Motor {
    Fixed speed;  // rad/s
    Fixed torque;

    friend bool operator==(const Motor&, const Motor&) = default;
};

struct HingeSpec {
    std::optional<Limits> limits;
    std::optional<Spring> spring;
    std::optional<Motor> motor;
    Fixed damping;

    friend bool operator==(const HingeSpec&, const HingeSpec&) = default;
};

struct SliderSpec {
    std::optional<Limits> limits;
    std::optional<Spring> spring;
    Fixed damping;

    friend bool operator==(const SliderSpec&, const SliderSpec&) = default;
};

struct FixedJoint {
    friend bool operator==(const FixedJoint&, const FixedJoint&) = default;
};

enum class RopeLook : std::uint8_t { Rope, Chain };

// "rope" or "chain", exactly.
std::optional<RopeLook> rope_look_named(std::string_view word);

struct Winch {
    Fixed speed;
    Fixed shortest;
    Fixed longest;
    Fixed force;

    friend bool operator==(const Winch&, const Winch&) = default;
};

// The drawn links of a rope.
struct RopeLinks {
    std::uint32_t count = 0;
    RopeLook look = RopeLook::Rope;
    Fixed mass;
    Fixed drag;
    Fixed thickness;

    friend bool operator==(const RopeLinks&, const RopeLinks&) = default;
};

// A rope as the map describes it: its far end is a world point, and its
// length may be left to the distance between its ends.
struct RopeNode {
    std::optional<Fixed> length;
    std::optional<Winch> winch;
    std::optional<RopeLinks> links;
    Vec3 end;
    Fixed stiffness;
    Fixed damping;

    friend bool operator==(const RopeNode&, const RopeNode&) = default;
};

// A rope as the solver keeps it: its far end has become the second frame's
// anchor and its length is known.
struct RopeSpec {
    Fixed length;
    std::optional<Winch> winch;
    std::optional<RopeLinks> links;
    Fixed stiffness;
    Fixed damping;

    friend bool operator==(const RopeSpec&, const RopeSpec&) = default;
};

// The kinds in this order; the variants below keep it.
enum class JointKind : std::uint8_t { Rope, Hinge, Fixed, Slider };

using JointNodeKind = std::variant<RopeNode, HingeSpec, FixedJoint, SliderSpec>;
using JointSpecKind = std::variant<RopeSpec, HingeSpec, FixedJoint, SliderSpec>;

template <class Kind>
JointKind kind_of(const Kind& kind) {
    return static_cast<JointKind>(kind.index());
}

}  // namespace game::sim::bodies
