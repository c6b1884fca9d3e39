#pragma once
// A point light: lights every direction up to `radius`. Its world box is
// the cube of half-size `radius` around it, turned with the node but never
// scaled; its debug drawing is three world-aligned circles of that radius.
// Saved: the region "BaseLight", then "ShadowBias" and "Radius".

#include <string_view>

#include "kelvane-impl/scene/light/base_light.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::light::point {

class PointLight : public node::NodeKind<PointLight> {
public:
    // The defaults: a default base light, shadow bias 0.025, radius 10.
    PointLight() = default;

    BaseLight base_light;
    InheritableVariable<float> shadow_bias{0.025f};
    InheritableVariable<float> radius{10.0f};

    // c81dcc31-7cb9-465f-abd9-b385ac6f4d37
    static kelvane_core::uuid::Uuid type_uuid();
    // Group "Light"; one variant, "Point Light".
    static node::GraphNodeConstructor constructor();

    float set_shadow_bias(float value) { return shadow_bias.set_value_and_mark(value); }
    // Stores the magnitude: a reach is never negative.
    float set_radius(float value);

    const base::Base& node_base() const { return base_light.base; }
    base::Base& node_base() { return base_light.base; }

    kelvane_core::reflect::AnyRef query_component_ref(kelvane_core::reflect::TypeId type) const override;
    kelvane_core::reflect::AnyMut query_component_mut(kelvane_core::reflect::TypeId type) override;
    std::string_view type_label() const override { return "light::point::PointLight"; }
    kelvane_math::AxisAlignedBoundingBox local_bounding_box() const override;
    kelvane_math::AxisAlignedBoundingBox world_bounding_box() const override;
    void debug_draw(debug::SceneDrawingContext& context) override;
    VisitResult visit(std::string_view name, Visitor& visitor) override;
};

KELVANE_REFLECT(PointLight, "kelvane_impl::scene::light::point::PointLight", "kelvane-impl",
                type_doc(" See module docs."), derived_from<node::Node>, KELVANE_FIELD(base_light),
                KELVANE_FIELD(shadow_bias, min(0.0), step(0.001)),
                KELVANE_FIELD(radius, min(0.0), step(0.1), setter<&PointLight::set_radius>))

class PointLightBuilder {
public:
    explicit PointLightBuilder(BaseLightBuilder base_light_builder)
        : base_light_builder_(std::move(base_light_builder)) {}

    PointLightBuilder&& with_shadow_bias(float value) &&;
    PointLightBuilder&& with_radius(float value) &&;

    PointLight build_point_light() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_point_light()); }
    // Adds the light to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    BaseLightBuilder base_light_builder_;
    float shadow_bias_ = 0.025f;
    float radius_ = 10.0f;
};

}  // namespace kelvane_impl::scene::light::point

// The kind's node members are compiled once, in point.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::light::point::PointLight>;
