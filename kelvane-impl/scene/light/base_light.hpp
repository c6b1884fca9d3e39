#pragma once
// What every light kind (point, spot, directional) carries first: the
// node's base, colour, intensity, how much of its highlight and of a
// surface's relief it shows, its volumetric scattering, and the shapes that
// block it. A `BaseLight` is never a node by itself; the renderer reaches it
// in any light node by asking for the `BaseLight` component.
//
// Occluders are boxes and cylinders carried by other nodes (a car's body
// keeps its underglow off the road beneath it). They are set by code at run
// time: never saved, never reflected, copied with the light. The lighting
// pass takes at most six of each shape, so more is a programming error.
//
// Saved form: a region "BaseLight" holding "Base", then "Color",
// "ScatterFactor", "ScatterEnabled", "Intensity" as inheritable values, then
// "Specular" and "Relief", which older scenes lack: any trouble reading
// those two keeps the light's values (1.0 by default).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/variable/inheritable_variable.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-math/aabb.hpp"

namespace kelvane_impl::scene::light {

using kelvane_core::color::Color;
using kelvane_core::variable::InheritableVariable;
using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;
using NodeHandle = kelvane_core::pool::Handle<node::Node>;

// The lighting pass's room for occluders of one shape.
inline constexpr std::size_t max_occluders_per_shape = 6;

enum class LightOccluderShape : std::uint8_t {
    // The cube from −1 to 1 on each axis.
    Box = 0,
    // Radius 1 about the X axis, from x = −1 to x = 1.
    Cylinder = 1,
};

struct LightOccluder {
    // The node whose global transform carries the shape.
    NodeHandle node;
    // Places the unit shape in that node's local space.
    glm::mat4 local{1.0f};
    LightOccluderShape shape = LightOccluderShape::Box;

    friend bool operator==(const LightOccluder&, const LightOccluder&) = default;
};

// "LightOccluder { node: 3:1, local: [...], shape: Box }"
std::string debug_text(const LightOccluder& occluder);

class BaseLight {
public:
    base::Base base;
    InheritableVariable<Color> color{Color{255, 255, 255, 255}};
    InheritableVariable<glm::vec3> scatter{glm::vec3(0.03f)};
    InheritableVariable<bool> scatter_enabled{true};
    InheritableVariable<float> intensity{1.0f};
    InheritableVariable<float> specular{1.0f};
    InheritableVariable<float> relief{1.0f};

    // Each stores the value marked (MODIFIED, NEED_SYNC) and hands the old
    // one back.
    Color set_color(Color value) { return color.set_value_and_mark(value); }
    glm::vec3 set_scatter(glm::vec3 value) { return scatter.set_value_and_mark(value); }
    bool set_scatter_enabled(bool value) { return scatter_enabled.set_value_and_mark(value); }
    float set_intensity(float value) { return intensity.set_value_and_mark(value); }
    float set_specular(float value) { return specular.set_value_and_mark(value); }
    float set_relief(float value) { return relief.set_value_and_mark(value); }

    // Replaces the whole list, in its order. More than six boxes or six
    // cylinders stops the program: the lighting pass has no room for them.
    void set_occluders(std::vector<LightOccluder> occluders);
    // The list as the renderer reads it: shared, never changed in place.
    const std::shared_ptr<const std::vector<LightOccluder>>& occluders() const { return occluders_; }

    // The region "BaseLight" under the node's region.
    VisitResult visit(std::string_view name, Visitor& visitor);

    friend KELVANE_REFLECT(
        BaseLight, "kelvane_impl::scene::light::BaseLight", "kelvane-impl",
        type_doc(" Light scene node. It contains common properties of light such as color, scattering factor "
                 "(per color channel) and other useful properties. Exact behavior defined by specific light "
                 "kind."),
        KELVANE_FIELD(base), KELVANE_FIELD(color), KELVANE_FIELD(scatter), KELVANE_FIELD(scatter_enabled),
        KELVANE_FIELD(intensity, min(0.0), step(0.1)),
        KELVANE_FIELD(
            specular,
            doc(" How much of the light's highlight a surface mirrors, 0 to 1. It scales the specular "
                "part of the light only, the diffuse stays whole. Optional in a saved scene, so a scene "
                "saved before it loads with 1."),
            min(0.0), max(1.0), step(0.05)),
        KELVANE_FIELD(
            relief,
            doc(" How much of a surface's own relief (its normal map) the light shows, 0 to 1: at 0 a "
                "surface takes the light as its flat face would, so a light grazing bumpy ground does "
                "not pick out every bump. Only a point light's deferred pass honours it. Optional in a "
                "saved scene, so a scene saved before it loads with 1."),
            min(0.0), max(1.0), step(0.05)))

        private : std::shared_ptr<const std::vector<LightOccluder>> occluders_ =
                      std::make_shared<std::vector<LightOccluder>>();
};

// The defaults, each value MODIFIED, no occluders.
class BaseLightBuilder {
public:
    explicit BaseLightBuilder(base::BaseBuilder base_builder) : base_builder_(std::move(base_builder)) {}

    BaseLightBuilder&& with_color(Color value) &&;
    BaseLightBuilder&& with_scatter_factor(glm::vec3 value) &&;
    BaseLightBuilder&& with_scatter_enabled(bool value) &&;
    BaseLightBuilder&& with_intensity(float value) &&;
    BaseLightBuilder&& with_specular(float value) &&;
    BaseLightBuilder&& with_relief(float value) &&;

    BaseLight build() &&;

private:
    base::BaseBuilder base_builder_;
    Color color_{255, 255, 255, 255};
    glm::vec3 scatter_{0.03f};
    bool scatter_enabled_ = true;
    float intensity_ = 1.0f;
    float specular_ = 1.0f;
    float relief_ = 1.0f;
};

// The axis-aligned box of a cube of half-size `half_size` that turns with
// the node but ignores its scale: the reach of a point or spot light.
kelvane_math::AxisAlignedBoundingBox reach_box(const glm::mat4& global_transform, float half_size);

// The node's global position and rotation, its scale dropped.
glm::mat4 rigid_part(const glm::mat4& global_transform);

// What a light node answers when asked for a component: its shared light
// data for `BaseLight`, itself for its own kind, nothing otherwise.
template <class Kind>
kelvane_core::reflect::AnyRef light_component(const Kind& kind, kelvane_core::reflect::TypeId type) {
    if (type == kelvane_core::reflect::type_id_of<BaseLight>) return {&kind.base_light, type};
    if (type == kelvane_core::reflect::type_id_of<Kind>) return {&kind, type};
    return {};
}
template <class Kind>
kelvane_core::reflect::AnyMut light_component(Kind& kind, kelvane_core::reflect::TypeId type) {
    if (type == kelvane_core::reflect::type_id_of<BaseLight>) return {&kind.base_light, type};
    if (type == kelvane_core::reflect::type_id_of<Kind>) return {&kind, type};
    return {};
}

}  // namespace kelvane_impl::scene::light
