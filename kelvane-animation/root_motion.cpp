#include "kelvane-animation/root_motion.hpp"

#include "kelvane-animation/value/value.hpp"

namespace kelvane_animation {

namespace {

bool same_rotation(const glm::quat& a, const glm::quat& b) {
    const bool equal = a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    const bool negated = a.x == -b.x && a.y == -b.y && a.z == -b.z && a.w == -b.w;
    return equal || negated;
}

bool same_position(const glm::vec3& a, const glm::vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

template <class T, class Equal>
bool same_optional(const std::optional<T>& a, const std::optional<T>& b, Equal equal) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || equal(*a, *b);
}

std::string vector_text(const glm::vec3& v) {
    return fmt::format("[{}, {}, {}]", v.x, v.y, v.z);
}

std::string rotation_text(const glm::quat& q) {
    return fmt::format("[{}, {}, {}, {}]", q.x, q.y, q.z, q.w);
}

}  // namespace

void RootMotion::blend_with(const RootMotion& other, float weight) {
    delta_position = value::blend_vector(delta_position, other.delta_position, weight);
    delta_rotation = value::blend_rotation(delta_rotation, other.delta_rotation, weight);
}

bool operator==(const RootMotion& a, const RootMotion& b) {
    return same_position(a.delta_position, b.delta_position) &&
           same_rotation(a.delta_rotation, b.delta_rotation) &&
           same_position(a.prev_position, b.prev_position) &&
           same_optional(a.position_offset_remainder, b.position_offset_remainder, same_position) &&
           same_rotation(a.prev_rotation, b.prev_rotation) &&
           same_optional(a.rotation_remainder, b.rotation_remainder, same_rotation);
}

std::string debug_text(const RootMotion& motion) {
    const auto remainder_text = [](const auto& optional, auto text) {
        return optional ? "Some(" + text(*optional) + ")" : std::string("None");
    };
    return fmt::format(
        "RootMotion {{ delta_position: {}, delta_rotation: {}, prev_position: {}, position_offset_remainder: "
        "{}, "
        "prev_rotation: {}, rotation_remainder: {} }}",
        vector_text(motion.delta_position), rotation_text(motion.delta_rotation),
        vector_text(motion.prev_position), remainder_text(motion.position_offset_remainder, vector_text),
        rotation_text(motion.prev_rotation), remainder_text(motion.rotation_remainder, rotation_text));
}

}  // namespace kelvane_animation
