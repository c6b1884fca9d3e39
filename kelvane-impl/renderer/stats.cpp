#include "kelvane-impl/renderer/stats.hpp"

#include "common/numeric.hpp"

namespace kelvane_impl::renderer {

namespace {

constexpr const char* counter_overflow = "A renderer statistics counter outgrew 64 bits.";

void add(std::uint64_t& to, std::uint64_t value) {
    to = common::checked_add(to, value, counter_overflow);
}

}  // namespace

LightingStatistics& LightingStatistics::operator+=(const LightingStatistics& other) {
    add(point_lights, other.point_lights);
    add(point_shadow_maps, other.point_shadow_maps);
    add(cascaded_shadow_maps, other.cascaded_shadow_maps);
    add(spot_lights, other.spot_lights);
    add(spot_shadow_maps, other.spot_shadow_maps);
    add(directional_lights, other.directional_lights);
    return *this;
}

RendererStatistics& RendererStatistics::operator+=(const RendererStatistics& other) {
    add(pipeline.texture_binding_changes, other.pipeline.texture_binding_changes);
    add(pipeline.vertex_buffer_binding_changes, other.pipeline.vertex_buffer_binding_changes);
    add(pipeline.vertex_array_binding_changes, other.pipeline.vertex_array_binding_changes);
    add(pipeline.blend_state_changes, other.pipeline.blend_state_changes);
    add(pipeline.framebuffer_binding_changes, other.pipeline.framebuffer_binding_changes);
    add(pipeline.program_binding_changes, other.pipeline.program_binding_changes);
    lighting += other.lighting;
    geometry += other.geometry;
    return *this;
}

}  // namespace kelvane_impl::renderer
