#pragma once
// The one set of GPU objects every renderer pass may borrow instead of
// making its own: placeholder textures for material slots that hold no
// texture, the split-sum table of the ambient specular term, a zeroed
// bone-matrix block for draws without a skeleton, six ready-made samplers,
// the unit quad and cube, and the built-in shaders.
//
// What callers may rely on:
// - `create` makes, in this order: the seven textures ("WhiteDummy",
//   "BlackDummy", "EnvironmentDummy", "BrdfLut", "NormalDummy",
//   "MetallicDummy", "VolumeDummy"), the stub buffer
//   "BoneMatricesStubBuffer" (then one write of its zeros), the six samplers
//   in member order, "UnitQuad", "UnitCube" and last the shaders. The first
//   failure returns that error unchanged and everything made before it is
//   released: no partly built set exists.
// - Nothing in it changes after creation, and nothing depends on a scene or
//   the frame size.
// - `brdf_lut`: column i is the cosine between view and normal
//   ((i + 0.5) / 256), row j (row 0 first in memory) the perceptual
//   roughness; red the scale A, green the bias B, so that
//   specular = prefiltered radiance × (F0 × A + B).

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/named_values.hpp"
#include "kelvane-impl/renderer/shaders/container.hpp"

namespace kelvane_impl::renderer {

using kelvane_graphics::GpuBuffer;
using kelvane_graphics::GpuGeometryBuffer;
using kelvane_graphics::GpuSampler;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::gpu_program::SamplerFallback;

// 256 4 × 4 matrices of 32-bit floats: a vertex names its bones 0 to 255.
inline constexpr std::size_t bone_matrices_stub_size = 16384;

struct RendererResources {
    GpuTexture white_dummy;        // 1 × 1: 255, 255, 255, 255
    GpuTexture black_dummy;        // 1 × 1: 0, 0, 0, 255
    GpuTexture environment_dummy;  // cube of 1 × 1 faces: opaque black
    GpuTexture brdf_lut;           // 256 × 256 RG16F
    GpuTexture normal_dummy;       // 1 × 1: 128, 128, 255, 255, the flat normal
    GpuTexture metallic_dummy;     // 1 × 1: 0, 0, 0, 0
    GpuTexture volume_dummy;       // 1 × 1 × 1: 0, 0, 0, 0
    GpuBuffer bone_matrices_stub_uniform_buffer;
    GpuSampler linear_clamp_sampler;
    GpuSampler linear_mip_clamp_sampler;
    GpuSampler anisotropic_mip_clamp_sampler;
    GpuSampler linear_wrap_sampler;
    GpuSampler nearest_clamp_sampler;
    GpuSampler nearest_wrap_sampler;
    GpuGeometryBuffer quad;  // the unit quad in the XY plane
    GpuGeometryBuffer cube;  // the unit cube centred on the origin
    shaders::ShadersContainer shaders;

    static kelvane_graphics::GpuResult<RendererResources> create(kelvane_graphics::GraphicsServer& server);

    // The placeholder a texture resource with that fallback is bound to when
    // its material has no usable texture.
    const GpuTexture& fallback_texture(SamplerFallback fallback) const;
    // That placeholder with the shared fallback sampler, `linear_wrap_sampler`.
    cache::GpuResourceBinding fallback_binding(SamplerFallback fallback) const;
};

}  // namespace kelvane_impl::renderer
