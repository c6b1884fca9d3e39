#pragma once
// The renderer's built-in shader definition texts, the two pieces the fog
// text includes, and the split-sum table's bytes, compiled into the program
// from the files beside this header (the table from ../brdf_lut.bin).

#include <string_view>

namespace kelvane_impl::renderer::shaders::texts {

std::string_view decal_shader();
std::string_view deferred_spot_light_shader();
std::string_view deferred_point_light_shader();
std::string_view deferred_directional_light_shader();
std::string_view ambient_light_shader();
std::string_view volume_marker_lighting_shader();
std::string_view pixel_counter_shader();
std::string_view debug_shader();
std::string_view fxaa_shader();
std::string_view fxaa_high_shader();
// Holds the two include lines; `fog_shader()` gives the whole text.
std::string_view fog_shader();
std::string_view capture_distance_shader();
std::string_view depth_of_field_shader();
std::string_view crt_shader();
std::string_view spot_volumetric_shader();
std::string_view point_volumetric_shader();
std::string_view volume_marker_volume_shader();
std::string_view visibility_optimizer_shader();
std::string_view ssao_shader();
std::string_view visibility_shader();
std::string_view blit_shader();
std::string_view hdr_adaptation_shader();
std::string_view hdr_luminance_shader();
std::string_view hdr_downscale_shader();
std::string_view hdr_map_shader();
std::string_view bloom_shader();
std::string_view sky_box_shader();
std::string_view gaussian_blur_shader();
std::string_view blur_shader();
std::string_view reflection_cube_map_prefilter_shader();
std::string_view irradiance_shader();

std::string_view fog_glsl();
std::string_view fog_properties_ron();
// 256 × 256 texels of two little-endian 16-bit floats.
std::string_view brdf_lut_bin();

}  // namespace kelvane_impl::renderer::shaders::texts
