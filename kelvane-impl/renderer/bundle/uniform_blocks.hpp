#pragma once
// The engine's own uniform blocks of a collected storage: what every shader
// of a drawn bundle may read under the names "kelvane_...". The blocks shared
// by every bundle (camera, nearest lights, graphics settings, the sun's
// cascades, image-based lighting) are written once per draw of a storage;
// each bundle adds its light data, its material's property groups and one
// block per instance (with a bone block when skinned).
//
// Layouts (std140, byte offsets):
//   kelvane_cameraData (128)       0 viewProjectionMatrix, 64 position, 80 upVector,
//                                  96 sideVector, 108 zNear, 112 zFar, 116 zRange
//   kelvane_lightsBlock (1040)     0 lightCount, 16 lightsColorRadius[16],
//                                  272 lightsParameters[16], 528 lightsPosition[16],
//                                  784 lightsDirection[16]
//   kelvane_graphicsSettings (16)  0 usePOM
//   kelvane_csmData (256)          0 mat4[3], 192 float[3] on 16, 240 bias, 244 enabled, 248 soft
//   kelvane_iblData (112)          0 blend, 4 present, 16/32/48/60 probe 0, 64/80/96/108 probe 1
//   kelvane_lightData (32)         0 lightPosition, 16 ambientLightColor
//   kelvane_instanceData (656)     0 worldMatrix, 64 worldViewProjection, 128 blendShapesCount,
//                                  132 useSkeletalAnimation, 144 blendShapesWeights (vec4[32])
//   kelvane_boneMatrices (16384)   0 matrices (mat4[256])
//
// What callers may rely on:
// - The lights block holds the 16 spot and point lights nearest to the
//   observer by (distance − reach), nearest first; equal keys keep the
//   storage's order and a NaN key goes last. Colours are linear:
//   ((c / 255)^2.2 clamped to 0..1) × intensity; the direction's length is
//   1 + the specular factor (clamped to 0..1), so one vector carries both.
// - An instance takes at most 128 blend-shape weights and 256 bones: a mesh
//   with more has the rest left out (logged once per surface) rather than
//   written past its block.
// - Identical bone blocks are allocated once per frame (until the
//   allocator's `clear`).
// - `write_uniforms` gives nothing, and allocates nothing, for a bundle
//   whose material or shader is not loaded.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-graphics/texture.hpp"
#include "kelvane-graphics/uniform.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"

namespace kelvane_impl::renderer::bundle {

using cache::UniformBlockLocation;
using cache::UniformMemoryAllocator;

inline constexpr std::size_t max_block_lights = 16;
inline constexpr std::size_t max_bone_matrices = 256;
inline constexpr std::size_t max_blend_shape_weights = 128;

// The sun's cascades, published by the directional light pass.
struct CascadedShadowData {
    std::array<glm::mat4, 3> view_projection_matrices{glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f)};
    std::array<float, 3> cascade_distances{};
    std::array<kelvane_graphics::GpuTexture, 3> cascade_textures{};  // bound when drawing
    float shadow_bias = 0.0f;
    bool shadows_enabled = false;
    bool soft_shadows = false;
};

struct ProbeBounds {
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};
    glm::vec3 capture_position{0.0f};
    bool present = false;
};

// The two probes an observer blends between; their cubes are bound when
// drawing (a null handle is a missing cube).
struct ImageBasedLightingData {
    float blend_factor = 0.0f;
    bool present = false;
    std::array<ProbeBounds, 2> probes{};
    std::array<kelvane_graphics::GpuTexture, 2> irradiance_maps{};
    std::array<kelvane_graphics::GpuTexture, 2> prefiltered_specular_maps{};
};

// What the block writers take from their caller.
struct BundleRenderContext {
    UniformMemoryAllocator& uniform_memory_allocator;
    // The origin for the forward pass; the light's position for a point
    // light's shadow pass.
    glm::vec3 light_position{0.0f};
    Color ambient_light_color{0, 0, 0, 255};
    const CascadedShadowData* cascaded_shadow_data = nullptr;
    const ImageBasedLightingData* image_based_lighting = nullptr;
    bool use_pom = false;
};

struct GlobalUniformBlocks {
    UniformBlockLocation camera;
    UniformBlockLocation lights;
    UniformBlockLocation graphics_settings;
    UniformBlockLocation cascaded_shadow_data;
    UniformBlockLocation image_based_lighting;
};

struct InstanceUniformData {
    UniformBlockLocation instance;
    std::optional<UniformBlockLocation> bone_matrices;
};

struct BundleUniformData {
    // (binding point, block) of every non-empty property group of the
    // material's shader, in declaration order.
    std::vector<std::pair<std::size_t, UniformBlockLocation>> material_property_groups;
    UniformBlockLocation light_data;
    std::vector<InstanceUniformData> instances;  // the bundle's order
};

// ---- the blocks' bytes, each padded to a multiple of 16 ----
using LightsBlock = kelvane_graphics::BytesStorage<2048>;
using SmallBlock = kelvane_graphics::BytesStorage<512>;
using InstanceBlock = kelvane_graphics::BytesStorage<1024>;
using BoneBlock = kelvane_graphics::BytesStorage<16384>;

// The spot and point lights in block order (see above), all of them.
std::vector<const LightSource*> lights_in_block_order(std::span<const LightSource> lights,
                                                      const glm::vec3& observer_position);
SmallBlock camera_block(const ObserverInfo& observer);
LightsBlock lights_block(std::span<const LightSource> lights, const glm::vec3& observer_position);
SmallBlock graphics_settings_block(bool use_pom);
SmallBlock cascaded_shadow_block(const CascadedShadowData* data);
SmallBlock image_based_lighting_block(const ImageBasedLightingData* data);
SmallBlock light_data_block(const glm::vec3& light_position, Color ambient_light_color);
InstanceBlock instance_block(const SurfaceInstanceData& instance, const glm::mat4& view_projection);
BoneBlock bone_block(std::span<const glm::mat4> bone_matrices);
// One property group of a material's shader: each property with the
// material's value when the material binds a group of that name holding it
// with the declared kind, else the shader's default (a value of another kind
// is logged as an error and replaced by the default).
void write_material_group(const kelvane_graphics::gpu_program::ShaderResourceDefinition& resource,
                          std::span<const kelvane_graphics::gpu_program::ShaderProperty> properties,
                          const kelvane_material::Material& material, cache::StagingBuffer& out);

// Allocates the five shared blocks: lights, camera, graphics settings,
// cascades, image-based lighting, in that order.
GlobalUniformBlocks write_global_uniform_blocks(const RenderDataBundleStorage& storage,
                                                BundleRenderContext& context);

// The bundle's own blocks; holds its material's and then its shader's lock
// while writing.
std::optional<BundleUniformData> write_uniforms(const RenderDataBundle& bundle,
                                                const glm::mat4& view_projection,
                                                BundleRenderContext& context);

}  // namespace kelvane_impl::renderer::bundle
