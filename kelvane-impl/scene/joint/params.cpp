#include "kelvane-impl/scene/joint/params.hpp"

#include <fmt/format.h>

#include "kelvane-core/visitor/values.hpp"

namespace kelvane_impl::scene::joint {

namespace kv = kelvane_core::visitor;

namespace {

struct VisitKind {
    kv::Visitor& visitor;
    kv::VisitResult operator()(BallJoint& j) const {
        auto region = visitor.enter_region("0");
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(j.x_limits_enabled, "XLimitsEnabled", visitor); !r) return r;
        if (auto r = kv::visit(j.x_limits_angles, "XLimitsAngles", visitor); !r) return r;
        if (auto r = kv::visit(j.y_limits_enabled, "YLimitsEnabled", visitor); !r) return r;
        if (auto r = kv::visit(j.y_limits_angles, "YLimitsAngles", visitor); !r) return r;
        if (auto r = kv::visit(j.z_limits_enabled, "ZLimitsEnabled", visitor); !r) return r;
        return kv::visit(j.z_limits_angles, "ZLimitsAngles", visitor);
    }
    kv::VisitResult operator()(FixedJoint&) const { return {}; }
    kv::VisitResult operator()(PrismaticJoint& j) const { return limits(j.limits_enabled, j.limits); }
    kv::VisitResult operator()(RevoluteJoint& j) const { return limits(j.limits_enabled, j.limits); }
    kv::VisitResult limits(bool& enabled, AngleRange& range) const {
        auto region = visitor.enter_region("0");
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(enabled, "LimitsEnabled", visitor); !r) return r;
        return kv::visit(range, "Limits", visitor);
    }
};

JointParams default_of(std::uint32_t id) {
    switch (id) {
        case 1:
            return FixedJoint{};
        case 2:
            return PrismaticJoint{};
        case 3:
            return RevoluteJoint{};
        default:
            return BallJoint{};
    }
}

}  // namespace

kv::VisitResult visit_joint_params(JointParams& params, std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(params.index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        if (id >= joint_params_kind_count) {
            return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `JointParams`: `{}`", id)));
        }
        params = default_of(id);
    }
    return std::visit(VisitKind{visitor}, static_cast<JointParams::variant&>(params));
}

kv::VisitResult JointMotorParams::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(target_vel, "TargetVel", visitor); !r) return r;
    if (auto r = kv::visit(target_pos, "TargetPos", visitor); !r) return r;
    if (auto r = kv::visit(stiffness, "Stiffness", visitor); !r) return r;
    if (auto r = kv::visit(damping, "Damping", visitor); !r) return r;
    return kv::visit(max_force, "MaxForce", visitor);
}

kv::VisitResult LocalFrame::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(position, "Position", visitor); !r) return r;
    return kv::visit(rotation, "Rotation", visitor);
}

kv::VisitResult JointLocalFrames::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = body1.visit("Body1", visitor); !r) return r;
    return body2.visit("Body2", visitor);
}

}  // namespace kelvane_impl::scene::joint
