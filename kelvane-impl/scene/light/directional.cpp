#include "kelvane-impl/scene/light/directional.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::light::directional {

namespace kv = kelvane_core::visitor;

VisitResult FrustumSplitOptions::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    std::uint32_t id = static_cast<std::uint32_t>(index());
    if (auto r = kv::visit(id, "Id", visitor); !r) return r;
    if (visitor.is_reading()) {
        // The stored form starts from zeros, whichever form the value held.
        if (id == 0) {
            *this = frustum_split::Absolute{{0.0f, 0.0f, 0.0f}};
        } else if (id == 1) {
            *this = frustum_split::Relative{{0.0f, 0.0f, 0.0f}};
        } else {
            return kv::fail(
                kv::VisitError::user(fmt::format("Unknown ID for type `FrustumSplitOptions`: `{}`", id)));
        }
    }
    if (auto* absolute = std::get_if<frustum_split::Absolute>(this))
        return kv::visit(absolute->far_planes, "FarPlanes", visitor);
    return kv::visit(std::get<frustum_split::Relative>(*this).fractions, "Fractions", visitor);
}

VisitResult CsmOptions::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    // The first missing or unreadable entry ends the record: what came
    // before it stays read, what comes after keeps its value.
    if (split_options.visit("SplitOptions", visitor) && kv::visit(shadow_bias, "ShadowBias", visitor) &&
        kv::visit(penumbra, "Penumbra", visitor)) {
        (void)kv::visit(far_every, "FarEvery", visitor);
    }
    return {};
}

kelvane_core::uuid::Uuid DirectionalLight::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("8b8248e1-1cdf-42a3-9abe-0691de82c519");
    return uuid;
}

node::GraphNodeConstructor DirectionalLight::constructor() {
    return node::GraphNodeConstructor::of<DirectionalLight>("kelvane-impl")
        .with_group("Light")
        .with_variant("Directional Light", [] {
            return DirectionalLightBuilder(
                       BaseLightBuilder(base::BaseBuilder().with_name("DirectionalLight")))
                .build_node();
        });
}

kelvane_core::reflect::AnyRef DirectionalLight::query_component_ref(
    kelvane_core::reflect::TypeId type) const {
    return light_component(*this, type);
}

kelvane_core::reflect::AnyMut DirectionalLight::query_component_mut(kelvane_core::reflect::TypeId type) {
    return light_component(*this, type);
}

kelvane_math::AxisAlignedBoundingBox DirectionalLight::local_bounding_box() const {
    return {};
}

kelvane_math::AxisAlignedBoundingBox DirectionalLight::world_bounding_box() const {
    return kelvane_math::AxisAlignedBoundingBox{}.transform(base_light.base.global_transform);
}

namespace {

// A closed wire cylinder of 16 sides along the transform's Y axis, centred
// on its origin: per side two triangles on the wall and one on each cap,
// twelve lines.
void draw_cylinder(debug::SceneDrawingContext& context, const glm::mat4& transform, float radius,
                   float length) {
    constexpr int sides = 16;
    const kelvane_core::color::Color green{0, 255, 0, 255};
    const float half = length / 2.0f;
    auto at = [&](float angle, float y) {
        return glm::vec3(transform * glm::vec4(radius * std::cos(angle), y, radius * std::sin(angle), 1.0f));
    };
    auto triangle = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        context.add_line({a, b, green});
        context.add_line({b, c, green});
        context.add_line({c, a, green});
    };
    const glm::vec3 top_centre(transform * glm::vec4(0.0f, half, 0.0f, 1.0f));
    const glm::vec3 bottom_centre(transform * glm::vec4(0.0f, -half, 0.0f, 1.0f));
    const float step = 2.0f * std::numbers::pi_v<float> / static_cast<float>(sides);
    for (int i = 0; i < sides; ++i) {
        const float a = static_cast<float>(i) * step;
        const float b = static_cast<float>(i + 1) * step;
        triangle(at(a, -half), at(b, -half), at(b, half));
        triangle(at(a, -half), at(b, half), at(a, half));
        triangle(top_centre, at(a, half), at(b, half));
        triangle(bottom_centre, at(b, -half), at(a, -half));
    }
}

}  // namespace

void DirectionalLight::debug_draw(debug::SceneDrawingContext& context) {
    // Half a turn about local X points the arrow along the light's −Y; the
    // node's scale stays, so a scaled sun draws a bigger arrow.
    glm::mat4 half_turn(1.0f);
    half_turn[1][1] = -1.0f;
    half_turn[2][2] = -1.0f;
    half_turn[1][2] = -8.742278e-8f;
    half_turn[2][1] = 8.742278e-8f;
    const glm::mat4 frame = base_light.base.global_transform * half_turn;
    draw_cylinder(context, frame, 0.2f, 1.0f);
    context.draw_cone(glm::translate(frame, glm::vec3(0.0f, 0.9f, 0.0f)), true, 0.4f, 0.8f);
}

VisitResult DirectionalLight::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base_light.visit("BaseLight", visitor); !r) return r;
    return csm_options.visit("CsmOptions", visitor);
}

DirectionalLightBuilder&& DirectionalLightBuilder::with_csm_options(CsmOptions value) && {
    csm_options_ = std::move(value);
    return std::move(*this);
}

node::NodeHandle DirectionalLightBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

DirectionalLight DirectionalLightBuilder::build_directional_light() && {
    DirectionalLight light;
    light.base_light = std::move(base_light_builder_).build();
    light.csm_options = InheritableVariable<CsmOptions>(std::move(csm_options_));
    return light;
}

}  // namespace kelvane_impl::scene::light::directional

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::light::directional::DirectionalLight>;
