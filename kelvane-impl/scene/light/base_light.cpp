#include "kelvane-impl/scene/light/base_light.hpp"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <fmt/format.h>

#include "common/panic.hpp"

namespace kelvane_impl::scene::light {

namespace kv = kelvane_core::visitor;

std::string debug_text(const LightOccluder& occluder) {
    std::string local;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            if (!local.empty()) local += ", ";
            local += fmt::format("{}", occluder.local[column][row]);
        }
    }
    return fmt::format("LightOccluder {{ node: {}, local: [{}], shape: {} }}", occluder.node, local,
                       occluder.shape == LightOccluderShape::Box ? "Box" : "Cylinder");
}

void BaseLight::set_occluders(std::vector<LightOccluder> occluders) {
    std::size_t boxes = 0;
    for (const LightOccluder& occluder : occluders)
        if (occluder.shape == LightOccluderShape::Box) ++boxes;
    const std::size_t cylinders = occluders.size() - boxes;
    if (boxes > max_occluders_per_shape || cylinders > max_occluders_per_shape)
        common::panic(
            fmt::format("a light blocked by {} boxes and {} cylinders, and the lighting pass takes at "
                        "most {} of each",
                        boxes, cylinders, max_occluders_per_shape));
    occluders_ = std::make_shared<const std::vector<LightOccluder>>(std::move(occluders));
}

VisitResult BaseLight::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = base.visit("Base", visitor); !r) return r;
    if (auto r = color.visit("Color", visitor); !r) return r;
    if (auto r = scatter.visit("ScatterFactor", visitor); !r) return r;
    if (auto r = scatter_enabled.visit("ScatterEnabled", visitor); !r) return r;
    if (auto r = intensity.visit("Intensity", visitor); !r) return r;
    // Scenes saved before these two existed, or with them in a form this
    // build cannot read, keep the light's values.
    (void)specular.visit("Specular", visitor);
    (void)relief.visit("Relief", visitor);
    return {};
}

BaseLightBuilder&& BaseLightBuilder::with_color(Color value) && {
    color_ = value;
    return std::move(*this);
}
BaseLightBuilder&& BaseLightBuilder::with_scatter_factor(glm::vec3 value) && {
    scatter_ = value;
    return std::move(*this);
}
BaseLightBuilder&& BaseLightBuilder::with_scatter_enabled(bool value) && {
    scatter_enabled_ = value;
    return std::move(*this);
}
BaseLightBuilder&& BaseLightBuilder::with_intensity(float value) && {
    intensity_ = value;
    return std::move(*this);
}
BaseLightBuilder&& BaseLightBuilder::with_specular(float value) && {
    specular_ = value;
    return std::move(*this);
}
BaseLightBuilder&& BaseLightBuilder::with_relief(float value) && {
    relief_ = value;
    return std::move(*this);
}

BaseLight BaseLightBuilder::build() && {
    BaseLight light;
    light.base = std::move(base_builder_).build_base();
    light.color = InheritableVariable<Color>(color_);
    light.scatter = InheritableVariable<glm::vec3>(scatter_);
    light.scatter_enabled = InheritableVariable<bool>(scatter_enabled_);
    light.intensity = InheritableVariable<float>(intensity_);
    light.specular = InheritableVariable<float>(specular_);
    light.relief = InheritableVariable<float>(relief_);
    return light;
}

glm::mat4 rigid_part(const glm::mat4& global_transform) {
    // The rotation of the upper 3 × 3 part with each axis's scale divided
    // out; a collapsed axis gives no rotation to speak of.
    glm::mat3 rotation(1.0f);
    for (int column = 0; column < 3; ++column) {
        const glm::vec3 axis(global_transform[column]);
        const float length = glm::length(axis);
        if (!(length > 0.0f)) return glm::translate(glm::mat4(1.0f), glm::vec3(global_transform[3]));
        rotation[column] = axis / length;
    }
    glm::mat4 rigid = glm::mat4_cast(glm::normalize(glm::quat_cast(rotation)));
    rigid[3] = glm::vec4(glm::vec3(global_transform[3]), 1.0f);
    return rigid;
}

kelvane_math::AxisAlignedBoundingBox reach_box(const glm::mat4& global_transform, float half_size) {
    return kelvane_math::AxisAlignedBoundingBox::from_min_max(glm::vec3(-half_size), glm::vec3(half_size))
        .transform(rigid_part(global_transform));
}

}  // namespace kelvane_impl::scene::light
