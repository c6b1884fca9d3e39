#pragma once
// The renderer's own shaders, compiled once when the renderer is made: one
// `RenderPassContainer` per built-in definition text, in a fixed order. The
// renderer's passes (lighting, decals, fog, light volumes, the occlusion
// test, post effects, the UI, debug lines and blits) draw with them through
// `run_pass`.
//
// What callers may rely on:
// - `create` compiles all 32 texts in the order of `names` (the fog text as
//   `fog_shader` gives it, the widget text from kelvane-material). The first
//   text that fails ends it: the containers made so far are dropped and that
//   error is returned, so no partial set exists.
// - The set never changes afterwards; nothing here follows file changes, the
//   texts are part of the program.
// - A widget text that is not UTF-8 stops the program.
// - "AmbientLight" is compiled sixteen times more, once for each case of its
//   switches `mirrored`, `skyboxLighting` and `sunShadows` and of whether a
//   scene probe slot names a probe, each fixed in its program
//   (`ambient_light_for`). A case's program has the same resources,
//   properties and pass and gives what `ambient_light` gives with those
//   switches; it reads no texture the case does not use, where a branch on a
//   property would still be run, reads and all, on a software rasteriser.
// - "DeferredDirectionalLight" is likewise compiled four times more, once for
//   each case of `shadowsEnabled` and `softShadows` (`directional_light_for`);
//   a sun without shadows reads no cascade.

#include <array>
#include <string>
#include <string_view>

#include "kelvane-impl/renderer/cache/shader.hpp"

namespace kelvane_impl::renderer::shaders {

using cache::RenderPassContainer;
using kelvane_graphics::GpuResult;
using kelvane_graphics::GraphicsServer;

inline constexpr std::size_t built_in_shader_count = 32;

struct ShadersContainer {
    RenderPassContainer decal;
    RenderPassContainer spot_light;
    RenderPassContainer point_light;
    RenderPassContainer directional_light;
    RenderPassContainer ambient_light;
    RenderPassContainer volume_marker_lighting;
    RenderPassContainer pixel_counter;
    RenderPassContainer debug;
    RenderPassContainer fxaa;
    RenderPassContainer fxaa_high;
    RenderPassContainer fog;
    RenderPassContainer capture_distance;
    RenderPassContainer depth_of_field;
    RenderPassContainer crt;
    RenderPassContainer spot_volumetric;
    RenderPassContainer point_volumetric;
    RenderPassContainer volume_marker_volume;
    RenderPassContainer visibility_optimizer;
    RenderPassContainer ssao;
    RenderPassContainer visibility;
    RenderPassContainer blit;
    RenderPassContainer hdr_adaptation;
    RenderPassContainer hdr_luminance;
    RenderPassContainer hdr_downscale;
    RenderPassContainer hdr_map;
    RenderPassContainer bloom;
    RenderPassContainer sky_box;
    RenderPassContainer gaussian_blur;
    RenderPassContainer blur;
    RenderPassContainer widget;
    RenderPassContainer reflection_cube_map_prefilter;
    RenderPassContainer irradiance;

    // "AmbientLight" for each case of its switches, in the order of
    // `ambient_case`.
    std::array<RenderPassContainer, 16> ambient_light_cases;

    // The ambient pass's program for those values of its switches; the
    // switch properties bound with it are not read. Without `hdri_probes`
    // (no scene probe slot names a probe) it reads one environment map of
    // each kind, unprojected.
    const RenderPassContainer& ambient_light_for(bool mirrored, bool skybox_lighting, bool sun_shadows,
                                                 bool hdri_probes) const {
        return ambient_light_cases[ambient_case(mirrored, skybox_lighting, sun_shadows, hdri_probes)];
    }
    static constexpr std::size_t ambient_case(bool mirrored, bool skybox_lighting, bool sun_shadows,
                                              bool hdri_probes) {
        return (hdri_probes ? 8 : 0) + (mirrored ? 4 : 0) + (skybox_lighting ? 2 : 0) + (sun_shadows ? 1 : 0);
    }

    // "DeferredDirectionalLight" for each case of its switches
    // `shadowsEnabled` and `softShadows`, in the order of `directional_case`.
    std::array<RenderPassContainer, 4> directional_light_cases;

    // The sun's program for those values of its switches; the switch
    // properties bound with it are not read.
    const RenderPassContainer& directional_light_for(bool shadows, bool soft_shadows) const {
        return directional_light_cases[directional_case(shadows, soft_shadows)];
    }
    static constexpr std::size_t directional_case(bool shadows, bool soft_shadows) {
        return (shadows ? 2 : 0) + (soft_shadows ? 1 : 0);
    }

    // The shader names, in the order they are compiled.
    static const std::array<std::string_view, built_in_shader_count> names;

    static GpuResult<ShadersContainer> create(GraphicsServer& server);

    // Every container, in the order of `names` (the ambient and sun cases
    // are not among them).
    std::array<const RenderPassContainer*, built_in_shader_count> all() const;
};

// The whole "Fog" definition: its base text with every
// `#include "fog_properties.ron"` replaced by the fog's property list, then
// every `#include "fog.glsl"` by the fog's GLSL functions. Plain text
// replacement; no other include is understood.
std::string fog_shader();

}  // namespace kelvane_impl::renderer::shaders
