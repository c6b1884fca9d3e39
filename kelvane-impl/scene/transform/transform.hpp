#pragma once
// A node's local transform: where the node sits, how it is turned and scaled
// relative to its parent. Besides position, rotation and scale it carries a
// pre-rotation and a post-rotation around the main rotation and separate
// offsets and pivots for rotation and scaling, which imported models set.
//
// The local matrix is cached: `matrix()` recomputes it only after a change,
// so reading the matrix of a clean transform does no arithmetic. Points are
// column vectors and the matrix is
//
//   T(position) · T(rotation_offset) · T(rotation_pivot) · R(pre_rotation) · R(local_rotation)
//     · P · T(−rotation_pivot) · T(scaling_offset) · T(scaling_pivot) · S(local_scale) · T(−scaling_pivot)
//
// where P is the stored inverse of the post-rotation (`post_rotation_matrix`).
//
// Every value is an inheritable property (kelvane-core/variable/): a prefab
// instance takes the values it did not change from its model. The setters
// compare first: a clean transform set to the value it has (a rotation equal
// to the current quaternion or to its negation) stays clean and its flags
// stay as they were. Reflection's `set_field` always sets, marks and dirties.
//
// Saved inside the node's base, region "Transform": "LocalScale",
// "LocalPosition", "LocalRotation", "PreRotation", "PostRotation",
// "RotationOffset", "RotationPivot", "ScalingOffset", "ScalingPivot".

#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::transform {

using kelvane_core::variable::InheritableVariable;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// The inverse of the rotation matrix of `rotation`; the identity (and the
// warning "Unable to inverse post rotation matrix! Fallback to identity
// matrix.") when that matrix cannot be inverted (a zero quaternion).
glm::mat3 build_post_rotation_matrix(const glm::quat& rotation);

class Transform {
public:
    Transform() = default;

    // The local matrix, recomputed when dirty.
    const glm::mat4& matrix() const;
    bool is_dirty() const { return dirty_; }

    const InheritableVariable<glm::vec3>& local_scale() const { return local_scale_; }
    const InheritableVariable<glm::vec3>& local_position() const { return local_position_; }
    const InheritableVariable<glm::quat>& local_rotation() const { return local_rotation_; }
    const InheritableVariable<glm::quat>& pre_rotation() const { return pre_rotation_; }
    const InheritableVariable<glm::quat>& post_rotation() const { return post_rotation_; }
    const InheritableVariable<glm::vec3>& rotation_offset() const { return rotation_offset_; }
    const InheritableVariable<glm::vec3>& rotation_pivot() const { return rotation_pivot_; }
    const InheritableVariable<glm::vec3>& scaling_offset() const { return scaling_offset_; }
    const InheritableVariable<glm::vec3>& scaling_pivot() const { return scaling_pivot_; }
    const glm::mat3& post_rotation_matrix() const { return post_rotation_matrix_; }

    // The setting rule of the header comment; each returns the transform for
    // chaining.
    Transform& set_local_position(glm::vec3 position);
    Transform& set_local_rotation(glm::quat rotation);
    Transform& set_local_scale(glm::vec3 scale);
    Transform& set_pre_rotation(glm::quat rotation);
    Transform& set_post_rotation(glm::quat rotation);

    // Marks the cached matrix stale (after a change through reflection).
    void invalidate() const { dirty_ = true; }
    void rebuild_post_rotation_matrix() {
        post_rotation_matrix_ = build_post_rotation_matrix(*post_rotation_);
    }
    // The cached matrix as it stands, stale or not (the debug text).
    const glm::mat4& matrix_unchecked_for_debug() const { return matrix_; }

    VisitResult visit(std::string_view name, Visitor& visitor);

    friend bool operator==(const Transform& a, const Transform& b);

    // Reflection's setters: always set, mark, dirty.
    glm::vec3 reflect_set_local_scale(glm::vec3 value);
    glm::vec3 reflect_set_local_position(glm::vec3 value);
    glm::quat reflect_set_local_rotation(glm::quat value);
    glm::quat reflect_set_pre_rotation(glm::quat value);
    glm::quat reflect_set_post_rotation(glm::quat value);
    glm::vec3 reflect_set_rotation_offset(glm::vec3 value);
    glm::vec3 reflect_set_rotation_pivot(glm::vec3 value);
    glm::vec3 reflect_set_scaling_offset(glm::vec3 value);
    glm::vec3 reflect_set_scaling_pivot(glm::vec3 value);

private:
    friend class TransformBuilder;

