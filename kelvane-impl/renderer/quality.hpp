#pragma once
// The renderer's quality switches and shadow-map sizes: one plain value the
// renderer keeps and every pass reads each frame. The game replaces it as a
// whole when the player changes a setting; the defaults below are what the
// renderer starts with.
//
// What callers may rely on:
// - A default value has every shadow kind on at full precision, ambient
//   occlusion, light scattering, parallax mapping and FXAA on, the
//   high-quality FXAA and both occlusion cullings off.
// - `shadow_strength` is 1 up to max(D − F, 0), falls linearly to 0 at D and
//   is 0 beyond.

#include <cstdint>

namespace kelvane_impl::renderer {

// How many bits a shadow map's depth keeps. The stored value picks the
// depth pixel kind: 4 minus it, in the GPU layer's order (D16 for Half,
// D32F for Full).
enum class ShadowMapPrecision : std::uint32_t { Half = 0, Full = 1 };

struct QualitySettings {
    std::uint32_t point_shadow_map_size = 1024;  // texels per cube face
    std::uint32_t spot_shadow_map_size = 1024;   // texels
    std::uint32_t csm_shadow_map_size = 2048;    // texels per cascade
    bool csm_enabled = true;
    ShadowMapPrecision csm_shadow_map_precision = ShadowMapPrecision::Full;
    bool csm_soft_shadows = true;
    float point_shadows_distance = 15.0f;   // m from the camera
    float point_shadows_fade_range = 1.0f;  // m
    float spot_shadows_distance = 15.0f;
    float spot_shadows_fade_range = 1.0f;
    float ssao_radius = 0.5f;  // its magnitude is what the ambient occlusion samples
    bool point_soft_shadows = true;
    bool point_shadows_enabled = true;
    ShadowMapPrecision point_shadow_map_precision = ShadowMapPrecision::Full;
    bool spot_soft_shadows = true;
    bool spot_shadows_enabled = true;
    ShadowMapPrecision spot_shadow_map_precision = ShadowMapPrecision::Full;
    bool use_ssao = true;
    bool use_light_scatter = true;
    bool use_fxaa = true;
    bool fxaa_high = false;
    bool use_parallax_mapping = true;
    bool use_occlusion_culling = false;
    bool use_light_occlusion_culling = false;

    friend bool operator==(const QualitySettings&, const QualitySettings&) = default;
};

// How strongly a light at `distance` from the camera still casts its shadow,
// for shadows that end at `shadows_distance` after fading over `fade_range`.
float shadow_strength(float distance, float shadows_distance, float fade_range);

}  // namespace kelvane_impl::renderer
