#pragma once
// The two filtered forms of an environment cube that image-based lighting
// reads: the diffuse irradiance cube (32 texels a face, one level) and the
// specular cube whose levels are prefiltered for roughness 0 at level 0 up
// to 1 at the last. `HdriProbeConvolution` keeps both for one probe. The
// deferred lighting decides what to convolve and when, and binds the results
// as `irradianceMap0/1` and `prefilteredSpecularMap0/1`.
//
//   auto irradiance = EnvironmentMapIrradianceConvolution::create(server);
//   auto specular = EnvironmentMapSpecularConvolution::create(server, 512);   // 10 levels
//   irradiance->render(server, sky_cube, resources, uniform_buffers);
//   specular->render(server, sky_cube, resources, uniform_buffers);
//
// What callers may rely on:
// - "EnvironmentMapIrradianceConvolution" is a 32-texel RGB8 cube;
//   "EnvironmentMapSpecularConvolution" an RGB8 cube of the size asked with
//   floor(log2(size)) + 1 levels (512: ten, edges 512 … 1). Each is made with
//   its frame buffer (the cube as colour 0, no depth); a failure comes back
//   and nothing made is kept.
// - A render draws the faces in the order of `cube_face_views` (+X, −X, +Y, −Y,
//   +Z, −Z), each cleared to opaque white first; the specular render does so
//   for every level, level k with roughness k / (levels − 1), and a cube of
//   one level draws it with roughness 0. Renders open the scope named after
//   the texture and give the sum of their draws, or the first error (the
//   faces drawn so far stay).
// - Irradiance of a uniform radiance c is about 0.9805 c: the sum over the
//   shader's 0.1-radian steps, not the exact integral.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer {

// projection × view of a face of `cube_face_views`: a right-handed look-at from the origin and a
// 90° square perspective from 0.0125 to 32.
glm::mat4 cube_face_view_projection(const CubeFaceView& face);

// floor(log2(size)) + 1 in single precision, saturated (0 for size 0).
std::size_t specular_mip_count(std::size_t size);

// The half vectors of the specular prefilter's GGX samples for one
// roughness, about the normal +Z, as (x, y, z, 0): the Hammersley set of
// their count, point i at (i / count, i's bits reversed), drawn from the
// lobe of a = roughness². One at roughness 0 (the normal itself: the lobe is
// a line), 16 below 0.15 and 32 below 0.3 (the narrow lobes of the largest
// levels, which few samples cover), 64 above.
std::vector<glm::vec4> prefilter_half_vectors(float roughness);

class EnvironmentMapIrradianceConvolution final : public PerViewState {
public:
    static constexpr std::size_t size = 32;

    static GpuResult<EnvironmentMapIrradianceConvolution> create(GraphicsServer& server);

    GpuResult<RenderPassStatistics> render(GraphicsServer& server, const GpuTexture& environment,
                                           const RendererResources& resources,
                                           cache::UniformBufferCache& uniform_buffers) const;

    // Colour 0 of `framebuffer`.
    const GpuTexture& cube_map() const;

    GpuFrameBuffer framebuffer;
};

class EnvironmentMapSpecularConvolution final : public PerViewState {
public:
    static GpuResult<EnvironmentMapSpecularConvolution> create(GraphicsServer& server, std::size_t size);

    GpuResult<RenderPassStatistics> render(GraphicsServer& server, const GpuTexture& environment,
                                           const RendererResources& resources,
                                           cache::UniformBufferCache& uniform_buffers) const;

    const GpuTexture& cube_map() const;
    std::size_t size() const { return size_; }
    std::size_t mip_count() const { return mip_count_; }
    // The roughness level `mip` is drawn with: mip / (levels − 1), 0 for a
    // single level.
    float roughness_of_level(std::size_t mip) const;

    GpuFrameBuffer framebuffer;

private:
    std::size_t size_ = 0;
    std::size_t mip_count_ = 0;
};

// Both convolutions of one HDRI probe.
struct HdriProbeConvolution final : PerViewState {
    static GpuResult<HdriProbeConvolution> create(GraphicsServer& server, std::size_t specular_size);

    HdriProbeConvolution(EnvironmentMapSpecularConvolution specular,
                         EnvironmentMapIrradianceConvolution irradiance)
        : specular(std::move(specular)), irradiance(std::move(irradiance)) {}

    EnvironmentMapSpecularConvolution specular;
    EnvironmentMapIrradianceConvolution irradiance;
};

}  // namespace kelvane_impl::renderer
