#pragma once
// Screen-space ambient occlusion of one view: how much of the hemisphere
// above each visible surface point nearby geometry blocks, estimated at half
// the frame's resolution and smoothed by a 4 × 4 box. The ambient pass reads
// the smoothed map as `aoSampler` and darkens ambient, environment and baked
// light by it. Every view's render data holds one.
//
//   auto ssao = ScreenSpaceAmbientOcclusionRenderer::create(server, 1280, 720);
//   ssao->set_radius(quality.ssao_radius);
//   auto stats = ssao->render({server, view, projection, gbuffer, resources, uniform_buffers});
//   bind(ssao->ao_map());  // 1 open … 0 closed
//
// What callers may rely on:
// - Both targets ("SsaoTexture" and "BlurTexture", R32F) are max(1, w / 2) ×
//   max(1, h / 2) of the frame they are made for; "SsaoNoise" is 4 × 4 RGB8.
//   `create` makes, in this order, the two targets, the blur frame buffer,
//   the occlusion frame buffer, the kernel, the noise and its texture; the
//   first failure comes back and nothing made is kept.
// - Without a seed the kernel and noise come from `seed_from_environment`;
//   with one (a test's, a golden picture's) they are the same on every run.
// - The radius starts at 0.5 view-space metres; `set_radius` keeps the
//   magnitude of what it is given.
// - Points are rebuilt at the centres of the G-buffer pixels whose depth they
//   read, and a sample occludes only below the plane of the surface seen where
//   it falls, by 4 cm plus the depth buffer's step there: open ground stays
//   open out to the horizon, without bands.
// - A render opens the scope "SSAO", clears and draws the occlusion, then in
//   the nested scope "BoxBlur" overwrites every blurred texel; it gives the
//   two draws' statistics or the first error (what was drawn stays).
// - A projection without an inverse samples with the zero matrix.

#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/renderer/ssao/kernel.hpp"

namespace kelvane_impl::renderer::ssao {

inline constexpr float default_radius = 0.5f;  // m, view space

// The smoothing stage: its one target and that target's size.
struct SsaoBlur {
    GpuFrameBuffer framebuffer;  // colour 0 "BlurTexture"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// What one render borrows.
struct SsaoRenderContext {
    GraphicsServer& server;
    const glm::mat4& view_matrix;
    const glm::mat4& projection_matrix;
    const GBuffer& gbuffer;
    const RendererResources& resources;
    cache::UniformBufferCache& uniform_buffers;
};

class ScreenSpaceAmbientOcclusionRenderer final : public PerViewState {
public:
    static GpuResult<ScreenSpaceAmbientOcclusionRenderer> create(GraphicsServer& server,
                                                                 std::uint32_t frame_width,
                                                                 std::uint32_t frame_height,
                                                                 std::optional<std::uint64_t> seed = {});

    GpuResult<RenderPassStatistics> render(const SsaoRenderContext& context) const;

    // The smoothed occlusion (colour 0 of the blur target), 1 where the
    // hemisphere is open; sampled with `linear_clamp_sampler`.
    const GpuTexture& ao_map() const;
    // The unsmoothed estimate (colour 0 of the occlusion target).
    const GpuTexture& raw_map() const;

    // Stores |radius|.
    void set_radius(float radius);
    float radius() const { return radius_; }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const Kernel& kernel() const { return kernel_; }
    const GpuTexture& noise() const { return noise_; }

private:
    ScreenSpaceAmbientOcclusionRenderer() = default;

    SsaoBlur blur_;
    GpuFrameBuffer framebuffer_;  // colour 0 "SsaoTexture"
    GpuTexture noise_;
    Kernel kernel_{};
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    float radius_ = default_radius;
};

}  // namespace kelvane_impl::renderer::ssao
