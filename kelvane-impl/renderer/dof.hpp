#pragma once
// Depth of field: far scenery softens while everything nearer than the
// scene's start distance stays perfectly sharp, like a lens focused near
// the car. The circle of confusion is 0 up to `dof_start` and grows towards
// a maximum set by `dof_strength` at the horizon; the sky is never
// softened. The view chain runs it on the lit HDR frame, before tone
// mapping, for cameras of scenes whose strength and start are above 0.
//
//   auto buffers = DofFrameBuffers::create(server, 1280, 720);
//   dof::render(server, {frame, view_projection}, {0.5f, 110.0f}, *buffers, resources,
//               uniform_buffers, gbuffer.depth_texture(), hdr_frame);
//
// What callers may rely on:
// - `DofFrameBuffers::create` makes "DofSharp" (W × H), then "DofHalfA" and
//   "DofHalfB" (max(1, W / 2) × max(1, H / 2)), all R11G11B10F like the
//   HDR frame they blur (highlights above 1 spread as light, not as a
//   clipped white), each colour 0 of a frame buffer of its own without depth; the first failure is
//   returned and nothing made before it stays alive.
// - `render` copies the frame's colour into the sharp buffer, gathers a
//   16-tap golden-angle blur at half resolution (pixels below half a pixel
//   of blur skip it) and composites the blur back over the frame by each
//   pixel's circle of confusion. Pixels nearer than the start and sky
//   pixels come back exactly as they were; the frame's alpha is never
//   written. Strengths above 1 act as 1.
// - The first GPU error is returned; the frame then keeps whatever was
//   drawn before it.

#include <cstdint>

#include <glm/mat4x4.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer {

// One buffer of the three: its texture is colour 0 of its frame buffer.
struct DofBuffer {
    kelvane_graphics::GpuFrameBuffer framebuffer;
    kelvane_graphics::GpuTexture texture;
};

class DofFrameBuffers final : public PerViewState {
public:
    static kelvane_graphics::GpuResult<DofFrameBuffers> create(kelvane_graphics::GraphicsServer& server,
                                                               std::uint32_t width, std::uint32_t height);

    DofBuffer sharp;
    DofBuffer half_a;
    DofBuffer half_b;

private:
    DofFrameBuffers(DofBuffer sharp, DofBuffer half_a, DofBuffer half_b)
        : sharp(std::move(sharp)), half_a(std::move(half_a)), half_b(std::move(half_b)) {}
};

namespace dof {

// The scene's settings.
struct DofSettings {
    float strength = 0.0f;  // 0..1 (clamped), how much the far scenery softens
    float start = 0.0f;     // m from the camera where the softening begins
};

// What the pass needs of the view.
struct DofView {
    kelvane_graphics::Viewport viewport;
    glm::mat4 view_projection{1.0f};
};

// Where the half-resolution passes draw: the viewport's corner, half its
// sides (from at least one pixel each) and at least one pixel.
kelvane_graphics::Viewport half_viewport(kelvane_graphics::Viewport viewport);

// The largest circle of confusion, in full-resolution pixels, for a
// viewport `height` pixels high (1.62 at 1080 lines and full strength).
float max_circle_of_confusion(float strength, std::int32_t height);

kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(
    kelvane_graphics::GraphicsServer& server, const DofView& view, DofSettings settings,
    const DofFrameBuffers& buffers, const RendererResources& resources,
    cache::UniformBufferCache& uniform_buffers, const kelvane_graphics::GpuTexture& depth_texture,
    const kelvane_graphics::GpuFrameBuffer& scene_frame);

}  // namespace dof

}  // namespace kelvane_impl::renderer
