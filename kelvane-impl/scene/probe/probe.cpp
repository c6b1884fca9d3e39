#include "kelvane-impl/scene/probe/probe.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/graph/context.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::scene::probe {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

bool resolution_in_range(std::uint64_t value) {
    return value >= 1 && value <= max_probe_resolution;
}

void warn_resolution(std::uint64_t refused, std::uint64_t kept) {
    Log::writeln(MessageKind::Warning,
                 fmt::format("Reflection probe resolution {} is outside 1..{}; kept {}.", refused,
                             max_probe_resolution, kept));
}

TextureResource cube_of_side(std::uint64_t resolution) {
    // In range, so it fits a texture's 32-bit side.
    return kelvane_texture::texture_resource::new_cube_render_target(static_cast<std::uint32_t>(resolution));
}

}  // namespace

ReflectionProbe::ReflectionProbe() : render_target(cube_of_side(512)) {}

kelvane_core::uuid::Uuid ReflectionProbe::type_uuid() {
    static const auto uuid = *kelvane_core::uuid::Uuid::parse("7e0c138f-e371-4045-bd2c-ff5b165c7ee6");
    return uuid;
}

node::GraphNodeConstructor ReflectionProbe::constructor() {
    return node::GraphNodeConstructor::of<ReflectionProbe>("kelvane-impl")
        .with_group("Light")
        .with_variant("Reflection Probe", [] {
            return ReflectionProbeBuilder(base::BaseBuilder().with_name("Reflection Probe")).build_node();
        });
}

void ReflectionProbe::renew_cube() {
    render_target = cube_of_side(*resolution);
    need_update = true;
    updated = false;
    mipmaps_due = true;
}

std::uint64_t ReflectionProbe::set_resolution(std::uint64_t value) {
    if (!resolution_in_range(value)) {
        warn_resolution(value, *resolution);
        return value;
    }
    const std::uint64_t previous = resolution.set_value_and_mark(value);
    renew_cube();
    return previous;
}

void ReflectionProbe::request_capture_if_due() {
    if (*update_mode != UpdateMode::Once) {
        updated = false;
    } else if (need_update) {
        updated = false;
        need_update = false;
    }
}

void ReflectionProbe::update(graph::NodeUpdateContext&) {
    request_capture_if_due();
}

glm::vec3 ReflectionProbe::capture_position() const {
    return glm::vec3(base.global_transform[3]) + *rendering_position;
}

VisitResult ReflectionProbe::visit(std::string_view name, Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    // Every entry is optional: what cannot be read keeps its value.
    (void)base.visit("Base", visitor);
    (void)rendering_position.visit("RenderingPosition", visitor);
    const std::uint64_t resolution_before = *resolution;
    const auto resolution_flags = resolution.flags();
    (void)resolution.visit("Resolution", visitor);
    if (visitor.is_reading() && !resolution_in_range(*resolution)) {
        warn_resolution(*resolution, resolution_before);
        resolution = InheritableVariable<std::uint64_t>(resolution_before, resolution_flags);
    }
    (void)z_near.visit("ZNear", visitor);
    (void)z_far.visit("ZFar", visitor);
    (void)update_mode.visit("UpdateMode", visitor);
    (void)faces_per_second.visit("FacesPerSecond", visitor);
    (void)ambient_lighting_color.visit("AmbientLightingColor", visitor);
    (void)environment_lighting_source.visit("EnvironmentLightingSource", visitor);
    if (!visitor.is_reading()) {
        (void)render_target.visit("RenderTarget", visitor);
        return {};
    }
    // The stored cube is not kept, so it is not even read (a file cannot
    // make the load decode a texture only to throw it away): a fresh cube,
    // captured afresh.
    renew_cube();
    return {};
}

FacesDue schedule_capture(const ReflectionProbe& probe, float dt) {
    if (!probe.base.global_enabled || probe.updated) return {};
    probe.updated = true;
    if (*probe.update_mode != UpdateMode::FaceEachFrame) {
        probe.mipmaps_due = true;
        return {0, 6};
    }
    // A NaN rate or step adds nothing, like a step backwards in time.
    const float step = dt > 0.0f ? dt : 0.0f;
    const float earned = *probe.faces_per_second * step;
    const float budget = probe.face_budget + (std::isnan(earned) ? 0.0f : earned);
    if (!(budget >= 1.0f)) {
        probe.face_budget = budget;
        probe.updated = false;  // looked at again next frame
        return {};
    }
    probe.face_budget = std::min(budget - 1.0f, 1.0f);
    const std::size_t face = probe.next_face;
    probe.next_face = (probe.next_face + 1) % 6;
    if (probe.next_face == 0) probe.mipmaps_due = true;
    return {face, 1};
}

bool take_mipmaps_due(const ReflectionProbe& probe) {
    return std::exchange(probe.mipmaps_due, false);
}

ReflectionProbeBuilder&& ReflectionProbeBuilder::with_rendering_local_position(glm::vec3 value) && {
    rendering_position_ = value;
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_resolution(std::uint64_t value) && {
    if (resolution_in_range(value)) {
        resolution_ = value;
    } else {
        warn_resolution(value, resolution_);
    }
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_z_near(float value) && {
    z_near_ = value;
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_z_far(float value) && {
    z_far_ = value;
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_update_mode(UpdateMode value) && {
    update_mode_ = value;
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_faces_per_second(float value) && {
    faces_per_second_ = value;
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_ambient_lighting_color(Color value) && {
    ambient_lighting_color_ = value;
    return std::move(*this);
}
ReflectionProbeBuilder&& ReflectionProbeBuilder::with_environment_lighting_source(
    EnvironmentLightingSource value) && {
    environment_lighting_source_ = value;
    return std::move(*this);
}

node::NodeHandle ReflectionProbeBuilder::build(graph::Graph& graph) && {
    return graph.add_node(std::move(*this).build_node());
}

ReflectionProbe ReflectionProbeBuilder::build_probe() && {
    ReflectionProbe probe;
    probe.base = std::move(base_builder_).build_base();
    probe.rendering_position = InheritableVariable<glm::vec3>(rendering_position_);
    probe.resolution = InheritableVariable<std::uint64_t>(resolution_);
    probe.z_near = InheritableVariable<float>(z_near_);
    probe.z_far = InheritableVariable<float>(z_far_);
    probe.update_mode = InheritableVariable<UpdateMode>(update_mode_);
    probe.faces_per_second = InheritableVariable<float>(faces_per_second_);
    probe.ambient_lighting_color = InheritableVariable<Color>(ambient_lighting_color_);
    probe.environment_lighting_source =
        InheritableVariable<EnvironmentLightingSource>(environment_lighting_source_);
    probe.render_target = cube_of_side(resolution_);
    probe.need_update = false;
    probe.updated = false;
    probe.face_budget = 1.0f;
    probe.next_face = 0;
    probe.mipmaps_due = true;
    return probe;
}

}  // namespace kelvane_impl::scene::probe

template class kelvane_impl::scene::node::NodeKind<kelvane_impl::scene::probe::ReflectionProbe>;
