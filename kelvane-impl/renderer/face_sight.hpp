#pragma once
// What a probe face saw when it was drawn: everything its chain of passes
// reads, kept so that the next time the face comes round its capture can be
// kept instead of drawn again when none of it has changed (a capture point
// standing still over a still scene: a car on the grid or in its start hold,
// a menu's backdrop).
//
//   std::optional<FaceSight> now = face_sight(inputs);
//   if (now && kept && *now == *kept) return;  // the face still shows it
//
// What counts as a change, conservatively:
// - the face's view (eye, planes, which face, mask, its ambient light), the
//   cube it is drawn into, the scene's options (and the renderer's clear
//   colour), sky box, sky cache (its
//   material and clock), scene probes, debug lines, the renderer's quality
//   and the reflections' shade in the sun's shadow;
// - every bundle the face collected: its material's shader and every
//   binding and value, each bound texture's texels and sampler settings,
//   its surface's vertices and triangles (a surface refilled each frame
//   counts a change each frame), and each instance's transform, bones,
//   blend weights and range; every light the face collected, field by
//   field; every decal of the graph (decals draw whatever the mask).
// - Nothing is kept (the face is drawn every time) when the face cannot
//   tell from its inputs alone what it will show: a bound texture the GPU
//   draws (a render target) other than the finished cube of a probe
//   captured once, a light that draws a shadow map (what casts it may lie
//   outside the face), occlusion culling (its verdicts come from earlier
//   frames) or an extra pass of a plug-in.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/material.hpp"

namespace kelvane_impl::renderer {

// A texture as a face read it: which one, its texels and sampler settings,
// and for a texture the GPU draws, the GPU texture it was.
struct TextureSight {
    const void* resource = nullptr;
    bool loaded = false;
    std::uint64_t texels = 0;
    std::uint64_t sampler = 0;
    const void* drawn = nullptr;
    friend bool operator==(const TextureSight&, const TextureSight&) = default;
};

struct InstanceSight {
    glm::mat4 world_transform{1.0f};
    std::vector<glm::mat4> bone_matrices;
    std::vector<float> blend_shapes_weights;
    kelvane_graphics::ElementRange element_range = kelvane_graphics::element_range::Full{};
    friend bool operator==(const InstanceSight&, const InstanceSight&) = default;
};

struct MaterialSight {
    const void* resource = nullptr;
    bool loaded = false;
    const void* shader = nullptr;
    bool shader_loaded = false;
    kelvane_material::NameMap<kelvane_material::MaterialResourceBinding> bindings;
    std::vector<TextureSight> textures;
    friend bool operator==(const MaterialSight&, const MaterialSight&) = default;
};

struct BundleSight {
    MaterialSight material;
    const void* surface = nullptr;
    std::uint64_t vertices = 0;
    std::uint64_t triangles = 0;
    std::uint64_t sort_index = 0;
    RenderPath render_path = RenderPath::Deferred;
    std::vector<InstanceSight> instances;
    friend bool operator==(const BundleSight&, const BundleSight&) = default;
};

struct LightSight {
    NodeHandle handle;
    std::size_t kind = 0;
    // The kind's numbers: cone angles, distance, radius, bias.
    std::array<float, 4> shape{};
    std::optional<scene::light::directional::CsmOptions> cascades;
    const void* cookie = nullptr;
    glm::mat4 global_transform{1.0f};
    glm::vec3 local_scale{1.0f};
    kelvane_core::color::Color color;
    float intensity = 0.0f;
    float specular = 0.0f;
    float relief = 0.0f;
    glm::vec3 scatter{0.0f};
    bool scatter_enabled = false;
    bool cast_shadows = false;
    std::vector<glm::mat4> box_occluders;
    std::vector<glm::mat4> cylinder_occluders;
    friend bool operator==(const LightSight&, const LightSight&) = default;
};

struct DecalSight {
    glm::mat4 global_transform{1.0f};
    kelvane_core::color::Color color;
    std::uint8_t layer = 0;
    std::optional<TextureSight> diffuse;
    std::optional<TextureSight> normal;
    friend bool operator==(const DecalSight&, const DecalSight&) = default;
};

struct FaceSight {
    // The view.
    glm::mat4 view_matrix{1.0f};
    glm::mat4 projection_matrix{1.0f};
    glm::vec3 observer_position{0.0f};
    float z_near = 0.0f;
    float z_far = 0.0f;
    std::uint32_t render_mask = 0;
    kelvane_graphics::CubeMapFace cube_face = kelvane_graphics::CubeMapFace::PositiveX;
    scene::EnvironmentLightingSource environment_lighting_source = scene::EnvironmentLightingSource::SkyBox;
    kelvane_core::color::Color ambient_lighting_color;
    const void* target = nullptr;
    // The scene round it; the renderer's clear colour where the options
    // name none.
    scene::SceneRenderingOptions options;
    kelvane_core::color::Color clear_color;
    std::optional<scene::skybox::SkyBox> sky_box;
    std::optional<MaterialSight> sky_cache;
    float sky_cache_clock = 0.0f;
    std::vector<const void*> hdri_probes;
    std::vector<std::optional<scene::HdriProbeGeometry>> hdri_probe_geometries;
    std::array<std::optional<std::size_t>, 2> active_hdri_probes;
    float hdri_probe_blend = 0.0f;
    std::vector<scene::debug::Line> lines;
    QualitySettings quality;
    float reflection_shade = 0.0f;
    // What it drew.
    std::vector<BundleSight> bundles;
    std::vector<LightSight> lights;
    std::vector<DecalSight> decals;
    friend bool operator==(const FaceSight&, const FaceSight&) = default;
};

struct FaceSightInputs {
    kelvane_graphics::GraphicsServer& server;
    cache::TextureCache& texture_cache;
    const kelvane_resource::ResourceManager& resource_manager;
    const Observer& observer;  // a probe face
    const scene::Scene& scene;
    const bundle::RenderDataBundleStorage& storage;
    const QualitySettings& quality;
    kelvane_core::color::Color clear_color;
    float reflection_shade = 0.0f;
    // Extra passes of plug-ins run in every view.
    bool extra_passes = false;
    // The finished cubes of probes captured once: textures the GPU drew
    // that do not change until their probe is captured anew (and then are
    // other textures).
    std::span<const kelvane_graphics::GpuTexture> finished_cubes;
};

// The face's sight this frame; nothing when it cannot be told (header
// comment) and the face must be drawn.
std::optional<FaceSight> face_sight(const FaceSightInputs& inputs);

}  // namespace kelvane_impl::renderer