    mutable bool dirty_ = true;
    InheritableVariable<glm::vec3> local_scale_{glm::vec3(1.0f)};
    InheritableVariable<glm::vec3> local_position_{glm::vec3(0.0f)};
    InheritableVariable<glm::quat> local_rotation_{glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    InheritableVariable<glm::quat> pre_rotation_{glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    InheritableVariable<glm::quat> post_rotation_{glm::quat(1.0f, 0.0f, 0.0f, 0.0f)};
    InheritableVariable<glm::vec3> rotation_offset_{glm::vec3(0.0f)};
    InheritableVariable<glm::vec3> rotation_pivot_{glm::vec3(0.0f)};
    InheritableVariable<glm::vec3> scaling_offset_{glm::vec3(0.0f)};
    InheritableVariable<glm::vec3> scaling_pivot_{glm::vec3(0.0f)};
    mutable glm::mat4 matrix_{1.0f};
    glm::mat3 post_rotation_matrix_{1.0f};

public:
    friend KELVANE_REFLECT(
        Transform, "kelvane_impl::scene::transform::Transform", "kelvane-impl",
        KELVANE_FIELD_AS(local_scale_, "local_scale", step(0.1), setter<&Transform::reflect_set_local_scale>),
        KELVANE_FIELD_AS(local_position_, "local_position", step(0.1),
                         setter<&Transform::reflect_set_local_position>),
        KELVANE_FIELD_AS(local_rotation_, "local_rotation", step(1.0),
                         setter<&Transform::reflect_set_local_rotation>),
        KELVANE_FIELD_AS(pre_rotation_, "pre_rotation", doc(" Rotation applied before the local rotation."),
                         step(1.0), setter<&Transform::reflect_set_pre_rotation>),
        KELVANE_FIELD_AS(post_rotation_, "post_rotation", doc(" Rotation applied after the local rotation."),
                         step(1.0), setter<&Transform::reflect_set_post_rotation>),
        KELVANE_FIELD_AS(rotation_offset_, "rotation_offset", step(0.1),
                         setter<&Transform::reflect_set_rotation_offset>),
        KELVANE_FIELD_AS(rotation_pivot_, "rotation_pivot", step(0.1),
                         setter<&Transform::reflect_set_rotation_pivot>),
        KELVANE_FIELD_AS(scaling_offset_, "scaling_offset", step(0.1),
                         setter<&Transform::reflect_set_scaling_offset>),
        KELVANE_FIELD_AS(scaling_pivot_, "scaling_pivot", step(0.1),
                         setter<&Transform::reflect_set_scaling_pivot>))
};

// "Transform { dirty: true, local_scale: ..., ..., post_rotation_matrix: ... }"
std::string debug_text(const Transform& transform);

class TransformBuilder {
public:
    TransformBuilder& with_local_position(glm::vec3 value);
    TransformBuilder& with_local_rotation(glm::quat value);
    TransformBuilder& with_local_scale(glm::vec3 value);
    TransformBuilder& with_pre_rotation(glm::quat value);
    TransformBuilder& with_post_rotation(glm::quat value);
    TransformBuilder& with_rotation_offset(glm::vec3 value);
    TransformBuilder& with_rotation_pivot(glm::vec3 value);
    TransformBuilder& with_scaling_offset(glm::vec3 value);
    TransformBuilder& with_scaling_pivot(glm::vec3 value);

    // Every value marked modified, the post-rotation matrix built, the cached
    // matrix the identity and dirty.
    Transform build() const;

private:
    glm::vec3 local_scale_{1.0f};
    glm::vec3 local_position_{0.0f};
    glm::quat local_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat pre_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat post_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 rotation_offset_{0.0f};
    glm::vec3 rotation_pivot_{0.0f};
    glm::vec3 scaling_offset_{0.0f};
    glm::vec3 scaling_pivot_{0.0f};
};

}  // namespace kelvane_impl::scene::transform
