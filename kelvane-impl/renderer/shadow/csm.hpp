#pragma once
// The sun's shadows: three depth-only maps, the cascades, each fitted to one
// slice of the camera's view (nearest first) and seen along the light
// through an orthographic projection. The lighting passes read each
// cascade's depth texture, view-projection matrix, far distance and texel
// size. One renderer serves every directional light of a frame.
//
//   auto csm = CsmRenderer::create(server, quality.csm_shadow_map_size, quality.csm_shadow_map_precision);
//   auto stats = csm->render({server, graph, sun, camera, caches, frame_size, elapsed});
//   bind(csm->cascades()[0].texture(), csm->cascades()[0].view_proj_matrix, ...);
//
// What callers may rely on:
// - `create` makes "CsmCascadeTexture" and its frame buffer for cascade 0,
//   1, then 2; the first failure comes back and nothing made is kept.
// - A render for a light that is not directional draws nothing, changes
//   nothing and leaves the frame counter alone. Otherwise each render counts
//   one frame and redraws cascade 0, and a far cascade when it is due (see
//   `cascade_due`); a cascade never drawn is always due.
// - A cascade skipped, or whose light box is degenerate, keeps its map,
//   matrix, far distance and texel size exactly.
// - The debug scope "CascadedShadowMap" holds one "Cascade i" per cascade
//   drawn, closed on every way out.
// - An upload or draw error comes back at once; cascades drawn before it
//   keep their new content.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/shadow/shadow_map.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"

namespace kelvane_impl::renderer::shadow {

// What the cascades read of the camera they are fitted to.
struct CascadeCamera {
    scene::camera::Projection projection;
    ObserverInfo observer_info;  // its view matrix, z_near and z_far
    BitMask render_mask = BitMask::all();
};

struct CsmCascade {
    GpuFrameBuffer frame_buffer;  // depth only
    glm::mat4 view_proj_matrix{0.0f};
    float z_far = 0.0f;       // m from the camera where the slice ends
    float texel_size = 1.0f;  // m per texel

    GpuTexture texture() const;
};

struct CsmRenderContext {
    kelvane_graphics::GraphicsServer& server;
    scene::graph::Graph& graph;
    const bundle::LightSource& light;
    const CascadeCamera& camera;
    ShadowDrawCaches caches;
    glm::vec2 frame_size;  // px, the geometry buffer's
    float elapsed_time = 0.0f;
};

class CsmRenderer {
public:
    static constexpr std::size_t cascade_count = 3;

    static GpuResult<CsmRenderer> create(kelvane_graphics::GraphicsServer& server, std::size_t size,
                                         ShadowMapPrecision precision);

    GpuResult<RenderPassStatistics> render(const CsmRenderContext& context);

    std::span<const CsmCascade, cascade_count> cascades() const { return cascades_; }
    std::size_t size() const { return size_; }
    ShadowMapPrecision precision() const { return precision_; }
    std::uint64_t frame_counter() const { return frame_counter_; }

private:
    std::size_t size_ = 0;
    std::uint64_t frame_counter_ = 0;
    std::array<CsmCascade, cascade_count> cascades_;
    std::array<bool, cascade_count> drawn_{};
    ShadowMapPrecision precision_ = ShadowMapPrecision::Full;
};

}  // namespace kelvane_impl::renderer::shadow
