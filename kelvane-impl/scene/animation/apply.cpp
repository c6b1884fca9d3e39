#include "kelvane-impl/scene/animation/apply.hpp"

#include <variant>

namespace kelvane_impl::scene::animation {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
namespace value = kelvane_animation::value;

}  // namespace

void apply_values(const value::BoundValueCollection& values, node::NodeTrait& node) {
    for (const value::BoundValue& bound : values.values) {
        switch (bound.binding.index()) {
            case 0: {
                const auto* position = std::get_if<glm::vec3>(&bound.value);
                if (position == nullptr) {
                    Log::writeln(MessageKind::Error,
                                 "Unable to apply position, because underlying type is not Vector3!");
                    continue;
                }
                node.base_mut().local_transform_mut().set_local_position(*position);
                break;
            }
            case 1: {
                const auto* scale = std::get_if<glm::vec3>(&bound.value);
                if (scale == nullptr) {
                    Log::writeln(MessageKind::Error,
                                 "Unable to apply scaling, because underlying type is not Vector3!");
                    continue;
                }
                node.base_mut().local_transform_mut().set_local_scale(*scale);
                break;
            }
            case 2: {
                const auto* rotation = std::get_if<glm::quat>(&bound.value);
                if (rotation == nullptr) {
                    Log::writeln(MessageKind::Error,
                                 "Unable to apply rotation, because underlying type is not UnitQuaternion!");
                    continue;
                }
                node.base_mut().local_transform_mut().set_local_rotation(*rotation);
                break;
            }
            default: {
                const value::binding::Property& property = *bound.binding.property();
                bound.apply_to_object(node.as_reflect_mut(), property.name.text(), property.value_type);
                break;
            }
        }
    }
}

}  // namespace kelvane_impl::scene::animation
