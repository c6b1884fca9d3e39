#include "kelvane-impl/scene/light/point.hpp"

#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::light::point {

namespace kv = kelvane_core::visitor;

kelvane_core::uuid::Uuid PointLight::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("c81dcc31-7cb9-465f-abd9-b385ac6f4d37");
    return uuid;
}

node::GraphNodeConstructor PointLight::constructor() {
    return node::GraphNodeConstructor::of<PointLight>("kelvane-impl")
        .with_group("Light")
        .with_variant("Point Light", [] {
            return PointLightBuilder(BaseLightBuilder(base::BaseBuilder().with_name("PointLight")))
                .build_node();
        });
}

float PointLight::set_radius(float value) {
    return radius.set_value_and_mark(std::abs(value));
}

kelvane_core::reflect::AnyRef PointLight::query_component_ref(kelvane_core::reflect::TypeId type) const {
    return light_component(*this, type);
}

kelvane_core::reflect::AnyMut PointLight::query_component_mut(kelvane_core::reflect::TypeId type) {
    return light_component(*this, type);
}

kelvane_math::AxisAlignedBoundingBox PointLight::local_bounding_box() const {
    return kelvane_math::AxisAlignedBoundingBox::from_min_max(glm::vec3(-*radius), glm::vec3(*radius));
}

kelvane_math::AxisAlignedBoundingBox PointLight::world_bounding_box() const {
    return reach_box(base_light.base.global_transform, *radius);
}

void PointLight::debug_draw(debug::SceneDrawingContext& context) {
    // Three world-aligned rings round the light, whatever the node's turn.
    const glm::mat4 at = glm::translate(glm::mat4(1.0f), glm::vec3(base_light.base.global_transform[3]));
    const float quarter = std::numbers::pi_v<float> / 2.0f;
    context.draw_circle(at, *radius);
    context.draw_circle(glm::rotate(at, quarter, glm::vec3(1, 0, 0)), *radius);
    context.draw_circle(glm::rotate(at, quarter, glm::vec3(0, 1, 0)), *radius);
}

VisitResult PointLight::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base_light.visit("BaseLight", visitor); !r) return r;
    if (auto r = shadow_bias.visit("ShadowBias", visitor); !r) return r;
    return radius.visit("Radius", visitor);
}

PointLightBuilder&& PointLightBuilder::with_shadow_bias(float value) && {
    shadow_bias_ = value;
    return std::move(*this);
}

PointLightBuilder&& PointLightBuilder::with_radius(float value) && {
    radius_ = value;
    return std::move(*this);
}

node::NodeHandle PointLightBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

PointLight PointLightBuilder::build_point_light() && {
    PointLight light;
    light.base_light = std::move(base_light_builder_).build();
    light.shadow_bias = InheritableVariable<float>(shadow_bias_);
    light.radius = InheritableVariable<float>(radius_);
    return light;
}

}  // namespace kelvane_impl::scene::light::point

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::light::point::PointLight>;
