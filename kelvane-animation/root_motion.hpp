#pragma once
// Root motion: the motion of one root node that an animation takes out of
// the pose and hands to its owner as per-update deltas (a character walks by
// its controller, not by its animation), and the settings that switch it on.
// `RootMotion` is run-time state, neither stored nor reflected.

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_animation {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

struct RootMotion {
    glm::vec3 delta_position{0.0f};                         // since the previous advance
    glm::quat delta_rotation = glm::identity<glm::quat>();  // since the previous advance
    glm::vec3 prev_position{0.0f};                          // what the next delta is measured from
    // What was left of a loop cycle past the last sample, added once to the next delta.
    std::optional<glm::vec3> position_offset_remainder;
    glm::quat prev_rotation = glm::identity<glm::quat>();
    std::optional<glm::quat> rotation_remainder;

    // Mixes the other's two deltas in (the weight is the other's share); the
    // previous values and remainders stay.
    void blend_with(const RootMotion& other, float weight);

    // Field by field; a rotation equals its negation (the same turn), and a
    // not-a-number never equals.
    friend bool operator==(const RootMotion& a, const RootMotion& b);
};

std::string debug_text(const RootMotion& motion);

inline constexpr std::string_view root_motion_settings_prefix = "kelvane_animation::RootMotionSettings<";

// Switches root motion on for one node; each flag keeps that part of the
// motion in the node instead of extracting it.
template <class H>
struct RootMotionSettings {
    H node{};
    bool ignore_x_movement = false;
    bool ignore_y_movement = false;
    bool ignore_z_movement = false;
    bool ignore_rotations = false;

    // "Node", "IgnoreXMovement", "IgnoreYMovement", "IgnoreZMovement", "IgnoreRotations".
    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        namespace kv = kelvane_core::visitor;
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(node, "Node", visitor); !r) return r;
        if (auto r = kv::visit(ignore_x_movement, "IgnoreXMovement", visitor); !r) return r;
        if (auto r = kv::visit(ignore_y_movement, "IgnoreYMovement", visitor); !r) return r;
        if (auto r = kv::visit(ignore_z_movement, "IgnoreZMovement", visitor); !r) return r;
        return kv::visit(ignore_rotations, "IgnoreRotations", visitor);
    }
    friend bool operator==(const RootMotionSettings&, const RootMotionSettings&) = default;

    friend KELVANE_REFLECT(
        RootMotionSettings,
        (kelvane_core::reflect::joined<root_motion_settings_prefix,
                                       kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(
            " Root motion settings. It allows you to set a node (root) from which the motion will be taken "
            "as well as filter out some unnecessary parts of the motion (i.e. do not extract motion on Y "
            "axis)."),
        KELVANE_FIELD(node, doc(" A handle to a node which movement will be extracted and put in root motion "
                                "field of an animation to which these settings were set to.")),
        KELVANE_FIELD(ignore_x_movement, doc(" Keeps X part of the translational part of the motion.")),
        KELVANE_FIELD(ignore_y_movement, doc(" Keeps Y part of the translational part of the motion.")),
        KELVANE_FIELD(ignore_z_movement, doc(" Keeps Z part of the translational part of the motion.")),
        KELVANE_FIELD(ignore_rotations, doc(" Keeps rotational part of the motion.")))
};

template <class H>
std::string debug_text(const RootMotionSettings<H>& settings) {
    return fmt::format(
        "RootMotionSettings {{ node: {}, ignore_x_movement: {}, ignore_y_movement: {}, ignore_z_movement: "
        "{}, "
        "ignore_rotations: {} }}",
        settings.node.debug(), settings.ignore_x_movement, settings.ignore_y_movement,
        settings.ignore_z_movement, settings.ignore_rotations);
}

}  // namespace kelvane_animation
