#include "kelvane-animation/container/container.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "kelvane-core/visitor/containers.hpp"

namespace kelvane_animation::container {

namespace kv = kelvane_core::visitor;

namespace {

constexpr std::array<std::string_view, track_value_kind_count> kind_names{
    "Real", "Vector2", "Vector3", "Vector4", "UnitQuaternionEuler", "UnitQuaternion"};

// The rotation of `angle` radians about a unit axis, as a half-angle quaternion.
glm::quat axis_rotation(float angle, const glm::vec3& axis) {
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return glm::quat(std::cos(half), axis.x * s, axis.y * s, axis.z * s);
}

}  // namespace

std::string_view name_of(TrackValueKind kind) {
    const auto index = static_cast<std::uint32_t>(kind);
    return index < track_value_kind_count ? kind_names[index] : std::string_view("?");
}

std::size_t curves_needed(TrackValueKind kind) {
    switch (kind) {
        case TrackValueKind::Real:
            return 1;
        case TrackValueKind::Vector2:
            return 2;
        case TrackValueKind::Vector3:
        case TrackValueKind::UnitQuaternionEuler:
            return 3;
        case TrackValueKind::Vector4:
        case TrackValueKind::UnitQuaternion:
            return 4;
    }
    return 4;
}

VisitResult visit_track_value_kind(TrackValueKind& kind, std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(kind);
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) return {};
    if (id >= track_value_kind_count) {
        return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `TrackValueKind`: `{}`", id)));
    }
    kind = static_cast<TrackValueKind>(id);
    return {};
}

std::optional<value::TrackValue> TrackDataContainer::fetch(float time) const {
    if (curves.size() < curves_needed(kind)) return std::nullopt;
    const auto at = [&](std::size_t i) { return curves[i].value_at(time); };
    switch (kind) {
        case TrackValueKind::Real:
            return value::TrackValue(at(0));
        case TrackValueKind::Vector2:
            return value::TrackValue(glm::vec2(at(0), at(1)));
        case TrackValueKind::Vector3:
            return value::TrackValue(glm::vec3(at(0), at(1), at(2)));
        case TrackValueKind::Vector4:
            return value::TrackValue(glm::vec4(at(0), at(1), at(2), at(3)));
        case TrackValueKind::UnitQuaternionEuler: {
            const glm::quat qx = axis_rotation(at(0), glm::vec3(1.0f, 0.0f, 0.0f));
            const glm::quat qy = axis_rotation(at(1), glm::vec3(0.0f, 1.0f, 0.0f));
            const glm::quat qz = axis_rotation(at(2), glm::vec3(0.0f, 0.0f, 1.0f));
            return value::TrackValue(qz * qy * qx);
        }
        case TrackValueKind::UnitQuaternion: {
            // No test of the length: four zero curves give a not-a-number
            // rotation, as the data asked for.
            const glm::quat q(at(3), at(0), at(1), at(2));
            const float length = std::sqrt(glm::dot(q, q));
            return value::TrackValue(glm::quat(q.w / length, q.x / length, q.y / length, q.z / length));
        }
    }
    return std::nullopt;
}

VisitResult TrackDataContainer::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = kv::visit(curves, "Curves", visitor); !r) return r;
    return visit_track_value_kind(kind, "Kind", visitor);
}

std::string debug_text(const TrackDataContainer& container) {
    std::string curves;
    for (const auto& curve : container.curves) {
        if (!curves.empty()) curves += ", ";
        curves += kelvane_math::curve::debug_text(curve);
    }
    return fmt::format("TrackDataContainer {{ curves: [{}], kind: {} }}", curves, name_of(container.kind));
}

}  // namespace kelvane_animation::container
