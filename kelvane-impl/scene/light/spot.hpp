#pragma once
// A spot light: lights a cone along the node's −Y up to `distance`,
// optionally through a cookie texture. The full cone is the hotspot cone
// (full light) widened by the falloff delta. Its world box is the point
// light's cube of half-size `distance`, not a box fitted to the cone.
// Saved: the region "BaseLight", then "HotspotConeAngle",
// "FalloffAngleDelta", "ShadowBias", "Distance", "CookieTexture".

#include <optional>
#include <string_view>

#include "kelvane-impl/scene/light/base_light.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::light::spot {

using kelvane_texture::texture_resource::TextureResource;

class SpotLight : public node::NodeKind<SpotLight> {
public:
    // The defaults: a 90° hotspot, 5° of falloff, reach 10, no cookie.
    SpotLight() = default;

    BaseLight base_light;
    InheritableVariable<float> hotspot_cone_angle{1.5707964f};    // rad, full angle
    InheritableVariable<float> falloff_angle_delta{0.08726646f};  // rad
    InheritableVariable<float> shadow_bias{0.00005f};
    InheritableVariable<float> distance{10.0f};
    InheritableVariable<std::optional<TextureResource>> cookie_texture;

    // 9856a3c1-ced7-47ec-b682-4dc4dea89d8f
    static kelvane_core::uuid::Uuid type_uuid();
    // Group "Light"; one variant, "Spot Light" (45° and 2°).
    static node::GraphNodeConstructor constructor();

    // The hotspot angle and the distance are stored as magnitudes.
    float set_hotspot_cone_angle(float value);
    float set_falloff_angle_delta(float value) { return falloff_angle_delta.set_value_and_mark(value); }
    float set_shadow_bias(float value) { return shadow_bias.set_value_and_mark(value); }
    float set_distance(float value);
    std::optional<TextureResource> set_cookie_texture(std::optional<TextureResource> value) {
        return cookie_texture.set_value_and_mark(std::move(value));
    }
    float full_cone_angle() const { return *hotspot_cone_angle + *falloff_angle_delta; }

    const base::Base& node_base() const { return base_light.base; }
    base::Base& node_base() { return base_light.base; }

    kelvane_core::reflect::AnyRef query_component_ref(kelvane_core::reflect::TypeId type) const override;
    kelvane_core::reflect::AnyMut query_component_mut(kelvane_core::reflect::TypeId type) override;
    std::string_view type_label() const override { return "light::spot::SpotLight"; }
    kelvane_math::AxisAlignedBoundingBox local_bounding_box() const override;
    kelvane_math::AxisAlignedBoundingBox world_bounding_box() const override;
    void debug_draw(debug::SceneDrawingContext& context) override;
    VisitResult visit(std::string_view name, Visitor& visitor) override;
};

KELVANE_REFLECT(SpotLight, "kelvane_impl::scene::light::spot::SpotLight", "kelvane-impl",
                type_doc(" See module docs."), derived_from<node::Node>, KELVANE_FIELD(base_light),
                KELVANE_FIELD(hotspot_cone_angle, min(0.0), max(3.14159), step(0.1),
                              setter<&SpotLight::set_hotspot_cone_angle>),
                KELVANE_FIELD(falloff_angle_delta, min(0.0), step(0.1)),
                KELVANE_FIELD(shadow_bias, min(0.0), step(0.001)),
                KELVANE_FIELD(distance, min(0.0), step(0.1), setter<&SpotLight::set_distance>),
                KELVANE_FIELD(cookie_texture))

class SpotLightBuilder {
public:
    explicit SpotLightBuilder(BaseLightBuilder base_light_builder)
        : base_light_builder_(std::move(base_light_builder)) {}

    SpotLightBuilder&& with_hotspot_cone_angle(float value) &&;
    SpotLightBuilder&& with_falloff_angle_delta(float value) &&;
    SpotLightBuilder&& with_shadow_bias(float value) &&;
    SpotLightBuilder&& with_distance(float value) &&;
    SpotLightBuilder&& with_cookie_texture(std::optional<TextureResource> value) &&;

    SpotLight build_spot_light() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_spot_light()); }
    // Adds the light to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    BaseLightBuilder base_light_builder_;
    float hotspot_cone_angle_ = 1.5707964f;
    float falloff_angle_delta_ = 0.08726646f;
    float shadow_bias_ = 0.00005f;
    float distance_ = 10.0f;
    std::optional<TextureResource> cookie_texture_;
};

}  // namespace kelvane_impl::scene::light::spot

// The kind's node members are compiled once, in spot.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::light::spot::SpotLight>;
