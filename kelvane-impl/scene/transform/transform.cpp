#include "kelvane-impl/scene/transform/transform.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::scene::transform {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

// Exact equality per component: a NaN never equals, so it is always stored.
bool same_vector(const glm::vec3& a, const glm::vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool same_quaternion(const glm::quat& a, const glm::quat& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// q and −q turn points alike.
bool same_rotation(const glm::quat& a, const glm::quat& b) {
    return same_quaternion(a, b) || same_quaternion(a, -b);
}

template <class T, class Same>
void set_compared(InheritableVariable<T>& variable, T value, bool& dirty, Same same) {
    if (!dirty && same(*variable, value)) return;
    variable.set_value_and_mark(value);
    dirty = true;
}

template <class T>
T set_always(InheritableVariable<T>& variable, T value, bool& dirty) {
    dirty = true;
    return variable.set_value_and_mark(value);
}

glm::mat4 translation(const glm::vec3& v) {
    return glm::translate(glm::mat4(1.0f), v);
}

// The rotation matrix in its homogeneous form (the diagonal w² + x² − y² − z²
// and so on): equal to the usual one for a unit quaternion, and all zeros
// for a zero quaternion, whose matrix then cannot be inverted.
glm::mat3 homogeneous_rotation_matrix(const glm::quat& q) {
    const float ww = q.w * q.w, xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    glm::mat3 m;
    m[0] = glm::vec3(ww + xx - yy - zz, 2.0f * (xy + wz), 2.0f * (xz - wy));
    m[1] = glm::vec3(2.0f * (xy - wz), ww - xx + yy - zz, 2.0f * (yz + wx));
    m[2] = glm::vec3(2.0f * (xz + wy), 2.0f * (yz - wx), ww - xx - yy + zz);
    return m;
}

}  // namespace

glm::mat3 build_post_rotation_matrix(const glm::quat& rotation) {
    const glm::mat3 rotation_matrix = homogeneous_rotation_matrix(rotation);
    const float determinant = glm::determinant(rotation_matrix);
    if (determinant == 0.0f) {
        Log::writeln(MessageKind::Warning,
                     "Unable to inverse post rotation matrix! Fallback to identity matrix.");
        return glm::mat3(1.0f);
    }
    return glm::inverse(rotation_matrix);
}

const glm::mat4& Transform::matrix() const {
    if (!dirty_) return matrix_;
    const glm::vec3& rotation_pivot = *rotation_pivot_;
    const glm::vec3& scaling_pivot = *scaling_pivot_;
    const glm::mat4 rotation =
        glm::mat4_cast(*pre_rotation_) * glm::mat4_cast(*local_rotation_) * glm::mat4(post_rotation_matrix_);
    const glm::mat4 pivoted_rotation = translation(*rotation_offset_) * translation(rotation_pivot) *
                                       rotation * translation(-rotation_pivot);
    const glm::mat4 pivoted_scale = translation(*scaling_offset_) * translation(scaling_pivot) *
                                    glm::scale(glm::mat4(1.0f), *local_scale_) * translation(-scaling_pivot);
    matrix_ = translation(*local_position_) * pivoted_rotation * pivoted_scale;
    dirty_ = false;
    return matrix_;
}

Transform& Transform::set_local_position(glm::vec3 position) {
    set_compared(local_position_, position, dirty_, same_vector);
    return *this;
}

Transform& Transform::set_local_rotation(glm::quat rotation) {
    set_compared(local_rotation_, rotation, dirty_, same_rotation);
    return *this;
}

Transform& Transform::set_local_scale(glm::vec3 scale) {
    set_compared(local_scale_, scale, dirty_, same_vector);
    return *this;
}

Transform& Transform::set_pre_rotation(glm::quat rotation) {
    set_compared(pre_rotation_, rotation, dirty_, same_rotation);
    return *this;
}

Transform& Transform::set_post_rotation(glm::quat rotation) {
    const bool was_dirty = dirty_;
    set_compared(post_rotation_, rotation, dirty_, same_rotation);
    if (was_dirty || dirty_) rebuild_post_rotation_matrix();
    return *this;
}

glm::vec3 Transform::reflect_set_local_scale(glm::vec3 value) {
    return set_always(local_scale_, value, dirty_);
}
glm::vec3 Transform::reflect_set_local_position(glm::vec3 value) {
    return set_always(local_position_, value, dirty_);
}
glm::quat Transform::reflect_set_local_rotation(glm::quat value) {
    return set_always(local_rotation_, value, dirty_);
}
glm::quat Transform::reflect_set_pre_rotation(glm::quat value) {
    return set_always(pre_rotation_, value, dirty_);
}
glm::quat Transform::reflect_set_post_rotation(glm::quat value) {
    const glm::quat previous = set_always(post_rotation_, value, dirty_);
    rebuild_post_rotation_matrix();
    return previous;
}
glm::vec3 Transform::reflect_set_rotation_offset(glm::vec3 value) {
    return set_always(rotation_offset_, value, dirty_);
}
glm::vec3 Transform::reflect_set_rotation_pivot(glm::vec3 value) {
    return set_always(rotation_pivot_, value, dirty_);
}
glm::vec3 Transform::reflect_set_scaling_offset(glm::vec3 value) {
    return set_always(scaling_offset_, value, dirty_);
}
glm::vec3 Transform::reflect_set_scaling_pivot(glm::vec3 value) {
    return set_always(scaling_pivot_, value, dirty_);
}

VisitResult Transform::visit(std::string_view name, Visitor& visitor) {
    VisitResult result;
    {
        auto region = visitor.enter_region(name);
        if (!region) return kv::fail(std::move(region.error()));
        result = kv::visit(local_scale_, "LocalScale", visitor);
        if (result) result = kv::visit(local_position_, "LocalPosition", visitor);
        if (result) result = kv::visit(local_rotation_, "LocalRotation", visitor);
        if (result) result = kv::visit(pre_rotation_, "PreRotation", visitor);
        if (result) result = kv::visit(post_rotation_, "PostRotation", visitor);
        if (result) result = kv::visit(rotation_offset_, "RotationOffset", visitor);
        if (result) result = kv::visit(rotation_pivot_, "RotationPivot", visitor);
        if (result) result = kv::visit(scaling_offset_, "ScalingOffset", visitor);
        if (result) result = kv::visit(scaling_pivot_, "ScalingPivot", visitor);
    }
    // Whatever was read, the cached matrices follow the values now held.
    if (visitor.is_reading()) {
        rebuild_post_rotation_matrix();
        dirty_ = true;
    }
    return result;
}

bool operator==(const Transform& a, const Transform& b) {
    return a.local_scale_ == b.local_scale_ && a.local_position_ == b.local_position_ &&
           a.local_rotation_ == b.local_rotation_ && a.pre_rotation_ == b.pre_rotation_ &&
           a.post_rotation_ == b.post_rotation_ && a.rotation_offset_ == b.rotation_offset_ &&
           a.rotation_pivot_ == b.rotation_pivot_ && a.scaling_offset_ == b.scaling_offset_ &&
           a.scaling_pivot_ == b.scaling_pivot_;
}

std::string debug_text(const Transform& transform) {
    using kelvane_core::reflect::Ref;
    std::string out = "Transform { dirty: ";
    out += transform.is_dirty() ? "true" : "false";
    Ref::of(transform).fields_ref([&](std::span<const kelvane_core::reflect::FieldRef> fields) {
        for (const auto& field : fields) {
            out += ", ";
            out += field.name();
            out += ": ";
            out += field.value.as_reflect().debug_text();
        }
    });
    out += ", matrix: ";
    out += Ref::of(transform.matrix_unchecked_for_debug()).debug_text();
    out += " }";
    return out;
}

TransformBuilder& TransformBuilder::with_local_position(glm::vec3 value) {
    local_position_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_local_rotation(glm::quat value) {
    local_rotation_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_local_scale(glm::vec3 value) {
    local_scale_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_pre_rotation(glm::quat value) {
    pre_rotation_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_post_rotation(glm::quat value) {
    post_rotation_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_rotation_offset(glm::vec3 value) {
    rotation_offset_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_rotation_pivot(glm::vec3 value) {
    rotation_pivot_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_scaling_offset(glm::vec3 value) {
    scaling_offset_ = value;
    return *this;
}
TransformBuilder& TransformBuilder::with_scaling_pivot(glm::vec3 value) {
    scaling_pivot_ = value;
    return *this;
}

Transform TransformBuilder::build() const {
    Transform transform;
    transform.local_scale_ = InheritableVariable<glm::vec3>(local_scale_);
    transform.local_position_ = InheritableVariable<glm::vec3>(local_position_);
    transform.local_rotation_ = InheritableVariable<glm::quat>(local_rotation_);
    transform.pre_rotation_ = InheritableVariable<glm::quat>(pre_rotation_);
    transform.post_rotation_ = InheritableVariable<glm::quat>(post_rotation_);
    transform.rotation_offset_ = InheritableVariable<glm::vec3>(rotation_offset_);
    transform.rotation_pivot_ = InheritableVariable<glm::vec3>(rotation_pivot_);
    transform.scaling_offset_ = InheritableVariable<glm::vec3>(scaling_offset_);
    transform.scaling_pivot_ = InheritableVariable<glm::vec3>(scaling_pivot_);
    transform.rebuild_post_rotation_matrix();
    return transform;
}

}  // namespace kelvane_impl::scene::transform
