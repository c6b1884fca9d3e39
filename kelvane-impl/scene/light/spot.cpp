#include "kelvane-impl/scene/light/spot.hpp"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::light::spot {

namespace kv = kelvane_core::visitor;

kelvane_core::uuid::Uuid SpotLight::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("9856a3c1-ced7-47ec-b682-4dc4dea89d8f");
    return uuid;
}

node::GraphNodeConstructor SpotLight::constructor() {
    return node::GraphNodeConstructor::of<SpotLight>("kelvane-impl")
        .with_group("Light")
        .with_variant("Spot Light", [] {
            return SpotLightBuilder(BaseLightBuilder(base::BaseBuilder().with_name("SpotLight")))
                .with_hotspot_cone_angle(0.7853982f)
                .with_falloff_angle_delta(0.034906585f)
                .build_node();
        });
}

float SpotLight::set_hotspot_cone_angle(float value) {
    return hotspot_cone_angle.set_value_and_mark(std::abs(value));
}

float SpotLight::set_distance(float value) {
    return distance.set_value_and_mark(std::abs(value));
}

kelvane_core::reflect::AnyRef SpotLight::query_component_ref(kelvane_core::reflect::TypeId type) const {
    return light_component(*this, type);
}

kelvane_core::reflect::AnyMut SpotLight::query_component_mut(kelvane_core::reflect::TypeId type) {
    return light_component(*this, type);
}

kelvane_math::AxisAlignedBoundingBox SpotLight::local_bounding_box() const {
    return kelvane_math::AxisAlignedBoundingBox::from_min_max(glm::vec3(-*distance), glm::vec3(*distance));
}

kelvane_math::AxisAlignedBoundingBox SpotLight::world_bounding_box() const {
    return reach_box(base_light.base.global_transform, *distance);
}

void SpotLight::debug_draw(debug::SceneDrawingContext& context) {
    // The drawing context's cone is centred on its middle with its apex up;
    // the light's apex is at the node with the cone opening along −Y.
    const float height = *distance;
    const float radius = std::tan(full_cone_angle() / 2.0f) * height;
    const glm::mat4 placed =
        glm::translate(rigid_part(base_light.base.global_transform), glm::vec3(0.0f, -height / 2.0f, 0.0f));
    context.draw_cone(placed, false, radius, height);
}

VisitResult SpotLight::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base_light.visit("BaseLight", visitor); !r) return r;
    if (auto r = hotspot_cone_angle.visit("HotspotConeAngle", visitor); !r) return r;
    if (auto r = falloff_angle_delta.visit("FalloffAngleDelta", visitor); !r) return r;
    if (auto r = shadow_bias.visit("ShadowBias", visitor); !r) return r;
    if (auto r = distance.visit("Distance", visitor); !r) return r;
    return cookie_texture.visit("CookieTexture", visitor);
}

SpotLightBuilder&& SpotLightBuilder::with_hotspot_cone_angle(float value) && {
    hotspot_cone_angle_ = value;
    return std::move(*this);
}
SpotLightBuilder&& SpotLightBuilder::with_falloff_angle_delta(float value) && {
    falloff_angle_delta_ = value;
    return std::move(*this);
}
SpotLightBuilder&& SpotLightBuilder::with_shadow_bias(float value) && {
    shadow_bias_ = value;
    return std::move(*this);
}
SpotLightBuilder&& SpotLightBuilder::with_distance(float value) && {
    distance_ = value;
    return std::move(*this);
}
SpotLightBuilder&& SpotLightBuilder::with_cookie_texture(std::optional<TextureResource> value) && {
    cookie_texture_ = std::move(value);
    return std::move(*this);
}

node::NodeHandle SpotLightBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

SpotLight SpotLightBuilder::build_spot_light() && {
    SpotLight light;
    light.base_light = std::move(base_light_builder_).build();
    light.hotspot_cone_angle = InheritableVariable<float>(hotspot_cone_angle_);
    light.falloff_angle_delta = InheritableVariable<float>(falloff_angle_delta_);
    light.shadow_bias = InheritableVariable<float>(shadow_bias_);
    light.distance = InheritableVariable<float>(distance_);
    light.cookie_texture = InheritableVariable<std::optional<TextureResource>>(std::move(cookie_texture_));
    return light;
}

}  // namespace kelvane_impl::scene::light::spot

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::light::spot::SpotLight>;
