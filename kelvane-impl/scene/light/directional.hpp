#pragma once
// A directional light: the sun. No position or reach: it lights the whole
// scene from the node's −Y and casts cascaded shadows, whose options it
// carries. Its boxes are as wide as floats go, so every frustum meets them.
// Saved: the region "BaseLight", then "CsmOptions" (inheritable) holding
// "SplitOptions" ("Id" and "FarPlanes" or "Fractions"), "ShadowBias",
// "Penumbra" and, optional, "FarEvery". Reading the options stops quietly
// at the first of the first three that is missing or unreadable, keeping
// what was read before it and the light's values for the rest.

#include <array>
#include <cstdint>
#include <string_view>
#include <variant>

#include "kelvane-impl/scene/light/base_light.hpp"
#include "kelvane-impl/scene/node/constructor.hpp"
#include "kelvane-impl/scene/node/node.hpp"

namespace kelvane_impl::scene::light::directional {

namespace frustum_split {
// Far planes of the three cascades, nearest first (m).
struct Absolute {
    std::array<float, 3> far_planes{5.0f, 25.0f, 64.0f};
    friend bool operator==(const Absolute&, const Absolute&) = default;
};
// Far planes as fractions of the camera's frustum, nearest first.
struct Relative {
    std::array<float, 3> fractions{};
    friend bool operator==(const Relative&, const Relative&) = default;
};
}  // namespace frustum_split

// How the camera's frustum is cut into cascades. Saved ids: Absolute 0,
// Relative 1.
struct FrustumSplitOptions : std::variant<frustum_split::Absolute, frustum_split::Relative> {
    using variant::variant;
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const FrustumSplitOptions& a, const FrustumSplitOptions& b) {
        return static_cast<const variant&>(a) == static_cast<const variant&>(b);
    }
};

struct CsmOptions {
    FrustumSplitOptions split_options;
    float shadow_bias = 0.00025f;
    float penumbra = 0.05f;       // m
    std::uint32_t far_every = 1;  // frames; the shadow renderer takes 0 as 1

    // Never fails once inside its region: see the header comment.
    VisitResult visit(std::string_view name, Visitor& visitor);
    friend bool operator==(const CsmOptions&, const CsmOptions&) = default;
};

class DirectionalLight : public node::NodeKind<DirectionalLight> {
public:
    DirectionalLight() = default;

    BaseLight base_light;
    InheritableVariable<CsmOptions> csm_options;

    // 8b8248e1-1cdf-42a3-9abe-0691de82c519
    static kelvane_core::uuid::Uuid type_uuid();
    // Group "Light"; one variant, "Directional Light".
    static node::GraphNodeConstructor constructor();

    CsmOptions set_csm_options(CsmOptions value) { return csm_options.set_value_and_mark(std::move(value)); }

    const base::Base& node_base() const { return base_light.base; }
    base::Base& node_base() { return base_light.base; }

    kelvane_core::reflect::AnyRef query_component_ref(kelvane_core::reflect::TypeId type) const override;
    kelvane_core::reflect::AnyMut query_component_mut(kelvane_core::reflect::TypeId type) override;
    std::string_view type_label() const override { return "light::directional::DirectionalLight"; }
    // The empty box (min above max).
    kelvane_math::AxisAlignedBoundingBox local_bounding_box() const override;
    kelvane_math::AxisAlignedBoundingBox world_bounding_box() const override;
    void debug_draw(debug::SceneDrawingContext& context) override;
    VisitResult visit(std::string_view name, Visitor& visitor) override;
};

KELVANE_REFLECT_ENUM(
    FrustumSplitOptions, "kelvane_impl::scene::light::directional::FrustumSplitOptions", "kelvane-impl",
    type_doc(" Frustum split options defines how to split camera's frustum to generate cascades."),
    KELVANE_CASE(
        Absolute, frustum_split::Absolute,
        KELVANE_FIELD(far_planes,
                      doc(" A fixed set of distances, where each distance sets the location of far plane "
                          "of of sub-frustum. If far plane exceeds far plane of current camera, then "
                          "cascade will be discarded and won't be used for rendering."))),
    KELVANE_CASE(
        Relative, frustum_split::Relative,
        KELVANE_FIELD(fractions,
                      doc(" A fixed set of fractions in `[0; 1]` range which defines how far the far plane "
                          "of sub-frustum will be relative to camera's frustum."))))

KELVANE_REFLECT(
    CsmOptions, "kelvane_impl::scene::light::directional::CsmOptions", "kelvane-impl",
    type_doc(" Cascade Shadow Mapping (CSM) options."),
    KELVANE_FIELD(split_options, doc(" See [`FrustumSplitOptions`].")),
    KELVANE_FIELD(shadow_bias, min(0.0), step(2.5e-05)),
    KELVANE_FIELD(penumbra,
                  doc(" Radius of a shadow's penumbra in metres, from the light's angular size: how "
                      "far a shadow edge blurs. Used when soft shadows are on."),
                  min(0.0), step(0.01)),
    KELVANE_FIELD(far_every,
                  doc(" The far cascades (all but the nearest) are drawn again every this many frames, "
                      "in turn, and keep their last shadow map between: the far shadows of something "
                      "moving trail it by up to that many frames. 1 draws every cascade every frame."),
                  min(1.0)))

KELVANE_REFLECT(DirectionalLight, "kelvane_impl::scene::light::directional::DirectionalLight", "kelvane-impl",
                type_doc(" See module docs."), derived_from<node::Node>, KELVANE_FIELD(base_light),
                KELVANE_FIELD(csm_options, doc(" See [`CsmOptions`].")))

class DirectionalLightBuilder {
public:
    explicit DirectionalLightBuilder(BaseLightBuilder base_light_builder)
        : base_light_builder_(std::move(base_light_builder)) {}

    DirectionalLightBuilder&& with_csm_options(CsmOptions value) &&;

    DirectionalLight build_directional_light() &&;
    node::Node build_node() && { return node::Node(std::move(*this).build_directional_light()); }
    // Adds the light to the graph (as the root's last child) and gives its handle.
    node::NodeHandle build(graph::Graph& graph) &&;

private:
    BaseLightBuilder base_light_builder_;
    CsmOptions csm_options_;
};

}  // namespace kelvane_impl::scene::light::directional

// The kind's node members are compiled once, in directional.cpp (see NodeKind).
extern template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::light::directional::DirectionalLight>;
